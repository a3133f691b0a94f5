"""The world host keeps its file server: one that ends, however it ends, is
noticed within a cycle, told on standard error with its signal, and
replaced, so that viewers go on fetching the world's files; while no new one
can be started the world runs on, and the world host tries again each
second."""

import os
import signal
import socket
import unittest

import programs
import worlds
from hosting import WorldHost, fetch_listing_and_file, holds_within

NOTES = "notes of the world\n"
# A Scheme signal handler starts Guile's signal-delivery thread, which runs
# from then on beside the world host's own.
SECOND_THREAD = "(sigaction SIGUSR1 (lambda (signal-number) #t))"


def write_world(directory, utility_script=""):
    # A type's Scheme model is loaded with the world, as in most worlds.
    return worlds.write_world(directory, types=[worlds.Type("box", size=(1, 2, 1))], roles=[worlds.plain_role()],
                              files={"notes.txt": NOTES}, utility_script=utility_script)


class FileServerKeptTest(unittest.TestCase):
    def assert_serves_and_welcomes(self, host):
        """A listed file is fetched and a new viewer is welcomed, within seconds."""
        def fetched():
            try:
                listing, content = fetch_listing_and_file("notes.txt", timeout=5)
            except OSError:
                return False
            return content == NOTES.encode() and "notes.txt" in [item[0] for item in listing]
        self.assertTrue(holds_within(fetched, 10), "no file server answered:\n" + host.stderr())
        with host.viewer() as viewer:
            self.assertEqual(len(viewer.welcome()), 8)

    def wait_for_line(self, host, text, count=1, timeout=10):
        self.assertTrue(holds_within(lambda: host.stderr().count(text) >= count, timeout),
                        "the world host did not write %r:\n%s" % (text, host.stderr()))

    def test_a_file_server_killed_three_times_in_a_row_comes_back_each_time(self):
        stops = [(signal.SIGKILL, "killed by signal 9, Killed"), (signal.SIGTERM, "killed by signal 15, Terminated"),
                 (signal.SIGSEGV, "killed by signal 11, Segmentation fault")]
        with programs.temporary_directory() as d, WorldHost(write_world(d)) as host:
            self.assert_serves_and_welcomes(host)
            for round, (stop, told) in enumerate(stops, start=1):
                with self.subTest(signal=stop):
                    ended = host.file_server_pid()
                    os.kill(ended, stop)
                    self.wait_for_line(host, "WARNING: the file server ended (%s); starting a new one\n" % told)
                    self.wait_for_line(host, "A new file server serves the world's files", count=round)
                    self.assertTrue(holds_within(lambda: host.file_server_pid() not in (None, ended), 10))
                    self.assert_serves_and_welcomes(host)
            self.assertTrue(host.program.running())

    def test_a_file_server_that_cannot_listen_is_tried_again_each_second(self):
        with programs.temporary_directory() as d, WorldHost(write_world(d)) as host:
            # The port is taken while the world host cannot see its file
            # server's end.
            os.kill(host.world_host_pid(), signal.SIGSTOP)
            try:
                os.kill(host.file_server_pid(), signal.SIGKILL)
                blocker = socket.socket()
                blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                self.assertTrue(holds_within(lambda: try_to_bind(blocker), 10), "the file port stayed taken")
                blocker.listen()
            finally:
                os.kill(host.world_host_pid(), signal.SIGCONT)
            with blocker:
                self.wait_for_line(host, "WARNING: no file server can be started: cannot listen on the file port "
                                         "12346 (Address already in use); trying again each second\n")
                # The world goes on meanwhile.
                with host.viewer() as viewer:
                    self.assertEqual(len(viewer.welcome()), 8)
            self.wait_for_line(host, "A new file server serves the world's files")
            self.assert_serves_and_welcomes(host)
            self.assertEqual(host.stderr().count("no file server can be started"), 1, "told once")

    def test_a_world_host_that_runs_another_thread_forks_no_file_server_and_says_why(self):
        # The first file server is split off before the world's script runs.
        with programs.temporary_directory() as d, WorldHost(write_world(d, SECOND_THREAD)) as host:
            self.assert_serves_and_welcomes(host)
            os.kill(host.file_server_pid(), signal.SIGKILL)
            self.wait_for_line(host, "WARNING: no file server can be started: this process runs a thread besides "
                                     "its own, and a process forked now could wait for ever on a lock that thread "
                                     "holds; trying again each second\n")
            with host.viewer() as viewer:
                self.assertEqual(len(viewer.welcome()), 8)
            self.assertIsNone(host.file_server_pid())


def try_to_bind(blocker):
    try:
        blocker.bind(("0.0.0.0", 12346))
        return True
    except OSError:
        return False


if __name__ == "__main__":
    unittest.main()
