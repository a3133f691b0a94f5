"""The world host's file server keeps serving well-behaved peers whatever one
other peer does: a connection that waits too long for its peer ends after
the deadline, and one address holds only a few connections at once.

The world host here is the test build, whose file connections end after the
short test deadline."""

import os
import time
import unittest

import worlds
from fileport import connect, fetch, listing, still_open, wait_for_close
from hosting import WorldHost
from programs import temporary_directory
from wire import send_frame

DEADLINE = int(os.environ["ORVANE_TEST_FILE_CONNECTION_DEADLINE"])
PER_ADDRESS = 8
TEXTURE = bytes(range(256)) * 40
LARGE = 64 * 1024 * 1024
SLACK = 5


class FileServerPeers(unittest.TestCase):
    def setUp(self):
        self.directory_context = temporary_directory()
        directory = self.directory_context.__enter__()
        worlds.write_world(directory, roles=[worlds.plain_role()], files={"texture.png": TEXTURE})
        with open(os.path.join(directory, "large.bin"), "wb") as large:
            large.truncate(LARGE)
        self.host = WorldHost(directory, program="worldhost-test-deadline").__enter__()
        self.opened = []

    def tearDown(self):
        for s in self.opened:
            s.close()
        self.host.__exit__(None, None, None)
        self.directory_context.__exit__(None, None, None)

    def open(self, address, **options):
        s = connect(address, **options)
        self.opened.append(s)
        return s

    def assert_served_at_once(self, address):
        started = time.monotonic()
        with connect(address) as s:
            self.assertIn("texture.png", [item[0] for item in listing(s, timeout=2)])
            self.assertEqual(fetch(s, "texture.png", timeout=2), TEXTURE)
        self.assertLess(time.monotonic() - started, 2)

    def test_idle_connections_from_one_address_lock_no_one_out(self):
        idle = []
        for _ in range(200):
            idle.append((self.open("127.0.0.2"), time.monotonic()))
        self.assert_served_at_once("127.0.0.3")
        listed = []
        for s, opened in idle:
            try:
                listing(s, timeout=2)
                listed.append((s, opened))
            except ConnectionError:
                pass  # closed at once, before any listing
        self.assertEqual(len(listed), PER_ADDRESS)
        for s, opened in listed:
            closed, _ = wait_for_close(s, DEADLINE + SLACK)
            self.assertIsNotNone(closed)
            self.assertGreater(closed - opened, DEADLINE - 0.5)
        self.assert_served_at_once("127.0.0.2")

    def test_the_ninth_connection_of_an_address_is_closed_at_once(self):
        first = [self.open("127.0.0.2") for _ in range(PER_ADDRESS)]
        listings = [listing(s) for s in first]
        ninth = self.open("127.0.0.2")
        closed, received = wait_for_close(ninth, 2)
        self.assertIsNotNone(closed)
        self.assertEqual(received, 0)
        for s, listed in zip(first, listings):
            self.assertIn("texture.png", [item[0] for item in listed])
            self.assertEqual(fetch(s, "texture.png"), TEXTURE)
        self.assert_served_at_once("127.0.0.3")
        # A connection that ends frees its place at once.
        first.pop().close()
        give_up = time.monotonic() + 2
        while True:
            with connect("127.0.0.2") as again:
                try:
                    listing(again, timeout=2)
                    break
                except ConnectionError:
                    pass
            self.assertLess(time.monotonic(), give_up, "the ended connection kept its place")
            time.sleep(0.02)

    STALLED_READER = "asks for a large file and never reads it"

    def test_peers_that_stop_halfway_are_cut_after_the_deadline(self):
        # What each peer does before it stops; then it neither sends nor reads.
        cases = {
            "never reads the listing": [],
            "reads the listing and asks nothing": ["listing"],
            "sends half a header": ["listing", b"\x0b\x00"],
            "sends half a name": ["listing", b"\x0b\x00\x00\x00textu"],
            self.STALLED_READER: ["listing", "large.bin"],
        }
        peers = {}
        for number, (what, steps) in enumerate(cases.items()):
            s = self.open("127.0.0.%d" % (10 + number), receive_buffer=4096)
            for step in steps:
                if step == "listing":
                    listing(s)
                elif isinstance(step, bytes):
                    s.sendall(step)
                else:
                    send_frame(s, step)
            peers[what] = (s, time.monotonic())
        self.assert_served_at_once("127.0.0.3")
        time.sleep(DEADLINE / 2)
        self.assert_served_at_once("127.0.0.3")
        for what, (s, _) in peers.items():
            with self.subTest(what=what):
                self.assertTrue(still_open(s))
        for what, (s, stopped) in peers.items():
            with self.subTest(what=what):
                if what == self.STALLED_READER:
                    # Reading before the deadline would be progress and keep
                    # the reply going; still open at half the deadline is
                    # checked above.
                    time.sleep(max(0.0, stopped + DEADLINE + SLACK - time.monotonic()))
                    closed, received = wait_for_close(s, SLACK)
                    self.assertIsNotNone(closed)
                else:
                    closed, received = wait_for_close(s, DEADLINE + SLACK)
                    self.assertIsNotNone(closed)
                    self.assertGreater(closed - stopped, DEADLINE - 0.5)
                self.assertLess(received, LARGE)
        self.assert_served_at_once("127.0.0.3")


if __name__ == "__main__":
    unittest.main()
