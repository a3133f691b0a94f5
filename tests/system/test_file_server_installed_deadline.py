# label: slow
"""The installed world host's file connections end after the deadline that it
is built with, 60 seconds: a peer that asks nothing, and a peer that stops
reading a reply.
"""

import os
import time
import unittest

import worlds
from fileport import connect, listing, wait_for_close
from hosting import WorldHost
from programs import temporary_directory
from wire import send_frame

INSTALLED_DEADLINE = 60
SLACK = 5
LARGE = 64 * 1024 * 1024


class InstalledDeadline(unittest.TestCase):
    def test_idle_and_stalled_connections_end_after_a_minute(self):
        with temporary_directory() as directory:
            worlds.write_world(directory, roles=[worlds.plain_role()])
            with open(os.path.join(directory, "large.bin"), "wb") as large:
                large.truncate(LARGE)
            with WorldHost(directory), connect("127.0.0.2") as idle, \
                    connect("127.0.0.3", receive_buffer=4096) as stalled:
                listing(idle)
                listing(stalled)
                send_frame(stalled, "large.bin")
                started = time.monotonic()
                with self.subTest(what="idle"):
                    closed, _ = wait_for_close(idle, INSTALLED_DEADLINE + SLACK)
                    self.assertIsNotNone(closed)
                    self.assertGreater(closed - started, INSTALLED_DEADLINE - 1)
                with self.subTest(what="stalled"):
                    # Reading earlier would be progress and keep the reply going.
                    time.sleep(max(0.0, started + INSTALLED_DEADLINE + SLACK - time.monotonic()))
                    closed, received = wait_for_close(stalled, SLACK)
                    self.assertIsNotNone(closed)
                    self.assertLess(received, LARGE)

if __name__ == "__main__":
    unittest.main()
