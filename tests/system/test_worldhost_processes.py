"""The started worldhost command is the world: a stop signal to it writes the
world back, and however the world host ends, its file server and every file
connection's process end with it, both ports are free and the world can start
again at once."""

import os
import signal
import socket
import subprocess
import time
import unittest

import programs
import worlds
from hosting import WorldHost, holds_within, wait_until_closed, wait_until_group_ended
from worldclient import FILE_PORT, WORLD_PORT, digest

PASSWORD = "open sesame"
# The utility script tells where the world was unpacked; the written-back
# archive then holds that name.
WHERE = '(call-with-output-file "where.txt" (lambda (p) (display orvane-data-directory p)))'


def write_world(directory):
    return worlds.write_world(directory, types=[worlds.Type("box")], roles=[worlds.plain_role()],
                              password=PASSWORD, utility_script=WHERE)


def archive_world(directory):
    return worlds.pack(write_world(os.path.join(directory, "source")), os.path.join(directory, "world.ar"))


def member(archive, name, directory):
    subprocess.run(["ar", "x", archive, name], cwd=directory, check=True)
    with open(os.path.join(directory, name)) as f:
        return f.read()


def open_file_connection():
    """A file connection that has its listing, so that a connection process
    serves it while the test goes on."""
    connection = socket.create_connection(("127.0.0.1", FILE_PORT), timeout=20)
    connection.recv(4)
    return connection


def unpacked_worlds():
    return {name for name in os.listdir("/tmp") if name.startswith("orvane-temporary-")}


class ProcessesTest(unittest.TestCase):
    def assert_all_ended(self, host):
        self.assertTrue(wait_until_closed(WORLD_PORT), "world port still open")
        self.assertTrue(wait_until_closed(FILE_PORT), "file port still open")
        self.assertTrue(wait_until_group_ended(host.program.pid), "processes left behind")

    def test_stop_signals_write_the_world_back(self):
        cases = [
            ("SIGINT", lambda pid: os.kill(pid, signal.SIGINT)),
            ("SIGTERM", lambda pid: os.kill(pid, signal.SIGTERM)),
            ("SIGHUP", lambda pid: os.kill(pid, signal.SIGHUP)),
            ("Ctrl-C to the process group", lambda pid: os.killpg(pid, signal.SIGINT)),
        ]
        for name, stop in cases:
            with self.subTest(name), programs.temporary_directory() as d:
                archive = archive_world(d)
                with WorldHost(archive) as host, host.viewer() as viewer, open_file_connection():
                    viewer.welcome()
                    stop(host.program.pid)
                    self.assertEqual(host.program.wait(), 0)
                    self.assert_all_ended(host)
                self.assertIn("The world host ends on a stop signal", host.stderr())
                world_directory = member(archive, "where.txt", d)
                self.assertFalse(os.path.exists(world_directory))

    def test_a_stop_signal_cuts_the_load_short_whatever_it_does(self):
        # The script tells the test where the load has come to, then loads
        # on: for ever, or for longer than a test waits.
        loads = [("a script that loops for ever", "(let loop () (loop))"),
                 ("a script that waits", "(let loop () (sleep 60) (loop))"),
                 ("a script that makes garbage", "(let loop () (make-string 1000) (loop))")]
        stops = [("SIGTERM", lambda pid: os.kill(pid, signal.SIGTERM)),
                 ("SIGINT", lambda pid: os.kill(pid, signal.SIGINT)),
                 ("SIGHUP", lambda pid: os.kill(pid, signal.SIGHUP)),
                 ("Ctrl-C to the process group", lambda pid: os.killpg(pid, signal.SIGINT))]
        for (load, code), (name, stop) in [(loads[0], stop) for stop in stops] + [(l, stops[0]) for l in loads[1:]]:
            with self.subTest(load=load, stop=name), programs.temporary_directory() as d:
                marker = os.path.join(d, "loading.txt")
                script = '(call-with-output-file "%s" (lambda (p) (display "yes" p)))\n%s\n' % (marker, code)
                source = os.path.join(d, "source")
                worlds.write_world(source, types=[worlds.Type("box")], roles=[worlds.plain_role()],
                                   utility_script=script)
                archive = worlds.pack(source, os.path.join(d, "world.ar"))
                with open(archive, "rb") as f:
                    before = f.read()
                unpacked_before = unpacked_worlds()
                with WorldHost(archive, wait=False) as host:
                    self.assertTrue(holds_within(lambda: os.path.exists(marker), 30), host.stderr())
                    stop(host.program.pid)
                    # Within a bound of two seconds, with room for a busy machine.
                    self.assertEqual(host.program.wait(timeout=10), 1)
                    self.assertIn("The world host ends on a stop signal: the load of the world was stopped, "
                                  "nothing is written back\n", host.stderr())
                    self.assert_all_ended(host)
                with open(archive, "rb") as f:
                    self.assertEqual(f.read(), before, "the archive changed")
                self.assertEqual(unpacked_worlds(), unpacked_before, "an unpacked directory was left")

    def test_die_frees_both_ports_for_a_new_start(self):
        with programs.temporary_directory() as d:
            archive = archive_world(d)
            with WorldHost(archive) as host, open_file_connection():
                with host.viewer() as viewer:
                    viewer.welcome()
                    viewer.send('(god-password "%s")' % digest(PASSWORD))
                    viewer.receive()
                    viewer.send("(die)")
                    self.assertEqual(host.program.wait(), 0)
                self.assert_all_ended(host)
            with WorldHost(archive) as again, again.viewer() as viewer:
                self.assertEqual(len(viewer.welcome()), 8)
                again.program.stop()
                self.assert_all_ended(again)

    def test_sigkill_of_the_world_host_leaves_nothing_running(self):
        # No write-back is possible; a directory world leaves nothing in /tmp.
        with programs.temporary_directory() as d:
            with WorldHost(write_world(d)) as host, host.viewer() as viewer, open_file_connection():
                viewer.welcome()
                os.kill(host.program.pid, signal.SIGKILL)
                self.assertEqual(host.program.wait(), -signal.SIGKILL)
                self.assert_all_ended(host)


if __name__ == "__main__":
    unittest.main()
