"""A fake world host for the viewer's system tests: the world port and the
file port on this machine, the framing, the S-expressions the viewer sends,
and a log of the files it asks for.

    with FakeWorldHost(files={"box.ar": data}) as host:
        ... start a viewer on localhost ...
        host.accept_viewer()
        host.send_welcome()                        # or host.send("(...)")
        host.wait_for("command")                   # what the viewer sent

Each test runs in a network namespace of its own, so the fixed ports are
free. The files live in a directory of the host's own with given times;
`listing` (what you-need-the-files says) and `served` (what the file
server lists and serves) default to every file. A hostile file server:
`served_text` replaces the printed listing of the file port,
`listing_withheld` keeps it back (the connection stays silent), and
`file_replies` maps a name to (bytes, then): the raw bytes sent for a
request of it, then "close" the connection or stay "silent" until the
viewer closes it; with then ("paced", bytes_per_second) the bytes go out
at that rate and the conversation goes on. `listing_reply`, when set, is
sent in place of the file port's listing in the same way.
"""

import os
import queue
import shutil
import socket
import tempfile
import threading
import time

from wire import Symbol, frame, read_sexp, receive_frame, write_sexp

WORLD_PORT = 12345
FILE_PORT = 12346
FILE_TIME = 1_600_000_000


def _listen(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", port))
    s.listen(16)
    return s


def sexp(value):
    return value if isinstance(value, str) else write_sexp(value)


class FakeWorldHost:
    def __init__(self, files=None, listing=None, served=None, file_port=True, served_text=None, file_replies=None):
        self.directory = tempfile.mkdtemp(prefix="orvane-fakehost-")
        self.files = {}
        try:
            for name, data in (files or {}).items():
                self.add_file(name, data)
        except BaseException:
            shutil.rmtree(self.directory)
            raise
        self.listing_names = listing
        self.served_names = served
        self.file_port = file_port
        self.served_text = served_text
        self.listing_withheld = False
        self.listing_reply = None
        self.file_replies = file_replies or {}
        self.requests = []  # file names asked for, in order
        self.file_connections = 0
        self.open_file_connections = 0
        self.received = queue.Queue()
        self.log = []  # every message the viewer sent, as values
        self.viewer = None
        self._reading = threading.Event()
        self._reading.set()
        self._lock = threading.Lock()
        self._threads = []
        self._closing = False

    # Files.
    def add_file(self, name, data, mtime=FILE_TIME):
        path = os.path.join(self.directory, name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (mtime, mtime))
        self.files[name] = path

    def entry(self, name):
        status = os.stat(self.files[name])
        return [name, status.st_size, int(status.st_mtime)]

    def listing(self):
        names = self.listing_names if self.listing_names is not None else sorted(self.files)
        return [self.entry(n) if n in self.files else [n, 1, FILE_TIME] for n in names]

    def served_listing(self):
        names = self.served_names if self.served_names is not None else sorted(self.files)
        return [self.entry(n) for n in names]

    # Life.
    def __enter__(self):
        try:
            self.world_listener = _listen(WORLD_PORT)
            if self.file_port:
                self.file_listener = _listen(FILE_PORT)
                self._start(self._serve_files)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exception):
        self._closing = True
        for s in [getattr(self, "world_listener", None), getattr(self, "file_listener", None), self.viewer]:
            if s is not None:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()
        self._reading.set()
        shutil.rmtree(self.directory, ignore_errors=True)

    def _start(self, target, *args):
        thread = threading.Thread(target=target, args=args, daemon=True)
        thread.start()
        self._threads.append(thread)

    # The file port.
    def _serve_files(self):
        while not self._closing:
            try:
                connection, _ = self.file_listener.accept()
            except OSError:
                return
            self._start(self._serve_file_connection, connection)

    def _serve_file_connection(self, connection):
        with self._lock:
            self.file_connections += 1
            self.open_file_connections += 1
        served = {item[0] for item in self.served_listing()}
        try:
            if self.listing_withheld:
                self._misbehave(connection, b"", "silent")
                return
            if self.listing_reply is not None:
                if not self._misbehave(connection, *self.listing_reply):
                    return
            else:
                connection.sendall(frame(self.served_text or write_sexp(self.served_listing())))
            while True:
                name = receive_frame(connection).decode("latin-1")
                with self._lock:
                    self.requests.append(name)
                if name in self.file_replies:
                    if self._misbehave(connection, *self.file_replies[name]):
                        continue
                    return
                if name not in served:
                    return
                with open(self.files[name], "rb") as f:
                    connection.sendall(frame(f.read()))
        except (ConnectionError, OSError):
            pass
        finally:
            connection.close()
            with self._lock:
                self.open_file_connections -= 1

    def _misbehave(self, connection, data, then):
        """Sends `data` as `then` says; True if the conversation goes on."""
        if isinstance(then, tuple) and then[0] == "paced":
            self._send_paced(connection, data, then[1])
            return True
        connection.sendall(data)
        if then == "silent":
            connection.settimeout(None)
            while connection.recv(1 << 16):
                pass
        return False

    def _send_paced(self, connection, data, bytes_per_second):
        """`data` at `bytes_per_second`, in pieces sent ten times a second (a
        byte at least), until the host closes."""
        piece = max(1, bytes_per_second // 10)
        for start in range(0, len(data), piece):
            if self._closing:
                raise ConnectionAbortedError("the host is closing")
            connection.sendall(data[start:start + piece])
            time.sleep(piece / bytes_per_second)

    def file_connections_closed(self, timeout=10):
        """True once every file-port connection has been closed."""
        deadline = time.monotonic() + timeout
        while self.open_file_connections and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.open_file_connections == 0

    # The world port.
    def accept_viewer(self, timeout=30):
        self.world_listener.settimeout(timeout)
        self.viewer, _ = self.world_listener.accept()
        self.viewer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._start(self._read_viewer)
        return self.viewer

    def _read_viewer(self):
        try:
            while True:
                self._reading.wait()
                text = receive_frame(self.viewer).decode("latin-1")
                try:
                    value = read_sexp(text)
                except ValueError:
                    value = text
                self.log.append(value)
                self.received.put(value)
        except (ConnectionError, OSError):
            self.received.put(None)

    def stop_reading(self):
        """From the next message on, nothing the viewer sends is read: a
        world host that no longer reads its connection."""
        self._reading.clear()

    def send(self, message):
        self.viewer.sendall(frame(sexp(message)))

    def wait_for(self, wanted, timeout=20):
        """The next message that the viewer sends and that `wanted` accepts: a
        keyword, a whole message (text or value), or a predicate."""
        if isinstance(wanted, str) and wanted.startswith("("):
            target = read_sexp(wanted)
            test = lambda m: m == target  # noqa: E731
        elif isinstance(wanted, str):
            test = lambda m: isinstance(m, list) and m and m[0] == wanted  # noqa: E731
        elif callable(wanted):
            test = wanted
        else:
            test = lambda m: m == wanted  # noqa: E731
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the viewer did not send %r; it sent %r" % (wanted, self.log))
            try:
                message = self.received.get(timeout=left)
            except queue.Empty:
                continue
            if message is None:
                raise AssertionError("the viewer closed the world port; it sent %r" % (self.log,))
            if test(message):
                return message

    def nothing_more(self, seconds=1.0):
        """The messages the viewer sends within `seconds`."""
        got = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                message = self.received.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if message is not None:
                got.append(message)
        return got

    # The welcome of a world host, in its order.
    def send_welcome(self, types=(), roles=None, game=("test-world", "Test world"), size=(20, 10, 30),
                     textures=("",) * 6, objects=(), connection_id="1-0"):
        """`types`: (id, name, model-archive, scale); `objects`: (id, type,
        x, y, z[, orientation, state, visible]); `roles`: (pretty, role) or
        None for a single role granted through echo."""
        self.send([Symbol("you-need-the-files"), self.listing()])
        self.send([Symbol("your-connection-id-is"), connection_id])
        built_in = [[0, Symbol("world"), "", 1.0], [1, Symbol("light"), "", 1.0], [2, Symbol("camera"), "", 1.0]]
        self.send([Symbol("create-types")] + built_in + [[i, Symbol(n), f, float(s)] for i, n, f, s in types])
        if roles is not None:
            self.send([Symbol("roles")] + [[pretty, [Symbol("my-role-is"), Symbol(role)]] for pretty, role in roles])
        self.send([Symbol("game-name"), Symbol(game[0]), game[1]])
        self.send([Symbol("world-size")] + [float(v) for v in size])
        self.send([Symbol("world-box-textures")] + list(textures))
        if objects:
            self.send([Symbol("begin"), [Symbol("create-objects")] + [[o[0], o[1]] for o in objects],
                       [Symbol("update-objects")] + [update_item(*o) for o in objects]])


def update_item(object_id, type_id, x, y, z, orientation=0.0, state=1, visible=True):
    return [object_id, float(x), float(y), float(z), float(orientation), state, visible]


def grant_role(host, role="player", commands=()):
    """The world host's answer to (my-role-is role): your-role-is."""
    host.send([Symbol("your-role-is"), role,
               [[Symbol(name), pretty, Symbol(kind)] for name, pretty, kind in commands]])
