"""The programs' wire format for system tests: frames and S-expressions.

    from wire import send_frame, receive_frame, read_sexp, write_sexp, Symbol

    send_frame(sock, write_sexp([Symbol("chat"), "hello"]))
    message = read_sexp(receive_frame(sock))      # [Symbol('chat'), 'hello']

A frame is a 4-byte unsigned little-endian length, then that many bytes.
Payload text is taken byte for byte (Latin-1), as the programs take it.

S-expressions map to Python values: a list to a list, a symbol to Symbol
(a str subclass), a string to str, an exact integer to int, a real to float,
#t and #f to True and False. 'x reads as [Symbol('quote'), Symbol('x')].
"""

import re
import socket
import struct

__all__ = ["Symbol", "SExpressionError", "send_frame", "receive_frame", "receive_exactly",
           "frame", "read_sexp", "read_all_sexps", "write_sexp"]

ENCODING = "latin-1"
HEADER = struct.Struct("<I")


class Symbol(str):
    """A Scheme symbol; compares equal to the str of its name."""

    def __repr__(self):
        return f"Symbol({str.__repr__(self)})"


class SExpressionError(ValueError):
    """Text that is not one well-formed S-expression."""


# --- frames ---------------------------------------------------------------

def _bytes_of(payload):
    return payload.encode(ENCODING) if isinstance(payload, str) else bytes(payload)


def frame(payload):
    """The bytes of one frame holding `payload` (bytes or str)."""
    data = _bytes_of(payload)
    return HEADER.pack(len(data)) + data


def send_frame(sock, payload):
    """Sends `payload` (bytes or str) as one frame, in one write."""
    sock.sendall(frame(payload))


def receive_exactly(sock, count):
    """Exactly `count` bytes; ConnectionError if the stream ends before."""
    chunks = []
    while count > 0:
        chunk = sock.recv(min(count, 1 << 20))
        if not chunk:
            raise ConnectionError("the peer closed the stream")
        chunks.append(chunk)
        count -= len(chunk)
    return b"".join(chunks)


def receive_frame(sock, timeout=None):
    """The payload (bytes) of the next frame.

    ConnectionError when the stream ends, socket.timeout when `timeout`
    seconds pass first (None keeps the socket's own setting)."""
    if timeout is not None:
        sock.settimeout(timeout)
    (length,) = HEADER.unpack(receive_exactly(sock, HEADER.size))
    return receive_exactly(sock, length)


# --- reading --------------------------------------------------------------

_DELIMITERS = set("()\"; \t\n\r\f\v'")
_NAMED_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "f": "\f", "v": "\v",
                  "b": "\b", "0": "\0", "\\": "\\", "\"": "\"", "'": "'"}
_INTEGER = re.compile(r"[+-]?\d+\Z")
_REAL = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")
# Guile writes some characters of a #{...}# symbol as \xHH; or \c.
_SYMBOL_ESCAPE = re.compile(r"\\x([0-9a-fA-F]+);|\\(.)")


def _unescape(match):
    return chr(int(match.group(1), 16)) if match.group(1) else match.group(2)


