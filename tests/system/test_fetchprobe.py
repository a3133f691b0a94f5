"""fetchprobe against a file server on loopback, driven through its input.

The file server here is written with the test-side wire helpers, so each
test decides exactly what the server lists and sends."""

import os
import socket
import subprocess
import threading
import time
import unittest

import worlds
from hosting import WorldHost
from programs import find_program, run, temporary_directory
from wire import frame, receive_frame, send_frame, write_sexp

FILE_PORT = 12346
PROMPT = "Give me a file name:\n> "


class ScriptedFileServer:
    """Listens on the file port; lists `files` ({name: (bytes, mtime)}) or
    the raw `listing` text, and answers each request from `files`, or with
    the raw bytes `reply(name)` when given; closes the connection after the
    first reply if `close_after_reply`."""

    def __init__(self, files=None, listing=None, reply=None, close_after_reply=False):
        self.files = files or {}
        self.listing = listing if listing is not None else write_sexp(
            [[name, len(content), mtime] for name, (content, mtime) in self.files.items()])
        self.reply = reply
        self.close_after_reply = close_after_reply
        self.requests = []
        self.listener = socket.create_server(("0.0.0.0", FILE_PORT), reuse_port=False)
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                try:
                    send_frame(connection, self.listing)
                    while True:
                        name = receive_frame(connection).decode("latin-1")
                        self.requests.append(name)
                        answer = self.reply(name) if self.reply else frame(self.files[name][0])
                        connection.sendall(answer)
                        if self.close_after_reply:
                            break
                except (ConnectionError, OSError, KeyError):
                    pass

    def close(self):
        # shutdown wakes the thread waiting in accept; close alone does not.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(10)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


def fetchprobe(directory, names, args=("localhost",)):
    """Runs fetchprobe in `directory` with `names` typed, one a line."""
    return run("fetchprobe", list(args), stdin="".join(name + "\n" for name in names), cwd=directory)


class CommandLine(unittest.TestCase):
    def test_exactly_one_argument(self):
        for args in [(), ("localhost", "other")]:
            with self.subTest(args=args), temporary_directory() as directory:
                os.mkdir(os.path.join(directory, "client-data"))
                result = fetchprobe(directory, [], args)
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stderr, b"Sytanx: fetchprobe HOSTNAME\n")

    def test_needs_a_client_data_directory(self):
        with temporary_directory() as directory:
            result = fetchprobe(directory, ["a"])
            self.assertEqual(result.status, 1)
            self.assertEqual(result.stderr, b"FATAL: chdir() failed\n")

    def test_no_server_to_reach(self):
        for host in ["localhost", "no-such-host.invalid"]:
            with self.subTest(host=host), temporary_directory() as directory:
                os.mkdir(os.path.join(directory, "client-data"))
                result = fetchprobe(directory, ["a"], (host,))
                self.assertEqual(result.status, 1)
                self.assertTrue(result.stderr.startswith(b"FATAL: "), result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 1)


class Fetching(unittest.TestCase):
    def setUp(self):
        self.directory_context = temporary_directory()
        self.directory = self.directory_context.__enter__()
        self.cache = os.path.join(self.directory, "client-data")
        os.mkdir(self.cache)

    def tearDown(self):
        self.directory_context.__exit__(None, None, None)

    def test_fetches_once_and_then_finds_the_copy_current(self):
        content = bytes(range(256)) * 1000 + b"\0end"
        with ScriptedFileServer({"model.md2": (content, 1234567890), "empty": (b"", 1000000000)}):
            result = fetchprobe(self.directory, ["model.md2", "model.md2", "empty"])
        self.assertEqual(result.stderr.decode(),
                         "UPDATED model.md2.\nNO NEED TO UPDATE model.md2.\nUPDATED empty.\n"
                         "FATAL: FileSocket::getRemoteFileInformation(): the file  isn't on the server\n")
        self.assertEqual(result.status, 1)  # the end of the input reads as the empty name
        self.assertEqual(result.stdout.decode(), PROMPT * 4)
        with open(os.path.join(self.cache, "model.md2"), "rb") as fetched:
            self.assertEqual(fetched.read(), content)
        self.assertEqual(os.stat(os.path.join(self.cache, "model.md2")).st_mtime, 1234567890)
        self.assertEqual(os.path.getsize(os.path.join(self.cache, "empty")), 0)
        self.assertEqual(sorted(os.listdir(self.cache)), ["empty", "model.md2"])

    def test_an_unlisted_name_ends_the_program(self):
        with ScriptedFileServer({"a": (b"x", 1000000000)}) as server:
            result = fetchprobe(self.directory, ["nope", "a"])
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr,
                         b"FATAL: FileSocket::getRemoteFileInformation(): the file nope isn't on the server\n")
        self.assertEqual(server.requests, [])

    def test_a_copy_that_cannot_be_written_is_a_file_error_and_the_next_name_works(self):
        os.mkdir(os.path.join(self.cache, "blocked"))
        files = {"blocked": (b"content", 1000000000), "fine": (b"more", 1000000000)}
        with ScriptedFileServer(files):
            result = fetchprobe(self.directory, ["blocked", "fine"])
        self.assertEqual(result.stdout.decode(), PROMPT + "FILE ERROR.\n" + PROMPT + PROMPT)
        self.assertIn("UPDATED fine.\n", result.stderr.decode())
        with open(os.path.join(self.cache, "fine"), "rb") as fetched:
            self.assertEqual(fetched.read(), b"more")
        self.assertEqual(sorted(os.listdir(self.cache)), ["blocked", "fine"])

    def test_names_of_a_hostile_listing_are_never_written(self):
        listing = write_sexp([["../escape", 3, 100], ["..", 3, 100], ["sub/x", 3, 100], ["ok", 3, 100]])
        with ScriptedFileServer(listing=listing, reply=lambda name: frame(b"BAD")) as server:
            result = fetchprobe(self.directory, ["../escape", "..", "sub/x", "ok"])
        self.assertEqual(result.stdout.decode().count("FILE ERROR.\n"), 3)
        self.assertIn("UPDATED ok.\n", result.stderr.decode())
        self.assertEqual(server.requests, ["ok"])
        self.assertEqual(sorted(os.listdir(self.directory)), ["client-data"])
        self.assertEqual(sorted(os.listdir(self.cache)), ["ok"])

    def test_a_transfer_cut_short_keeps_the_previous_copy(self):
        with open(os.path.join(self.cache, "model.md2"), "wb") as old:
            old.write(b"OLD")
        cut = frame(b"n" * 1000)[:600]
        with ScriptedFileServer(listing=write_sexp([["model.md2", 1000, 100]]),
                                reply=lambda name: cut, close_after_reply=True):
            result = fetchprobe(self.directory, ["model.md2"])
        self.assertEqual(result.status, 1)
        self.assertTrue(result.stderr.startswith(b"FATAL: "), result.stderr)
        with open(os.path.join(self.cache, "model.md2"), "rb") as kept:
            self.assertEqual(kept.read(), b"OLD")
        self.assertEqual(os.listdir(self.cache), ["model.md2"])

    def test_a_listing_that_is_no_listing_ends_the_program(self):
        for listing in ["(unclosed", "((\"x\" 1))", "42"]:
            with self.subTest(listing=listing), ScriptedFileServer(listing=listing):
                result = fetchprobe(self.directory, ["x"])
                self.assertEqual(result.status, 1)
                self.assertTrue(result.stderr.startswith(b"FATAL: "), result.stderr)


