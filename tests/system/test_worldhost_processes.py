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
from hosting import WorldHost, wait_until_closed, wait_until_group_ended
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

    def test_a_stop_signal_while_the_world_loads_ends_it_once_loaded(self):
        script = '(call-with-output-file "loading.txt" (lambda (p) (display "yes" p)))\n(sleep 2)\n'
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[worlds.Type("box")], roles=[worlds.plain_role()], utility_script=script)
            with WorldHost(d, wait=False) as host:
                deadline = time.monotonic() + 30
                while not os.path.exists(os.path.join(d, "loading.txt")) and time.monotonic() < deadline:
                    time.sleep(0.02)
                os.kill(host.program.pid, signal.SIGTERM)
                self.assertEqual(host.program.wait(), 0)
                self.assertIn("The world host ends on a stop signal", host.stderr())
                self.assert_all_ended(host)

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
