"""The viewer's start: its command line and statuses, the connection to a
world host that cannot be reached, and the cache directory: the shared one
when it is this user's own, otherwise a temporary one removed at exit."""
# needs: display

import os
import re
import tempfile
import time
import unittest

import programs
from fakehost import FakeWorldHost
from viewing import Display, Viewer


def cache_line(viewer):
    match = re.search(r"The client data directory is (\S+)", viewer.stderr())
    return match.group(1) if match else None


class CommandLineTest(unittest.TestCase):
    def test_two_arguments_print_the_syntax(self):
        result = programs.run("viewer", ["a", "b"])
        self.assertEqual(result.status, 1)
        self.assertIn(b"Syntax:\ninteractiveClient SERVER\n\n", result.stderr)
        self.assertIn(b"Orvane viewer", result.stdout)

    def test_the_prompt_asks_again_after_an_empty_line_and_ends_with_the_input(self):
        result = programs.run("viewer", [], stdin="\n   \n")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr.count(b"Please enter the server host name:\n> "), 3)
        self.assertIn(b"FATAL: ", result.stderr)

    def test_a_name_typed_at_the_prompt_is_the_host(self):
        result = programs.run("viewer", [], stdin="\nno-such-host.invalid\n")
        self.assertEqual(result.status, 1)
        self.assertIn(b"FATAL: the connection to the world host no-such-host.invalid failed", result.stderr)

    def test_a_world_host_that_cannot_be_reached_is_fatal_and_says_why(self):
        files_only = ("printf 'hosts: files\\n' > /var/nsswitch.conf\n"
                      "mount --bind /var/nsswitch.conf /etc/nsswitch.conf\n")
        silent_name_server = ("printf 'nameserver 127.0.0.1\\n' > /var/resolv.conf\n"
                              "mount --bind /var/resolv.conf /etc/resolv.conf\n")
        cases = [
            ("nothing listens", "localhost", "", None,
             "nothing listens on port 12345 of localhost (is a world host running there?)"),
            ("no file port", "localhost", "", {"file_port": False},
             "nothing listens on port 12346 of localhost (is the world host's file server running there?)"),
            ("an unknown host name", "nosuchhost.invalid", files_only, None,
             "the host name nosuchhost.invalid is unknown"),
            ("no name server answers", "nosuchhost.invalid", silent_name_server, None,
             "the host name nosuchhost.invalid could not be looked up: Host name lookup failure"),
        ]
        with Display() as display:
            for what, host_name, prepare, host_options, reason in cases:
                with self.subTest(what):
                    if host_options is None:
                        errors, status = self.run_viewer(display, host_name, prepare)
                    else:
                        with FakeWorldHost(**host_options):
                            errors, status = self.run_viewer(display, host_name, prepare)
                    self.assertEqual(status, 1)
                    self.assertIn("FATAL: the connection to the world host %s failed: %s\n" % (host_name, reason),
                                  errors)

    def run_viewer(self, display, host_name, prepare):
        with Viewer(display, args=(host_name,), prepare=prepare) as viewer:
            status = viewer.wait()
            return viewer.stderr(), status


class CacheDirectoryTest(unittest.TestCase):
    def run_until_connected(self, display, **options):
        host = FakeWorldHost()
        with host:
            with Viewer(display, **options) as viewer:
                host.accept_viewer()
                viewer.wait_for_line("The default font is")
                host.send("(die)")
                self.assertEqual(viewer.wait(), 0)
                return viewer.stderr()

    def test_the_shared_directory_is_made_for_the_owner_only(self):
        with Display() as display, tempfile.TemporaryDirectory() as var_orvane:
            prepare = "mkdir /var/orvane\nmount --bind '%s' /var/orvane\n" % var_orvane
            os.chmod(var_orvane, 0o700)
            errors = self.run_until_connected(display, prepare=prepare)
            self.assertIn("Trying to use /var/orvane/client-data as a cache directory... ok.\n", errors)
            self.assertIn("The client data directory is /var/orvane/client-data\n", errors)
            cache = os.path.join(var_orvane, "client-data")
            self.assertEqual(os.stat(cache).st_mode & 0o777, 0o700)
            self.assertTrue(os.path.exists(os.path.join(cache, ".something")))
            self.assertTrue(os.path.exists(os.path.join(cache, "client-settings.xml")))

    def test_a_directory_that_is_not_the_users_own_is_not_used_and_the_line_says_why(self):
        cases = [
            ("owned by another user", "mkdir -p /var/orvane/client-data\nchown nobody /var/orvane/client-data\n",
             "it is owned by another user"),
            ("writable by the group", "mkdir -p /var/orvane/client-data\nchmod 770 /var/orvane/client-data\n",
             "it is writable by its group"),
            ("writable by others", "mkdir -p /var/orvane/client-data\nchmod 707 /var/orvane/client-data\n",
             "it is writable by others"),
            ("a symbolic link", "mkdir -p /var/orvane\nln -s '{target}' /var/orvane/client-data\n",
             "it is a symbolic link"),
            ("not a directory", "mkdir -p /var/orvane\n: > /var/orvane/client-data\n", "it is not a directory"),
            ("not writable", "mkdir -p /var/orvane/client-data\n"
                             "mount -t tmpfs -o ro,mode=700 tmpfs /var/orvane/client-data\n", "it is not writable"),
        ]
        with Display() as display:
            for what, prepare, reason in cases:
                with self.subTest(what), tempfile.TemporaryDirectory() as target:
                    errors = self.run_until_connected(display, prepare=prepare.format(target=target))
                    self.assertIn("Trying to use /var/orvane/client-data as a cache directory... failed: %s.\n"
                                  "Trying to use a temporary directory as a cache directory...\nok.\n" % reason,
                                  errors)
                    temporary = re.search(r"The client data directory is (/tmp/orvane-temporary-\S+)", errors)
                    self.assertIsNotNone(temporary, errors)
                    self.assertFalse(os.path.exists(temporary.group(1)), "removed at exit")
                    self.assertEqual(os.listdir(target), [], "nothing written through the link")

    def test_an_unprivileged_user_falls_back_to_a_temporary_directory(self):
        with Display() as display:
            errors = self.run_until_connected(display, user=("nobody", "nogroup"))
            self.assertIn("... failed: it cannot be made: Permission denied.\n"
                          "Trying to use a temporary directory as a cache directory...\nok.\n", errors)
            temporary = re.search(r"The client data directory is (/tmp/orvane-temporary-\S+)", errors).group(1)
            self.assertFalse(os.path.exists(temporary))


if __name__ == "__main__":
    unittest.main()
