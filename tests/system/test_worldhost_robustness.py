"""One viewer must never stop the world: while hostile or broken viewers
connect, stall, flood or stop reading, a well-behaved viewer keeps getting
the update of every cycle, and the world host goes on."""

import socket
import struct
import threading
import time
import unittest

import programs
import worlds
from hosting import WorldHost
from worldclient import WORLD_PORT

SPINNER = worlds.Type("spinner", size=(1, 1, 1))
BLOB_ROLE = worlds.Role("player", commands=[
    worlds.Command("start"),
    worlds.Command("blob", code="(lambda (r) (send-to-client r (list 'blob (make-string 1000000 #\\x))))"),
    worlds.Command("disconnect"),
])
# The spinner turns all the time: one update message every cycle.
WORLD = dict(types=[SPINNER], roles=[BLOB_ROLE], objects=[("spinner", 5, 0, 5)],
             utility_script="(set-object-angular-velocity! (id->object 1) 1)\n")


class UpdateCounter(threading.Thread):
    """A viewer that reads everything and notes when each update came."""

    def __init__(self, host):
        super().__init__(daemon=True)
        self.viewer = host.viewer()
        self.viewer.welcome()
        self.times = []
        self.running = True
        self.failure = None
        self.start()

    def run(self):
        try:
            while self.running:
                try:
                    message = self.viewer.receive(timeout=1)
                except TimeoutError:
                    continue
                if isinstance(message, list) and message and message[0] == "update-objects":
                    self.times.append(time.monotonic())
        except Exception as error:  # noqa: BLE001 - reported by the test
            self.failure = error

    def window(self, start, end):
        return [t for t in self.times if start <= t <= end]

    def stop(self):
        self.running = False
        self.join(5)
        self.viewer.close()


class RobustnessTest(unittest.TestCase):
    def setUp(self):
        self.directory = programs.temporary_directory()
        worlds.write_world(self.directory.__enter__(), **WORLD)
        self.host = WorldHost(self.directory.name).__enter__()
        self.counter = UpdateCounter(self.host)
        time.sleep(0.3)

    def tearDown(self):
        self.counter.stop()
        self.host.__exit__(None, None, None)
        self.directory.__exit__(None, None, None)

    def assert_updates_kept_coming(self, start, end):
        self.assertIsNone(self.counter.failure)
        times = self.counter.window(start, end)
        seconds = end - start
        # 45 a second; a loaded test machine may lose a few cycles, not stop.
        self.assertGreater(len(times), 0.7 * 45 * seconds, "updates: %d in %.1f s" % (len(times), seconds))
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertLess(max(gaps), 0.25, "longest gap between updates")

    def connect_raw(self):
        s = socket.create_connection(("127.0.0.1", WORLD_PORT), timeout=5)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        return s

    def test_half_frames_that_stall(self):
        stalled = [self.connect_raw() for _ in range(3)]
        start = time.monotonic()
        stalled[0].sendall(b"\x10\x00")                       # half a header
        stalled[1].sendall(struct.pack("<I", 100) + b"(echo")  # half a payload
        stalled[2].sendall(struct.pack("<I", 12) + b"(ec")
        time.sleep(1.0)
        stalled[2].sendall(b'ho "late")')                     # completed a cycle later
        time.sleep(1.0)
        self.assert_updates_kept_coming(start, time.monotonic())
        for s in stalled:
            s.close()

    def test_viewer_that_never_reads_is_dropped(self):
        sleeper = self.connect_raw()
        start = time.monotonic()
        def send(text):
            sleeper.sendall(struct.pack("<I", len(text)) + text.encode())
        send("(my-role-is player)")
        send("(command start)")
        # A megabyte every 50 ms that it never takes.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and "Error in the connection with <Player #2>" not in self.host.stderr():
            send("(command blob)")
            time.sleep(0.05)
        self.assertIn("Error in the connection with <Player #2>", self.host.stderr())
        time.sleep(1)
        self.assert_updates_kept_coming(start, time.monotonic())
        sleeper.close()

    def test_announced_two_gigabytes(self):
        flooder = self.connect_raw()
        stop = threading.Event()

        def flood():
            try:
                flooder.sendall(struct.pack("<I", 2 ** 31 - 1))
                chunk = b"(" * 65536
                while not stop.is_set():
                    flooder.sendall(chunk)
            except OSError:
                pass

        thread = threading.Thread(target=flood, daemon=True)
        start = time.monotonic()
        thread.start()
        time.sleep(2.5)
        stop.set()
        self.assert_updates_kept_coming(start, time.monotonic())
        self.assertIn("Error in the connection with <Player #2>", self.host.stderr())
        flooder.close()
        thread.join(5)

    def test_flood_of_messages(self):
        flooder = self.connect_raw()
        stop = threading.Event()
        message = '(echo "%s")' % ("x" * 16000)
        framed = struct.pack("<I", len(message)) + message.encode()

        def drain():
            while not stop.is_set():
                try:
                    if not flooder.recv(1 << 20):
                        return
                except OSError:
                    return

        def flood():
            try:
                while not stop.is_set():
                    flooder.sendall(framed * 8)
            except OSError:
                pass

        threads = [threading.Thread(target=f, daemon=True) for f in (drain, flood)]
        start = time.monotonic()
        for t in threads:
            t.start()
        time.sleep(2.5)
        stop.set()
        self.assert_updates_kept_coming(start, time.monotonic())
        flooder.close()

    def test_hundred_viewers_at_once(self):
        start = time.monotonic()
        crowd = []
        for _ in range(100):
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", WORLD_PORT))
            crowd.append(s)
        time.sleep(2.0)
        self.assert_updates_kept_coming(start, time.monotonic())
        self.assertEqual(self.host.stderr().count("Accepted a connection"), 101)
        for s in crowd:
            s.close()
        time.sleep(0.5)
        self.assertTrue(self.host.program.running())

    def test_viewers_that_reset_at_once(self):
        # Their welcome fails: each is a lost connection, not the end of a cycle.
        start = time.monotonic()
        for _ in range(30):
            s = socket.create_connection(("127.0.0.1", WORLD_PORT))
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.close()
        time.sleep(1.5)
        self.assert_updates_kept_coming(start, time.monotonic())
        self.assertTrue(self.host.program.running())
        with self.host.viewer() as late:
            self.assertEqual(late.welcome()[0][0], "you-need-the-files")


if __name__ == "__main__":
    unittest.main()
