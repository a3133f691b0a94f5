"""A stop asked for while a download waits on the file port (SIGTERM, SIGINT
or the window closed, as a window manager closes it) ends the viewer
within seconds, as a stop in its cycle does: status 0, no partial download
left in the cache, and a temporary cache directory removed. The installed
viewer is used, so the file connection's own deadline (60 seconds) is far
off."""
# needs: display

import os
import re
import shutil
import signal
import struct
import tempfile
import time
import unittest

import desktop
from fakehost import FakeWorldHost
from viewing import Display, Viewer
from wire import Symbol

HEADER = struct.Struct("<I")
FILES = {"a.txt": b"first", "bad.bin": b"b" * 1000, "z.txt": b"last"}
STALLED = {"bad.bin": (HEADER.pack(1000) + b"ten bytes.", "silent")}
STOP_SECONDS = 5
# /var/orvane/client-data that is writable by others is not used.
TEMPORARY_CACHE = "mkdir -p /var/orvane/client-data\nchmod 707 /var/orvane/client-data\n"


def downloads_in(directory):
    return [name for name in os.listdir(directory) if name.startswith(".orvane-download-")]


def wait_until(test, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not test():
        if time.monotonic() > deadline:
            raise AssertionError("not seen: " + what)
        time.sleep(0.05)


class DownloadStopsTest(unittest.TestCase):
    def setUp(self):
        self.display = self.enterContext(Display())

    def test_a_stop_during_a_download_ends_the_viewer_and_cleans_up(self):
        def signal_sender(number):
            return lambda viewer: os.kill(viewer.program.pid, number)

        def close_the_window(viewer):
            desktop.close_as_window_manager(int(viewer.find_window()), self.display.name)

        # (what, stop, where the viewer waits, temporary cache)
        cases = [
            ("SIGTERM inside a reply", signal_sender(signal.SIGTERM), "reply", False),
            ("SIGINT inside a reply, with a temporary cache", signal_sender(signal.SIGINT), "reply", True),
            ("the window closed inside a reply", close_the_window, "reply", False),
            ("SIGTERM before the listing", signal_sender(signal.SIGTERM), "listing", False),
        ]
        for what, stop, waiting_for, temporary in cases:
            with self.subTest(what):
                cache = tempfile.mkdtemp(prefix="orvane-cache-")
                os.chmod(cache, 0o700)
                self.addCleanup(shutil.rmtree, cache, True)
                where = dict(prepare=TEMPORARY_CACHE) if temporary else dict(cache=cache)
                with FakeWorldHost(files=FILES, listing=sorted(FILES), file_replies=STALLED) as host, \
                        Viewer(self.display, program="viewer", **where) as viewer:
                    host.accept_viewer()
                    viewer.find_window()
                    host.send("(echo started)")
                    host.wait_for("(started)")  # past the file port's check at the start
                    if temporary:
                        cache = re.search(r"The client data directory is (/tmp/orvane-temporary-\S+)",
                                          viewer.stderr()).group(1)
                    connections = host.file_connections
                    host.listing_withheld = waiting_for == "listing"
                    host.send([Symbol("you-need-the-files"), host.listing()])
                    if waiting_for == "reply":
                        wait_until(lambda: downloads_in(cache), "the partial download")
                    else:
                        wait_until(lambda: host.file_connections > connections, "the batch's file connection")
                    stopped = time.monotonic()
                    stop(viewer)
                    status = viewer.wait(timeout=STOP_SECONDS + 60)
                    self.assertLess(time.monotonic() - stopped, STOP_SECONDS)
                    self.assertEqual(status, 0, viewer.stderr()[-3000:])
                    self.assertIn("Closed by the user", viewer.stderr())
                    if temporary:
                        self.assertFalse(os.path.exists(cache), "the temporary cache is removed")
                    else:
                        self.assertEqual(downloads_in(cache), [], "no partial file stays")


if __name__ == "__main__":
    unittest.main()
