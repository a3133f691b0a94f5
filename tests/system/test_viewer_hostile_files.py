"""A hostile file port cannot freeze or end the viewer: a reply that stalls,
never comes, frames its length wrongly or ends half way ends the batch
after the file connection's deadline, and so does a batch (or a listing)
that trickles slower than 16 KiB a second, each request counting 4 KiB,
after a grace as long as that deadline; the files not fetched are reported
in red and skipped, no partial download stays in the cache, and the world
connection goes on. A slow but steady file port is not cut off. A listing
whose header announces more than 16 MiB is refused at once, unread, at the
start as in a later batch. A zero byte in one listed name spoils that entry
alone, in either listing."""
# needs: display

import os
import shutil
import socket
import struct
import tempfile
import time
import unittest

from fakehost import FakeWorldHost
from programs import peak_resident_kilobytes
from viewing import Display, Viewer
from wire import Symbol

DEADLINE = int(os.environ["ORVANE_TEST_FILE_CONNECTION_DEADLINE"])
HEADER = struct.Struct("<I")
FILES = {"a.txt": b"first", "bad.bin": b"b" * 1000, "z.txt": b"last"}
LARGEST_LISTING = 16 << 20
MINIMUM_RATE = 16 * 1024
REPLY_ALLOWANCE = 4 * 1024
# Above the bound that the rate sets: the viewer's own start of the batch,
# and a loaded machine.
MARGIN_SECONDS = 5
# Downloads go to the cache piece by piece, so they cost the viewer no
# memory of their size; its first progress lines on the screen take some
# 20 MB of its own.
MEMORY_MARGIN_KB = 64 * 1024


def rate_bound(requests, size=0):
    """The seconds that a batch of `requests` replies, or a listing, of
    `size` bytes in all may take at the minimum rate."""
    return DEADLINE + (size + requests * REPLY_ALLOWANCE) / MINIMUM_RATE


def padded_listing(entries, length):
    """The listing's text, `length` bytes long with the spaces after it."""
    text = "(" + " ".join('("%s" %d %d)' % tuple(entry) for entry in entries) + ")"
    return text + " " * (length - len(text))


def frame(payload):
    return HEADER.pack(len(payload)) + payload


def world_files_in(cache):
    return sorted(name for name in os.listdir(cache) if name in FILES)


def downloads_in(cache):
    return [name for name in os.listdir(cache) if name.startswith(".orvane-download-")]