class _Reader:
    def __init__(self, text):
        self.text = text
        self.at = 0

    def fail(self, why):
        raise SExpressionError(f"{why} at offset {self.at}")

    def skip_blank(self):
        text = self.text
        while self.at < len(text):
            c = text[self.at]
            if c.isspace():
                self.at += 1
            elif c == ";":
                end = text.find("\n", self.at)
                self.at = len(text) if end < 0 else end + 1
            else:
                break

    def at_end(self):
        self.skip_blank()
        return self.at >= len(self.text)

    def datum(self):
        self.skip_blank()
        if self.at >= len(self.text):
            self.fail("unexpected end of text")
        c = self.text[self.at]
        if c == "(":
            self.at += 1
            items = []
            while True:
                self.skip_blank()
                if self.at >= len(self.text):
                    self.fail("unclosed list")
                if self.text[self.at] == ")":
                    self.at += 1
                    return items
                items.append(self.datum())
        if c == ")":
            self.fail("unexpected ')'")
        if c == "\"":
            return self.string()
        if c == "'":
            self.at += 1
            return [Symbol("quote"), self.datum()]
        if self.text.startswith("#{", self.at):
            end = self.text.find("}#", self.at + 2)
            if end < 0:
                self.fail("unclosed #{ symbol")
            name = _SYMBOL_ESCAPE.sub(_unescape, self.text[self.at + 2:end])
            self.at = end + 2
            return Symbol(name)
        return self.atom()

    def string(self):
        text = self.text
        self.at += 1
        out = []
        while True:
            if self.at >= len(text):
                self.fail("unclosed string")
            c = text[self.at]
            self.at += 1
            if c == "\"":
                return "".join(out)
            if c != "\\":
                out.append(c)
                continue
            if self.at >= len(text):
                self.fail("unclosed string")
            e = text[self.at]
            self.at += 1
            if e in _NAMED_ESCAPES:
                out.append(_NAMED_ESCAPES[e])
            elif e == "x":
                # Guile's own form: exactly two hex digits
                try:
                    out.append(chr(int(text[self.at:self.at + 2], 16)))
                except ValueError:
                    self.fail("bad \\x escape")
                self.at += 2
            elif e in "uU":
                width = 4 if e == "u" else 6
                try:
                    out.append(chr(int(text[self.at:self.at + width], 16)))
                except ValueError:
                    self.fail("bad \\u escape")
                self.at += width
            elif e == "\n":
                # A line continuation: the newline and the next line's indent vanish.
                while self.at < len(text) and text[self.at] in " \t":
                    self.at += 1
            else:
                self.fail(f"unknown escape \\{e}")

    def atom(self):
        start = self.at
        text = self.text
        while self.at < len(text) and text[self.at] not in _DELIMITERS:
            self.at += 1
        token = text[start:self.at]
        if token in ("#t", "#true"):
            return True
        if token in ("#f", "#false"):
            return False
        if _INTEGER.match(token):
            return int(token)
        if _REAL.match(token):
            return float(token)
        if token == ".":
            self.fail("dotted pairs are not supported")
        if token.startswith("#"):
            self.at = start
            self.fail(f"unsupported token {token!r}")
        return Symbol(token)


def _text_of(text):
    return text.decode(ENCODING) if isinstance(text, (bytes, bytearray)) else text


def read_sexp(text):
    """The one S-expression of `text` (str or bytes); trailing text is an error."""
    reader = _Reader(_text_of(text))
    value = reader.datum()
    if not reader.at_end():
        reader.fail("text after the expression")
    return value


def read_all_sexps(text):
    """Every S-expression of `text`, in order."""
    reader = _Reader(_text_of(text))
    values = []
    while not reader.at_end():
        values.append(reader.datum())
    return values


# --- writing --------------------------------------------------------------

_WRITTEN_ESCAPES = {"\\": "\\\\", "\"": "\\\"", "\n": "\\n", "\t": "\\t"}


def _write_string(value):
    out = []
    for c in value:
        if c in _WRITTEN_ESCAPES:
            out.append(_WRITTEN_ESCAPES[c])
        elif ord(c) < 0x20 or ord(c) == 0x7f:
            out.append(f"\\x{ord(c):02x}")
        else:
            out.append(c)
    return "\"" + "".join(out) + "\""


def write_sexp(value):
    """The text of `value` as the Scheme reader reads it back."""
    if isinstance(value, bool):
        return "#t" if value else "#f"
    if isinstance(value, Symbol):
        if not value or any(c in _DELIMITERS or c in "{}" for c in value) \
                or _INTEGER.match(value) or _REAL.match(value) or value.startswith("#"):
            return "#{" + value + "}#"
        return str(value)
    if isinstance(value, str):
        return _write_string(value)
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        text = repr(value)
        return text if any(c in text for c in ".en") else text + ".0"
    if isinstance(value, (list, tuple)):
        return "(" + " ".join(write_sexp(item) for item in value) + ")"
    raise TypeError(f"no S-expression for {value!r}")


def connect(host="localhost", port=12345, timeout=10):
    """A TCP connection to a program's port, with a receive time limit."""
    sock = socket.create_connection((host, port), timeout=timeout)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock
