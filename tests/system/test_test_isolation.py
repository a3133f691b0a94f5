"""The wrappers every test runs through: a network, a /tmp and processes of
the test's own, a run that leaves anything in that /tmp fails and names it,
no process outlives its run, and the
X server of run-with-display is gone when it returns. (This test itself runs
inside run-in-network-namespace; the wrappers nest.)"""

import os
import shutil
import subprocess
import tempfile
import unittest

import programs
from viewing import Display, Viewer

TESTS = os.path.join(os.environ["ORVANE_SOURCE_DIR"], "tests")
ISOLATED = os.path.join(TESTS, "run-in-network-namespace")
WITH_DISPLAY = os.path.join(TESTS, "run-with-display")


def isolated(script, *wrappers):
    return subprocess.run([ISOLATED, *wrappers, "sh", "-c", script], capture_output=True, text=True, timeout=60)


def way_to_the_source_tree():
    """The entries of a fresh /tmp through which the source tree stays visible."""
    source = os.path.realpath(os.environ["ORVANE_SOURCE_DIR"])
    return [source.split("/")[2]] if source.startswith("/tmp/") else []


def running_command_lines():
    lines = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                lines.append(f.read())
        except (FileNotFoundError, NotADirectoryError, ProcessLookupError):
            pass
    return lines


class LeftoversTest(unittest.TestCase):
    def test_what_a_command_leaves_in_tmp_fails_its_run_and_is_named(self):
        cases = [
            ("a file", "touch /tmp/left-file", 1, ["/tmp/left-file"]),
            ("a directory", "mkdir -p /tmp/left-dir/inside", 1, ["/tmp/left-dir"]),
            ("a hidden file", "touch /tmp/.left-hidden", 1, ["/tmp/.left-hidden"]),
            ("a socket of a dead X server", "mkdir -p /tmp/.X11-unix && touch /tmp/.X11-unix/X7", 1,
             ["/tmp/.X11-unix/X7"]),
            ("two entries, the command failing", "touch /tmp/one /tmp/two; exit 3", 3, ["/tmp/one", "/tmp/two"]),
        ]
        for what, script, status, named in cases:
            with self.subTest(what):
                result = isolated(script)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn("left behind in /tmp:", result.stderr)
                for name in named:
                    self.assertIn(name + "\n", result.stderr)

    def test_a_command_that_cleans_up_keeps_its_own_status(self):
        cases = [("nothing made", "true", 0), ("made and removed", "mkdir /tmp/x && rmdir /tmp/x", 0),
                 ("the X socket directory", "mkdir /tmp/.X11-unix", 0), ("a failure", "exit 5", 5)]
        for what, script, status in cases:
            with self.subTest(what):
                result = isolated(script)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stderr, "")


class NamespacesTest(unittest.TestCase):
    def test_the_tmp_is_fresh_and_the_outer_one_untouched(self):
        with tempfile.NamedTemporaryFile(dir="/tmp", prefix="outer-"):
            before = sorted(os.listdir("/tmp"))
            result = isolated("ls -A /tmp; touch /tmp/inner; rm /tmp/inner")
            # Nothing but the way to the source tree, when it lies under /tmp.
            self.assertEqual((result.returncode, result.stdout.split()), (0, way_to_the_source_tree()), result.stderr)
            self.assertEqual(sorted(os.listdir("/tmp")), before)

    def test_a_process_left_running_ends_with_the_run(self):
        # This test has a process namespace of its own: only its processes show.
        result = isolated("sleep 6001 & echo started")
        self.assertEqual((result.returncode, result.stdout), (0, "started\n"), result.stderr)
        self.assertNotIn(b"sleep\x006001\x00", running_command_lines(), "the sleeper outlived its run")

    def test_only_loopback_is_up(self):
        result = isolated("ip -o link show up")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([line.split(":")[1].strip() for line in result.stdout.splitlines()], ["lo"])


class TreesAnywhereTest(unittest.TestCase):
    """A checkout and a build tree under /tmp or /var, their paths holding a
    space, run their tests: each wrapper keeps them visible over the fresh
    directory that it mounts."""

    def test_a_test_runs_from_a_build_tree_under_tmp_or_var_tmp(self):
        for parent in ["/tmp", "/var/tmp"]:
            with self.subTest(parent), tempfile.TemporaryDirectory(dir=parent, prefix="orvane tree ") as top:
                tests = os.path.join(top, "checkout", "tests")
                os.makedirs(tests)
                for wrapper in ["run-in-network-namespace", "run-with-display", "mount-fresh-tmpfs"]:
                    shutil.copy2(os.path.join(TESTS, wrapper), tests)
                build = os.path.join(top, "build tree")
                probe = os.path.join(build, "probe")
                os.makedirs(build)
                with open(probe, "w") as f:
                    f.write('#!/bin/sh\nxdpyinfo >/dev/null && cat "$(dirname "$0")/built"\n')
                os.chmod(probe, 0o755)
                with open(os.path.join(build, "built"), "w") as f:
                    f.write("built\n")
                result = subprocess.run([os.path.join(tests, "run-in-network-namespace"), "--keep", build,
                                         os.path.join(tests, "run-with-display"), probe],
                                        cwd=build, capture_output=True, text=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "built\n", ""))

    def test_the_viewer_runs_from_a_build_tree_under_tmp_or_var_tmp(self):
        for parent in ["/tmp", "/var/tmp"]:
            with self.subTest(parent), tempfile.TemporaryDirectory(dir=parent, prefix="orvane tree ") as top:
                viewer = os.path.join(top, "client", "viewer")
                os.makedirs(os.path.dirname(viewer))
                shutil.copy2(programs.find_program("viewer"), viewer)
                # No world host: the viewer says so, and so shows that it ran.
                with Display() as display, Viewer(display, program=viewer) as running:
                    self.assertEqual(running.wait(), 1, running.stderr())
                    self.assertIn("FATAL: ", running.stderr())
                    self.assertIn("12345", running.stderr())


class DisplayTest(unittest.TestCase):
    def test_the_x_server_is_reached_and_gone_when_the_command_ends(self):
        # Ten runs: a server that ends after its wrapper leaves its lock now and then.
        for status in [0, 4] * 5:
            with self.subTest(status=status):
                script = "xdpyinfo >/dev/null && ls -A /tmp/.X11-unix; exit %d" % status
                result = isolated(script, WITH_DISPLAY)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertRegex(result.stdout, r"^X\d+\n$", "one server's socket")
                self.assertNotIn("left behind", result.stderr)

    def test_only_clients_with_the_cookie_connect(self):
        result = isolated("xdpyinfo >/dev/null && ! XAUTHORITY=/nonexistent xdpyinfo >/dev/null 2>&1", WITH_DISPLAY)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