class HostileFilePortTest(unittest.TestCase):
    def setUp(self):
        self.display = Display().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)

    def fresh_cache(self):
        cache = tempfile.mkdtemp(prefix="orvane-cache-")
        os.chmod(cache, 0o700)
        self.addCleanup(shutil.rmtree, cache, True)
        return cache

    def test_a_file_port_that_misbehaves_ends_the_batch_and_the_viewer_goes_on(self):
        cases = [
            ("silent inside the reply", HEADER.pack(1000) + b"ten bytes.", "silent"),
            ("no reply at all", b"", "silent"),
            ("stray bytes read as the largest header", b"\xff\xff\xff\x7f" + b"stray", "silent"),
            ("closed half way", HEADER.pack(1000) + b"ten bytes.", "close"),
            ("a length of 2^31", HEADER.pack(2 ** 31) + b"nnnn", "silent"),
            ("a length of 2^32-1", HEADER.pack(2 ** 32 - 1), "silent"),
        ]
        for what, reply, then in cases:
            with self.subTest(what):
                cache = self.fresh_cache()
                with FakeWorldHost(files=FILES, listing=["a.txt", "bad.bin", "z.txt"],
                                   file_replies={"bad.bin": (reply, then)}) as host, \
                        Viewer(self.display, cache=cache, program="viewer-test-deadline") as viewer:
                    host.accept_viewer()
                    host.send([Symbol("you-need-the-files"), host.listing()])
                    host.send("(echo after-the-files)")
                    started = time.monotonic()
                    host.wait_for("(after-the-files)", timeout=DEADLINE + 30)
                    self.assertLess(time.monotonic() - started, DEADLINE + 20)
                    errors = viewer.stderr()
                    self.assertIn("Downloading the file a.txt... done", errors)
                    self.assertIn("Downloading the file bad.bin... failed", errors)
                    self.assertIn("ERROR: The file bad.bin is not fetched: the file connection failed", errors)
                    self.assertIn("ERROR: The file z.txt is not fetched: the file connection failed", errors)
                    self.assertEqual(world_files_in(cache), ["a.txt"])
                    self.assertEqual(downloads_in(cache), [], "no partial file stays")
                    host.send("(echo still-here)")
                    host.wait_for("(still-here)")
                    self.assertTrue(host.file_connections_closed())
                    host.send("(die)")
                    self.assertEqual(viewer.wait(), 0, viewer.stderr())

    def test_a_file_port_that_trickles_is_cut_off_at_the_minimum_rate(self):
        small = {"f%02d.txt" % i: b"x" for i in range(40)}
        slow_but_steady = {"slow.bin": os.urandom(128 * 1024)}
        # (what, files, listing, replies, listing reply, files fetched, files not fetched, bound)
        cases = [
            ("a reply that trickles a byte every half second", FILES, ["a.txt", "bad.bin", "z.txt"],
             {"bad.bin": (frame(FILES["bad.bin"]), ("paced", 2))}, None, ["a.txt"], ["bad.bin", "z.txt"],
             rate_bound(3, 1000)),
            ("forty replies of a byte, each taking two seconds and a half", small, sorted(small),
             {name: (frame(data), ("paced", 2)) for name, data in small.items()}, None, None, ["f39.txt"],
             rate_bound(40, 40)),
            ("a listing that trickles a byte every half second", FILES, ["a.txt", "bad.bin", "z.txt"], {},
             (frame(b'(("a.txt" 5 1600000000) ("bad.bin" 1000 1600000000) ("z.txt" 4 1600000000))'),
              ("paced", 2)), [], [], rate_bound(1, 100)),
            ("a slow but steady file port: 32 KiB a second", slow_but_steady, ["slow.bin"],
             {"slow.bin": (frame(slow_but_steady["slow.bin"]), ("paced", 32 * 1024))}, None, ["slow.bin"], [],
             4 + 1),
        ]
        for what, files, listing, replies, listing_reply, fetched, not_fetched, bound in cases:
            with self.subTest(what):
                cache = self.fresh_cache()
                with FakeWorldHost(files=files, listing=listing, file_replies=replies) as host, \
                        Viewer(self.display, cache=cache, program="viewer-test-deadline") as viewer:
                    host.accept_viewer()
                    host.send("(echo started)")
                    host.wait_for("(started)")  # past the file port's check at the start
                    host.listing_reply = listing_reply
                    peak_before = peak_resident_kilobytes(viewer.program.pid)
                    host.send([Symbol("you-need-the-files"), host.listing()])
                    host.send("(echo after-the-files)")
                    started = time.monotonic()
                    host.wait_for("(after-the-files)", timeout=bound + 60)
                    self.assertLess(time.monotonic() - started, bound + MARGIN_SECONDS)
                    self.assertLess(peak_resident_kilobytes(viewer.program.pid) - peak_before, MEMORY_MARGIN_KB)
                    errors = viewer.stderr()
                    present = sorted(name for name in os.listdir(cache) if name in files)
                    if fetched is not None:
                        self.assertEqual(present, fetched, errors[-3000:])
                    for name in not_fetched:
                        self.assertIn("ERROR: The file %s is not fetched: the file connection failed" % name, errors)
                    if listing_reply is not None:
                        self.assertIn("ERROR: The listed files are skipped: the file connection failed before its"
                                      " listing", errors)
                    if not not_fetched and listing_reply is None:
                        self.assertNotIn("ERROR", errors)
                    self.assertEqual(downloads_in(cache), [], "no partial file stays")
                    host.send("(echo still-here)")
                    host.wait_for("(still-here)")
                    self.assertTrue(viewer.program.running())

    def test_a_batch_whose_file_connection_fails_before_its_listing_is_skipped(self):
        def withhold_the_listing(host):
            host.listing_withheld = True

        def close_the_file_port(host):
            host.file_listener.shutdown(socket.SHUT_RDWR)
            host.file_listener.close()

        def spoil_the_listing(host):
            host.served_text = "((\"a.txt\" 3"

        cases = [("the listing never comes", withhold_the_listing, "the file connection failed before its listing"),
                 ("the file port is closed", close_the_file_port,
                  "nothing listens on port 12346 of localhost (is the world host's file server running there?)"),
                 ("the listing cannot be read", spoil_the_listing,
                  "the file server sent a file listing that cannot be read: ")]
        for what, spoil, reason in cases:
            with self.subTest(what):
                cache = self.fresh_cache()
                with FakeWorldHost(files=FILES) as host, \
                        Viewer(self.display, cache=cache, program="viewer-test-deadline") as viewer:
                    host.accept_viewer()
                    host.send("(echo started)")
                    host.wait_for("(started)")  # past the file port's check at the start
                    spoil(host)
                    host.send([Symbol("you-need-the-files"), host.listing()])
                    host.send("(echo after-the-files)")
                    host.wait_for("(after-the-files)", timeout=DEADLINE + 30)
                    self.assertIn("ERROR: The listed files are skipped: " + reason, viewer.stderr())
                    self.assertEqual(world_files_in(cache), [])
                    self.assertTrue(viewer.program.running())

    def test_a_listing_longer_than_the_bound_is_refused_from_its_header(self):
        refusal = "the file server's listing is %d bytes long, more than the %d that are taken"
        # (what, the file port's listing, what is refused: None when the listing is taken)
        cases = [
            ("one byte past the bound, announced only", (HEADER.pack(LARGEST_LISTING + 1) + b"((", "silent"),
             refusal % (LARGEST_LISTING + 1, LARGEST_LISTING)),
            ("32 MiB, sent whole", (frame(b"(" + b" " * (32 << 20) + b")"), "close"),
             refusal % ((32 << 20) + 2, LARGEST_LISTING)),
            ("2^32-1 bytes announced", (HEADER.pack(2 ** 32 - 1), "silent"), refusal % (2 ** 32 - 1, LARGEST_LISTING)),
            ("at the bound", None, None),
        ]
        for what, listing_reply, refused in cases:
            for at_start in (True, False):
                with self.subTest(what, at_start=at_start):
                    self.check_listing_bound(listing_reply, refused, at_start)

    def check_listing_bound(self, listing_reply, refused, at_start):
        cache = self.fresh_cache()
        with FakeWorldHost(files=FILES) as host:
            if listing_reply is None:
                host.served_text = padded_listing(host.served_listing(), LARGEST_LISTING)

            def spoil():
                host.listing_reply = listing_reply

            if at_start:
                spoil()
            with Viewer(self.display, cache=cache, program="viewer-test-deadline") as viewer:
                if at_start and refused is not None:
                    self.assertEqual(viewer.wait(timeout=DEADLINE + 30), 1)
                    self.assertIn("FATAL: the world host localhost: " + refused + "\n", viewer.stderr())
                    return
                host.accept_viewer()
                host.send("(echo started)")
                host.wait_for("(started)")
                spoil()
                peak_before = peak_resident_kilobytes(viewer.program.pid)
                host.send([Symbol("you-need-the-files"), host.listing()])
                host.send("(echo after-the-files)")
                started = time.monotonic()
                host.wait_for("(after-the-files)", timeout=DEADLINE + 30)
                errors = viewer.stderr()
                if refused is None:
                    self.assertEqual(world_files_in(cache), sorted(FILES), errors[-3000:])
                    self.assertNotIn("ERROR", errors)
                    return
                # Refused at once, never read: no wait for the rest, no memory for it.
                self.assertLess(time.monotonic() - started, DEADLINE)
                self.assertLess(peak_resident_kilobytes(viewer.program.pid) - peak_before, MEMORY_MARGIN_KB)
                self.assertIn("ERROR: The listed files are skipped: " + refused + "\n", errors)
                self.assertEqual(world_files_in(cache), [])
                host.send("(echo still-here)")
                host.wait_for("(still-here)")
                self.assertTrue(host.file_connections_closed())

    def test_a_zero_byte_in_one_listed_name_spoils_that_entry_alone(self):
        def listing_text(entries):
            return "(" + " ".join('("%s" %d %d)' % tuple(entry) for entry in entries) + ")"

        bad = ["bad\0name", 3, 1600000000]
        cases = [("the world port's listing", True), ("the file port's listing", False)]
        for what, in_the_world_listing in cases:
            with self.subTest(what):
                cache = self.fresh_cache()
                with FakeWorldHost(files={"a.txt": b"first", "z.txt": b"last"}) as host:
                    good = host.listing()
                    world = [good[0], bad, good[1]] if in_the_world_listing else good
                    if not in_the_world_listing:
                        host.served_text = listing_text([good[0], bad, good[1]])
                    with Viewer(self.display, cache=cache, program="viewer-test-deadline") as viewer:
                        host.accept_viewer()
                        host.send("(you-need-the-files %s)" % listing_text(world))
                        host.send("(echo after-the-files)")
                        host.wait_for("(after-the-files)")
                        errors = viewer.stderr()
                        self.assertEqual(world_files_in(cache), ["a.txt", "z.txt"], errors)
                        self.assertEqual(host.requests, ["a.txt", "z.txt"])
                        if in_the_world_listing:
                            self.assertEqual(errors.count("ERROR: A listed file is skipped: the file name"), 1,
                                             errors)
                        self.assertTrue(viewer.program.running())


if __name__ == "__main__":
    unittest.main()
