"""The viewer's cache of world files: downloads in listing order of only
what is missing or changed, with the listed times, nothing on a restart,
one file-port connection per batch, and every name from the world host
checked: a name that is not a plain file name of the cache is reported and
skipped, as are a file the file server lacks and a download that cannot be
written."""
# needs: display

import os
import tempfile
import unittest

from fakehost import FILE_TIME, FakeWorldHost
from viewing import Display, Viewer
from wire import Symbol


class DownloadsTest(unittest.TestCase):
    def setUp(self):
        self.display = self.enterContext(Display())
        self.cache = self.enterContext(tempfile.TemporaryDirectory(prefix="orvane-cache-"))
        os.chmod(self.cache, 0o700)

    def session(self, host, **options):
        """A viewer on the host that handles the listing and then ends."""
        with Viewer(self.display, cache=self.cache, **options) as viewer:
            host.accept_viewer()
            host.send([Symbol("you-need-the-files"), host.listing()])
            host.send("(echo done)")
            host.wait_for("(done)")
            host.send("(die)")
            self.assertEqual(viewer.wait(), 0, viewer.stderr())
            return viewer.stderr()

    def test_only_missing_and_changed_files_come_in_listing_order_with_their_times(self):
        files = {"c.txt": b"third", "a.txt": b"first file", "b.txt": b"second", "same.txt": b"kept"}
        with open(os.path.join(self.cache, "same.txt"), "wb") as f:
            f.write(b"kept")
        os.utime(os.path.join(self.cache, "same.txt"), (FILE_TIME, FILE_TIME))
        with open(os.path.join(self.cache, "b.txt"), "wb") as f:
            f.write(b"stale!")  # same size, other time
        with FakeWorldHost(files=files, listing=["c.txt", "same.txt", "a.txt", "b.txt"]) as host:
            errors = self.session(host)
            self.assertEqual(host.requests, ["c.txt", "a.txt", "b.txt"])
            for name, data in files.items():
                with open(os.path.join(self.cache, name), "rb") as f:
                    self.assertEqual(f.read(), data)
                self.assertEqual(int(os.stat(os.path.join(self.cache, name)).st_mtime), FILE_TIME)
            self.assertIn("Downloading the file c.txt...\nDownloading the file c.txt... done\n", errors)
            self.assertTrue(host.file_connections_closed(), "the batch's connection is closed")
        with FakeWorldHost(files=files, listing=["c.txt", "same.txt", "a.txt", "b.txt"]) as host:
            self.session(host)
            self.assertEqual(host.requests, [], "nothing fetched on a restart")

    def test_each_batch_connects_to_the_file_port_and_reads_a_fresh_listing(self):
        with FakeWorldHost(files={"one.txt": b"1"}) as host, Viewer(self.display, cache=self.cache) as viewer:
            host.accept_viewer()
            host.send([Symbol("you-need-the-files"), host.listing()])
            host.send("(echo first)")
            host.wait_for("(first)")
            connections = host.file_connections
            self.assertTrue(host.file_connections_closed())
            host.add_file("two.txt", b"22")
            host.send([Symbol("you-need-the-files"), host.listing()])
            host.send("(echo second)")
            host.wait_for("(second)")
            self.assertEqual(host.file_connections, connections + 1)
            self.assertEqual(host.requests, ["one.txt", "two.txt"])
            self.assertTrue(host.file_connections_closed())
            self.assertTrue(viewer.program.running())

    def test_hostile_and_missing_names_are_reported_and_skipped(self):
        outside = self.enterContext(tempfile.TemporaryDirectory(prefix="orvane-outside-"))
        hostile = ["../escape.txt", "", ".", "..", "sub/file.txt", "nul\0name", outside + "/abs.txt"]
        with FakeWorldHost(files={"good.txt": b"good"}, listing=hostile + ["late.txt", "good.txt"]) as host:
            errors = self.session(host)
            self.assertEqual(host.requests, ["good.txt"])
            self.assertEqual(errors.count("ERROR: A listed file is skipped: the file name"), len(hostile))
            self.assertIn("ERROR: The file late.txt is skipped: the file server does not offer it", errors)
            self.assertEqual(os.listdir(outside), [])
            self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.cache), "escape.txt")))

    def test_names_in_other_messages_are_checked_too(self):
        messages = [
            '(world-box-textures "../sky.png" "" "" "" "" "")',
            '(create-types (3 box "../box.ar" 1.0))',
            '(play-sound "/etc/passwd")',
            '(play-music "../music.wav")',
            '(console-font "../x.font")',
            '(add-icon-front "i" "../i.png" 0 "jump" #f 1 1 1)',
        ]
        with FakeWorldHost() as host, Viewer(self.display, cache=self.cache) as viewer:
            host.accept_viewer()
            for message in messages:
                host.send(message)
            host.send("(create-objects (7 3))")
            host.send("(echo done)")
            host.wait_for("(done)")
            errors = viewer.stderr()
            self.assertEqual(errors.count("is not a plain file name of the cache directory"), len(messages), errors)
            self.assertNotIn("create-objects", errors, "the type exists, without its model")
            self.assertTrue(viewer.program.running())

    def test_the_world_dump_is_deleted_on_request(self):
        dump = os.path.join(self.cache, "world-dump.scm")
        with open(dump, "w") as f:
            f.write("()")
        with FakeWorldHost() as host, Viewer(self.display, cache=self.cache) as viewer:
            host.accept_viewer()
            host.send("(delete-world-dump)")
            host.send("(delete-world-dump)")
            host.send("(echo done)")
            host.wait_for("(done)")
            self.assertFalse(os.path.exists(dump))
            self.assertNotIn("ERROR", viewer.stderr())

    def test_a_download_that_cannot_be_written_is_skipped(self):
        prepare = ("mkdir -p /var/orvane/client-data\n"
                   "mount -t tmpfs -o size=64k,mode=700 tmpfs /var/orvane/client-data\n")
        files = {"huge.bin": os.urandom(256 * 1024), "small.txt": b"small"}
        with FakeWorldHost(files=files, listing=["huge.bin", "small.txt"]) as host:
            with Viewer(self.display, prepare=prepare) as viewer:
                host.accept_viewer()
                host.send([Symbol("you-need-the-files"), host.listing()])
                host.send("(echo done)")
                host.wait_for("(done)")
                errors = viewer.stderr()
                self.assertIn("ERROR: The file huge.bin could not be written in the cache directory", errors)
                self.assertIn("Downloading the file small.txt... done", errors)
                self.assertEqual(host.requests, ["huge.bin", "small.txt"])
                self.assertTrue(viewer.program.running())


if __name__ == "__main__":
    unittest.main()
