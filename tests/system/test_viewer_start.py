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

    def test_a_world_host_that_cannot_be_reached_is_fatal(self):
        for what, host_options in [("nothing listens", None), ("no file port", {"file_port": False})]:
            with self.subTest(what):
                if host_options is None:
                    result = programs.run("viewer", ["localhost"])
                else:
                    with FakeWorldHost(**host_options):
                        result = programs.run("viewer", ["localhost"])
                self.assertEqual(result.status, 1)
                self.assertIn(b"FATAL: the connection to the world host localhost failed", result.stderr)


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

    def test_a_directory_that_is_not_the_users_own_is_not_used(self):
        cases = [
            ("owned by another user", "mkdir -p /var/orvane/client-data\nchown nobody /var/orvane/client-data\n"),
            ("writable by the group", "mkdir -p /var/orvane/client-data\nchmod 770 /var/orvane/client-data\n"),
            ("writable by others", "mkdir -p /var/orvane/client-data\nchmod 707 /var/orvane/client-data\n"),
            ("a symbolic link", "mkdir -p /var/orvane\nln -s '{target}' /var/orvane/client-data\n"),
        ]
        with Display() as display:
            for what, prepare in cases:
                with self.subTest(what), tempfile.TemporaryDirectory() as target:
                    errors = self.run_until_connected(display, prepare=prepare.format(target=target))
                    self.assertIn("Trying to use /var/orvane/client-data as a cache directory... failed.\n"
                                  "Trying to use a temporary directory as a cache directory...\nok.\n", errors)
                    temporary = re.search(r"The client data directory is (/tmp/orvane-temporary-\S+)", errors)
                    self.assertIsNotNone(temporary, errors)
                    self.assertFalse(os.path.exists(temporary.group(1)), "removed at exit")
                    self.assertEqual(os.listdir(target), [], "nothing written through the link")

    def test_an_unprivileged_user_falls_back_to_a_temporary_directory(self):
        with Display() as display:
            errors = self.run_until_connected(display, user=("nobody", "nogroup"))
            self.assertIn("... failed.\nTrying to use a temporary directory as a cache directory...\nok.\n", errors)
            temporary = re.search(r"The client data directory is (/tmp/orvane-temporary-\S+)", errors).group(1)
            self.assertFalse(os.path.exists(temporary))


if __name__ == "__main__":
    unittest.main()
