"""The test-side wire helpers agree with the real Guile reader and writer,
and frames cross a real loopback connection intact."""

import socket
import subprocess
import threading
import unittest

from wire import (SExpressionError, Symbol, frame, read_all_sexps, read_sexp, receive_frame,
                  send_frame, write_sexp)


def guile(program, stdin=""):
    """Runs Guile on `program` and returns what it wrote."""
    result = subprocess.run(["guile", "--no-auto-compile", "-c", program], input=stdin.encode("latin-1"),
                            capture_output=True, timeout=60, check=True)
    return result.stdout.decode("latin-1")


VALUES = [
    [],
    [Symbol("update-objects"), [1, 2.5, -3], [Symbol("x"), True, False]],
    "plain",
    "quote \" backslash \\ newline \n tab \t bell \a nul \0 del \x7f",
    "Latin-1: \xe9\xff",
    Symbol("a b"),
    Symbol("12"),
    0, -17, 2 ** 40,
    1.5, -0.25, 1e21,
    [[Symbol("nested"), [[[]]]], "x"],
]


class ReadsWhatGuileWrites(unittest.TestCase):
    def test_guile_written_values_read_back(self):
        # Guile reads each of our texts and writes it again; both must read
        # as the value we started from.
        texts = [write_sexp(value) for value in VALUES]
        program = "(let loop ((x (read))) (if (not (eof-object? x)) (begin (write x) (newline) (loop (read)))))"
        written = guile("(set-port-encoding! (current-input-port) \"ISO-8859-1\")"
                        "(set-port-encoding! (current-output-port) \"ISO-8859-1\")" + program,
                        "\n".join(texts))
        self.assertEqual(read_all_sexps(written), VALUES)

    def test_guile_specific_forms(self):
        cases = [
            ("(a . ())", [Symbol("a")]),
            ("'x", [Symbol("quote"), Symbol("x")]),
            ("#true #false", None),
            ("\"\\x41;\\x42\"", "A;B"),
            ("; comment\n  (1 ; more\n 2)", [1, 2]),
            ("#{with space}#", Symbol("with space")),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                if expected is None:
                    self.assertEqual(read_all_sexps(text), [True, False])
                elif text.startswith("(a ."):
                    with self.assertRaises(SExpressionError):
                        read_sexp(text)
                else:
                    self.assertEqual(read_sexp(text), expected)

    def test_malformed_texts_are_errors(self):
        for text in ["", "(", ")", "(1 2", "\"open", "1 2", "#<procedure>"]:
            with self.subTest(text=text):
                with self.assertRaises(SExpressionError):
                    read_sexp(text)

    def test_symbols_and_strings_stay_apart(self):
        self.assertIsInstance(read_sexp("abc"), Symbol)
        self.assertNotIsInstance(read_sexp("\"abc\""), Symbol)
        self.assertEqual(write_sexp(Symbol("abc")), "abc")
        self.assertEqual(write_sexp("abc"), "\"abc\"")


class FramesCrossALoopbackConnection(unittest.TestCase):
    def test_frames_arrive_whole_and_in_order(self):
        payloads = [b"", b"\0\0", b"x" * 1000, bytes(range(256)) * 4000, "(chat \"h\xe9\")"]
        listener = socket.create_server(("127.0.0.1", 0))
        port = listener.getsockname()[1]

        def echo():
            connection, _ = listener.accept()
            with connection:
                for _ in payloads:
                    send_frame(connection, receive_frame(connection))

        thread = threading.Thread(target=echo)
        thread.start()
        with socket.create_connection(("127.0.0.1", port), timeout=30) as client:
            for payload in payloads:
                send_frame(client, payload)
            for payload in payloads:
                expected = payload.encode("latin-1") if isinstance(payload, str) else payload
                self.assertEqual(receive_frame(client), expected)
        thread.join()
        listener.close()

    def test_frame_layout(self):
        self.assertEqual(frame(b"abc"), b"\x03\x00\x00\x00abc")
        self.assertEqual(frame(""), b"\x00\x00\x00\x00")
        self.assertEqual(frame(b"y" * 300)[:4], b"\x2c\x01\x00\x00")

    def test_a_closed_stream_is_an_error(self):
        left, right = socket.socketpair()
        right.sendall(b"\x05\x00\x00\x00ab")
        right.close()
        with self.assertRaises(ConnectionError):
            receive_frame(left)
        left.close()


if __name__ == "__main__":
    unittest.main()
