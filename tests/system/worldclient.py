"""A small viewer for system tests: speaks the world port's framing and
reads the world host's S-expression messages.

    from worldclient import WorldClient, Symbol, sexp

    with WorldClient() as viewer:
        welcome = viewer.welcome()             # the eight welcome messages
        viewer.send([Symbol("chat"), "hi"])    # or viewer.send('(chat "hi")')
        reply = viewer.wait_for("display-in-console")

Messages are read into Python values: lists, Symbol (a str subclass),
str, int, float and bool. `sexp` writes such values back as text.
"""

import socket
import struct
import time

WORLD_PORT = 12345
FILE_PORT = 12346


class Symbol(str):
    """A Scheme symbol; compares equal to its name."""

    def __repr__(self):
        return "Symbol(%s)" % str.__repr__(self)


class ReadError(ValueError):
    pass


def _read(text, i):
    n = len(text)
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif c == ";":
            while i < n and text[i] != "\n":
                i += 1
        else:
            break
    if i >= n:
        raise ReadError("end of text")
    c = text[i]
    if c in "([":
        items = []
        i += 1
        while True:
            while i < n and text[i].isspace():
                i += 1
            if i >= n:
                raise ReadError("unclosed list")
            if text[i] in ")]":
                return items, i + 1
            if text[i] == "." and i + 1 < n and (text[i + 1].isspace() or text[i + 1] in "()"):
                tail, i = _read(text, i + 1)
                while i < n and text[i].isspace():
                    i += 1
                if i >= n or text[i] not in ")]":
                    raise ReadError("bad dotted pair")
                return items + [Symbol("."), tail], i + 1
            item, i = _read(text, i)
            items.append(item)
    if c in ")]":
        raise ReadError("unexpected close")
    if c == "'":
        item, i = _read(text, i + 1)
        return [Symbol("quote"), item], i
    if c == '"':
        out = []
        i += 1
        escapes = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "0": "\0", "\\": "\\", '"': '"'}
        while i < n and text[i] != '"':
            if text[i] == "\\":
                i += 1
                e = text[i]
                if e == "x":
                    end = text.index(";", i)
                    out.append(chr(int(text[i + 1:end], 16)))
                    i = end + 1
                    continue
                out.append(escapes.get(e, e))
                i += 1
            else:
                out.append(text[i])
                i += 1
        if i >= n:
            raise ReadError("unclosed string")
        return "".join(out), i + 1
    start = i
    while i < n and not text[i].isspace() and text[i] not in "()[]\";":
        i += 1
    atom = text[start:i]
    if atom in ("#t", "#true"):
        return True, i
    if atom in ("#f", "#false"):
        return False, i
    for convert in (int, float):
        try:
            return convert(atom), i
        except ValueError:
            pass
    return Symbol(atom), i


def read(text):
    """The first datum of the text."""
    value, _ = _read(text, 0)
    return value


def sexp(value):
    """The S-expression text of a Python value (see the module's doc)."""
    if isinstance(value, Symbol):
        return str(value)
    if isinstance(value, bool):
        return "#t" if value else "#f"
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, (list, tuple)):
        return "(" + " ".join(sexp(v) for v in value) + ")"
    raise TypeError("no S-expression for %r" % (value,))


def frame(payload):
    if isinstance(payload, str):
        payload = payload.encode()
    return struct.pack("<I", len(payload)) + payload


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
        return payload.decode("utf-8", "replace")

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
        except (ReadError, IndexError, ValueError):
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
