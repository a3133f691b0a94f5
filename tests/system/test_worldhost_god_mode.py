"""God mode: refusal and the password follow-up, digests, continuations,
the world without a password, the limit on wrong passwords, and `die`,
which ends the world host with status 0 and writes an archive world back."""

import os
import signal
import subprocess
import time
import unittest

import programs
import worlds
from hosting import WorldHost, wait_until_closed
from worldclient import digest

PASSWORD = "open sesame"


def god_password(value, continuation=None):
    quoted = '"%s"' % value
    return "(god-password %s %s)" % (continuation, quoted) if continuation else "(god-password %s)" % quoted


GREEN = ["display-in-console", "You are now in god-mode.", 0.0, 1.0, 0.0]
WRONG = ["display-in-console", "Sorry, your god-mode password isn't right.", 1, 0, 0]


class DigestTest(unittest.TestCase):
    def test_known_digests(self):
        self.assertEqual(digest("A"), "66")
        self.assertEqual(digest("abc"), "1009899")
        self.assertEqual(digest("zzzzz"), "2614015827")
        self.assertEqual(digest(""), "0")


class GodModeTest(unittest.TestCase):
    def world(self, directory, password=PASSWORD):
        worlds.write_world(directory, types=[worlds.Type("box")], roles=[worlds.plain_role()], password=password)
        return WorldHost(directory)

    def test_password_flow(self):
        with programs.temporary_directory() as d, self.world(d) as host, host.viewer() as viewer:
            viewer.welcome()
            viewer.send('(scheme "(+ 1 2)")')
            self.assertEqual(viewer.receive(), ["display-in-console", "Sorry, you're not in god mode.", 1, 0, 0])
            follow_up = viewer.receive()
            self.assertEqual(follow_up, ["ask-console-input", ["god-password", ["scheme", "(+ 1 2)"]],
                                         True, "god-password> "])
            viewer.send(god_password(digest("wrong")))
            self.assertEqual(viewer.receive(), WRONG)
            # The viewer answers the follow-up: the refused message, then the digest.
            viewer.send(god_password(digest(PASSWORD), '(scheme "(+ 1 2)")'))
            self.assertEqual(viewer.receive(), GREEN)
            self.assertEqual(viewer.receive(), ["display-in-console", "3\n", 1.0, 1.0, 1.0])
            viewer.send(god_password(digest(PASSWORD)))
            self.assertEqual(viewer.receive()[1], "You are already in god-mode.")
            for code, reply in [('"(if #f #f)"', None), ('"(car 5)"', "Error: "), ('"(car"', "Error: "),
                                ('"(list 1 \\"two\\")"', '(1 "two")\n')]:
                with self.subTest(code=code):
                    viewer.send("(scheme %s)" % code)
                    viewer.send("(echo next)")
                    message = viewer.receive()
                    if reply is None:
                        self.assertEqual(message, ["next"])
                        continue
                    self.assertTrue(message[1].startswith(reply), message)
                    viewer.receive()
            # Neither the password nor its digest reaches the log.
            self.assertNotIn(PASSWORD, host.stderr())
            self.assertNotIn(digest(PASSWORD), host.stderr())

    def test_god_mode_belongs_to_one_connection(self):
        with programs.temporary_directory() as d, self.world(d) as host:
            with host.viewer() as god, host.viewer() as mortal:
                god.welcome()
                mortal.welcome()
                god.send(god_password(digest(PASSWORD)))
                self.assertEqual(god.receive(), GREEN)
                mortal.send('(scheme "1")')
                self.assertEqual(mortal.receive()[1], "Sorry, you're not in god mode.")

    def test_wrong_passwords_are_limited(self):
        with programs.temporary_directory() as d, self.world(d) as host, host.viewer() as viewer:
            viewer.welcome()
            for attempt in range(3):
                viewer.send(god_password(digest("guess %d" % attempt)))
                self.assertEqual(viewer.receive(), WRONG)
            viewer.send(god_password(digest(PASSWORD)))
            self.assertEqual(viewer.receive(), WRONG)
            with host.viewer() as fresh:
                fresh.welcome()
                fresh.send(god_password(digest(PASSWORD)))
                self.assertEqual(fresh.receive(), GREEN)

    def test_empty_password_switches_god_mode_off(self):
        with programs.temporary_directory() as d, self.world(d, password="") as host, host.viewer() as viewer:
            viewer.welcome()
            for guess in ["0", "", digest("")]:
                with self.subTest(guess=guess):
                    viewer.send(god_password(guess))
                    self.assertEqual(viewer.receive(), WRONG)
            viewer.send("(die)")
            self.assertEqual(viewer.receive()[1], "Sorry, you're not in god mode.")
            self.assertEqual(viewer.receive(), ["ask-console-input", ["god-password", ["die"]], True,
                                                "god-password> "])


