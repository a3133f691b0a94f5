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
                for what, s in [("idle", idle), ("stalled", stalled)]:
                    with self.subTest(what=what):
                        closed, received = wait_for_close(s, INSTALLED_DEADLINE + SLACK)
                        self.assertIsNotNone(closed)
                        self.assertGreater(closed - started, INSTALLED_DEADLINE - 1)
                        self.assertLess(received, LARGE)


if __name__ == "__main__":
    unittest.main()
