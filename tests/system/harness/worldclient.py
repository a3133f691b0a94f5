"""A small viewer for system tests: speaks the world port's framing and
reads the world host's S-expression messages.

    from worldclient import WorldClient, Symbol, sexp

    with WorldClient() as viewer:
        welcome = viewer.welcome()             # the eight welcome messages
        viewer.send([Symbol("chat"), "hi"])    # or viewer.send('(chat "hi")')
        reply = viewer.wait_for("display-in-console")

Messages are read into Python values with the project's wire module:
lists, Symbol (a str subclass), str, int, float and bool. `sexp` writes
such values back as text.
"""

import socket
import struct
import time

from wire import SExpressionError, Symbol, frame, read_sexp, write_sexp  # noqa: F401

WORLD_PORT = 12345
FILE_PORT = 12346


def digest(text):
    """The password digest: the sum of (byte + 1)^(position + 1), modulo 2^32."""
    return str(sum(pow(b + 1, i + 1, 2 ** 32) for i, b in enumerate(text.encode("latin-1"))) % 2 ** 32)


def read(text):
    """The first datum of the text."""
    return read_sexp(text)


sexp = write_sexp


def keyword(message):
    return message[0] if isinstance(message, list) and message else None


class WorldClient:
    """One connection to the world port of a world host on this machine."""

    def __init__(self, port=WORLD_PORT, timeout=20, connect_timeout=20):
        deadline = time.monotonic() + connect_timeout
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.timeout = timeout
        self.buffer = b""
        self.pending = []  # messages read ahead by wait_for

    # Sending.
    def send(self, message):
        text = message if isinstance(message, (str, bytes)) else sexp(message)
        self.socket.sendall(frame(text))

    def send_raw(self, data):
        self.socket.sendall(data)

    # Receiving.
    def _fill(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("no message from the world host in time")
        self.socket.settimeout(remaining)
        try:
            data = self.socket.recv(1 << 20)
        except socket.timeout:
            raise TimeoutError("no message from the world host in time") from None
        if not data:
            raise ConnectionError("the world host closed the connection")
        self.buffer += data

    def receive_text(self, timeout=None):
        """The next frame's payload as text."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while len(self.buffer) < 4:
            self._fill(deadline)
        (length,) = struct.unpack("<I", self.buffer[:4])
        while len(self.buffer) < 4 + length:
            self._fill(deadline)
        payload, self.buffer = self.buffer[4:4 + length], self.buffer[4 + length:]
        return payload.decode("latin-1")

    def receive(self, timeout=None):
        """The next message, read; a text that is no datum comes as str."""
        if self.pending:
            return self.pending.pop(0)
        return self._parse(self.receive_text(timeout))

    @staticmethod
    def _parse(text):
        # The world host's bare error texts are no S-expression messages.
        if not text.lstrip().startswith("("):
            return text
        try:
            return read(text)
        except SExpressionError:
            return text

    def wait_for(self, wanted, timeout=None, keep=True):
        """The first message for which `wanted` holds (a keyword, or a
        predicate of the message). Messages passed over stay pending for
        receive() when `keep`."""
        test = wanted if callable(wanted) else (lambda m: keyword(m) == wanted)
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        skipped = []
        try:
            for index, message in enumerate(self.pending):
                if test(message):
                    del self.pending[index]
                    return message
            skipped = self.pending
            self.pending = []
            while True:
                message = self._parse(self.receive_text(max(0.001, deadline - time.monotonic())))
                if test(message):
                    return message
                skipped.append(message)
        finally:
            if keep:
                self.pending = skipped + self.pending

    def collect(self, seconds):
        """Every message that arrives within `seconds` (pending ones first)."""
        messages = self.pending
        self.pending = []
        deadline = time.monotonic() + seconds
        while True:
            try:
                messages.append(self.receive(max(0.001, deadline - time.monotonic())))
            except TimeoutError:
                return messages

    def welcome(self):
        """The welcome sequence: the first eight messages."""
        return [self.receive() for _ in range(8)]

    def console_texts(self, messages):
        return [m[1] for m in messages if keyword(m) == "display-in-console"]

    def close(self):
        try:
            self.socket.close()
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


def console(text, colour):
    """The display-in-console message of a text in a colour (r, g, b)."""
    return [Symbol("display-in-console"), text, *colour]