class DieTest(unittest.TestCase):
    def enter_god_mode(self, viewer):
        viewer.welcome()
        viewer.send(god_password(digest(PASSWORD)))
        self.assertEqual(viewer.receive(), GREEN)

    def archive_world(self, directory):
        source = os.path.join(directory, "source")
        worlds.write_world(source, types=[worlds.Type("box")], roles=[worlds.plain_role()], password=PASSWORD,
                           utility_script='(call-with-output-file "made.txt" (lambda (p) (display "new" p)))',
                           files={"notes.txt": "old"})
        # The archive keeps whole seconds: an hour-old member tells a change.
        hour_ago = time.time() - 3600
        for name in os.listdir(source):
            os.utime(os.path.join(source, name), (hour_ago, hour_ago))
        return worlds.pack(source, os.path.join(directory, "world.ar"))

    def test_die_writes_the_archive_back_and_ends_with_status_0(self):
        with programs.temporary_directory() as d:
            archive = self.archive_world(d)
            with WorldHost(archive) as host:
                with host.viewer() as viewer:
                    self.enter_god_mode(viewer)
                    viewer.send('(scheme "(begin (call-with-output-file \\"notes.txt\\" '
                                '(lambda (p) (display \\"changed\\" p))) orvane-data-directory)")')
                    world_directory = viewer.receive()[1].strip().strip('"')
                    self.assertTrue(os.path.isdir(world_directory))
                    viewer.send("(die)")
                    self.assertEqual(host.program.wait(), 0)
                self.assertFalse(os.path.exists(world_directory))
                self.assertTrue(wait_until_closed(12345))
            self.assertEqual(sorted(worlds.members(archive)),
                             ["box.ar", "data.xml", "made.txt", "notes.txt", "stuff.scm"])
            extract = os.path.join(d, "extract")
            os.makedirs(extract)
            subprocess.run(["ar", "x", archive, "notes.txt", "made.txt"], cwd=extract, check=True)
            with open(os.path.join(extract, "notes.txt")) as f:
                self.assertEqual(f.read(), "changed")
            with open(os.path.join(extract, "made.txt")) as f:
                self.assertEqual(f.read(), "new")

    def test_a_stop_signal_ends_like_die(self):
        # Ctrl-C or a plain kill must not lose the world's changes nor leave
        # its directory behind.
        with programs.temporary_directory() as d:
            archive = self.archive_world(d)
            with WorldHost(archive) as host:
                with host.viewer() as viewer:
                    self.enter_god_mode(viewer)
                    viewer.send('(scheme "orvane-data-directory")')
                    world_directory = viewer.receive()[1].strip().strip('"')
                    os.kill(host.program.pid, signal.SIGTERM)
                    self.assertEqual(host.program.wait(), 0)
                self.assertFalse(os.path.exists(world_directory))
                self.assertIn("The world host ends on a stop signal", host.stderr())
            self.assertIn("made.txt", worlds.members(archive))

    def test_file_server_ends_with_the_world_host(self):
        with programs.temporary_directory() as d:
            archive = self.archive_world(d)
            with WorldHost(archive) as host, host.viewer() as viewer:
                viewer.welcome()
                viewer.send(god_password(digest(PASSWORD)))
                viewer.receive()
                viewer.send("(die)")
                with self.assertRaises(ConnectionError):
                    viewer.receive()
                self.assertEqual(host.program.wait(), 0)
                self.assertTrue(wait_until_closed(12345))
                self.assertTrue(wait_until_closed(12346))

    def test_directory_world_is_left_in_place(self):
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[worlds.Type("box")], roles=[worlds.plain_role()], password=PASSWORD)
            before = sorted(os.listdir(d))
            with WorldHost(d) as host:
                with host.viewer() as viewer:
                    self.enter_god_mode(viewer)
                    viewer.send("(die)")
                    self.assertEqual(host.program.wait(), 0)
            self.assertEqual(sorted(os.listdir(d)), before)


if __name__ == "__main__":
    unittest.main()