class AgainstTheWorldHostsFileServer(unittest.TestCase):
    """fetchprobe and the file server that the world host splits off."""

    FILES = {"texture.png": bytes(range(256)) * 300, "empty.scm": b"", "notes.txt": "some notes\n"}
    TIME = 1400000000

    def check(self, world):
        with temporary_directory() as place, WorldHost(world) as host:
            cache = os.path.join(place, "client-data")
            os.mkdir(cache)
            names = ["texture.png", "empty.scm", "texture.png", "notes.txt", "data.xml"]
            result = fetchprobe(place, names)
            self.assertEqual(result.status, 1)
            self.assertEqual(result.stdout.decode(), PROMPT * len(names))
            self.assertEqual(result.stderr.decode(),
                             "UPDATED texture.png.\nUPDATED empty.scm.\nNO NEED TO UPDATE texture.png.\n"
                             "UPDATED notes.txt.\n"
                             "FATAL: FileSocket::getRemoteFileInformation(): the file data.xml isn't on the server\n")
            self.assertEqual(sorted(os.listdir(cache)), sorted(self.FILES))
            for name, content in self.FILES.items():
                with open(os.path.join(cache, name), "rb") as fetched:
                    expected = content if isinstance(content, bytes) else content.encode()
                    self.assertEqual(fetched.read(), expected, name)
                self.assertEqual(os.stat(os.path.join(cache, name)).st_mtime, self.TIME, name)
            # fetchprobe's end closes its file connection, which ends its process.
            deadline = time.monotonic() + 10
            fell = "FileServerSocket::FileServerSocket(): a connection fell."
            while fell not in host.stderr_lines() and time.monotonic() < deadline:
                time.sleep(0.05)
            lines = host.stderr_lines()
            self.assertIn("FileServerSocket: accepted a connection.", lines)
            self.assertIn(fell, lines)
            self.assertIn("FileServerSocket: waiting for a connection...", lines)

    def world(self, directory):
        worlds.write_world(directory, roles=[worlds.plain_role()], files=self.FILES)
        for name in self.FILES:
            os.utime(os.path.join(directory, name), (self.TIME, self.TIME))
        return directory

    def test_a_world_directory(self):
        with temporary_directory() as directory:
            self.check(self.world(directory))

    def test_a_pause_longer_than_the_file_servers_deadline(self):
        # The file server closes the idle connection; fetchprobe connects again.
        deadline = int(os.environ["ORVANE_TEST_FILE_CONNECTION_DEADLINE"])
        with temporary_directory() as directory, temporary_directory() as place, \
                WorldHost(self.world(directory), program="worldhost-test-deadline"):
            os.mkdir(os.path.join(place, "client-data"))
            with subprocess.Popen([find_program("fetchprobe"), "localhost"], cwd=place, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE) as probe:
                probe.stdin.write(b"notes.txt\n")
                probe.stdin.flush()
                time.sleep(deadline + 1.5)
                out, err = probe.communicate(b"texture.png\n", timeout=30)
            self.assertEqual(err.decode(),
                             "UPDATED notes.txt.\nUPDATED texture.png.\n"
                             "FATAL: FileSocket::getRemoteFileInformation(): the file  isn't on the server\n")
            self.assertEqual(out.decode(), PROMPT * 3)
            with open(os.path.join(place, "client-data", "texture.png"), "rb") as fetched:
                self.assertEqual(fetched.read(), self.FILES["texture.png"])

    def test_a_world_archive(self):
        with temporary_directory() as directory, temporary_directory() as packed:
            archive = worlds.pack(self.world(directory), os.path.join(packed, "world.ar"))
            self.check(archive)


if __name__ == "__main__":
    unittest.main()
