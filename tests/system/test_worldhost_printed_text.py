"""What a viewer chose reaches the world host's terminal escaped and cut: a
player's name (in the lines of a lost connection and of a disconnect that
failed), a role command, a file name asked of the file server, and an event
that an object could not react to. No control character of a viewer's
reaches the terminal, and no line of the log grows with what a viewer sent."""

import unittest

import programs
import worlds
from fileport import connect, listing, wait_for_close
from hosting import WorldHost, holds_within
from wire import send_frame

LARGEST_REPORTED_TEXT = 300
# Clears the screen, prints in red, sets the terminal's title (BEL ends it),
# and CSI as one byte, which some terminals take for ESC [.
HOSTILE = "\x1b[2J\x1b[1;31mFATAL: forged\x1b]0;owned\x07\x9b2J"
ESCAPED = "\\x1b[2J\\x1b[1;31mFATAL: forged\\x1b]0;owned\\x07\\x9b2J"
CONTROLS = [b"\x1b", b"\x07", b"\x9b"]

GRUMPY = worlds.Type("grumpy", slots={"poke": "(lambda (o text) (car text))"})
ROLE = worlds.Role("player", commands=[
    worlds.Command("start"),
    worlds.Command("say", "string", "(lambda (r text) #t)"),
    worlds.Command("poke", "string", "(lambda (r text) (for-each (lambda (o) (react-to-delayed-periodic-event o 0 -1 "
                                     "(list 'poke text))) (alive-objects)))"),
    worlds.Command("disconnect", code="(lambda (r) (car 1))"),
])


def cut(text):
    """What the log shows of a long text of a viewer, before it is escaped."""
    return text[:LARGEST_REPORTED_TEXT] + "..." if len(text) > LARGEST_REPORTED_TEXT else text


def escaped(text):
    """The text as the log shows it: control characters as \\xNN, backslashes doubled."""
    return "".join("\\\\" if c == "\\" else "\\x%02x" % ord(c) if ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0 else c
                   for c in text)


def scheme_string(text):
    """The text in Scheme's string syntax, each byte as it is."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class PrintedTextTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = programs.temporary_directory()
        d = cls.directory.__enter__()
        worlds.write_world(d, types=[GRUMPY], roles=[ROLE, worlds.plain_role("other")], objects=[("grumpy", 2, 0, 2)])
        cls.host = WorldHost(d).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.host.__exit__(None, None, None)
        cls.directory.__exit__(None, None, None)

    def assert_logged(self, lines):
        def logged():
            return all(line in self.host.stderr_lines() for line in lines)
        self.assertTrue(holds_within(logged, 10), "not in the log: %r\n%s" % (lines, self.host.stderr()[-3000:]))

    def play(self, name, commands=()):
        """A viewer named `name` takes the role, sends the commands and goes."""
        with self.host.viewer() as viewer:
            viewer.welcome()
            viewer.send("(my-name-is %s)" % scheme_string(name))
            viewer.send("(my-role-is player)")
            viewer.wait_for("your-role-is")
            viewer.send("(command start)")
            for command in commands:
                viewer.send(command)
            viewer.send("(echo done)")
            viewer.wait_for("done")

    def test_names_a_viewer_chose_are_escaped_and_cut(self):
        # (what, the name, as the log shows it); a name is kept to 1024 bytes.
        cases = [
            ("control characters", HOSTILE, ESCAPED),
            ("a line break", "evil\nFATAL: forged", "evil\\x0aFATAL: forged"),
            ("a backslash", "back\\slash", "back\\\\slash"),
            ("a long name", "n" * 2000, "n" * LARGEST_REPORTED_TEXT + "..."),
        ]
        for what, name, logged in cases:
            with self.subTest(what):
                self.play(name)
                role = cut('#<role "%s" of type player>' % name[:1024])
                self.assert_logged(["Error in the connection with " + logged,
                                    "WARNING: %s could not execute the command (disconnect)" % escaped(role)])

    def test_a_command_and_an_event_that_carry_a_viewers_text_are_cut(self):
        text = HOSTILE + "x" * 5000
        self.play("player", ["(command say %s)" % scheme_string(text), "(command poke %s)" % scheme_string(text)])
        self.assertTrue(holds_within(lambda: self.lines_with(" could not react to (poke "), 10),
                        self.host.stderr()[-3000:])
        said = self.lines_with("Sending the command (say ")
        self.assertEqual(len(said), 1, said)
        self.assertTrue(said[0].endswith("... to the role instance...done"), said[0])
        poked = self.lines_with(" could not react to (poke ")
        self.assertEqual(len(poked), 1, poked)
        for line in said + poked:
            self.assertLess(len(line), 3 * LARGEST_REPORTED_TEXT, line)

    def lines_with(self, text):
        return [line for line in self.host.stderr_lines() if text in line]

    def test_a_file_name_asked_of_the_file_server_is_escaped_and_cut(self):
        cases = [("control characters", HOSTILE, ESCAPED), ("a long name", "f" * 3000, cut("f" * 3000))]
        for what, name, logged in cases:
            with self.subTest(what), connect("127.0.0.1") as s:
                listing(s)
                send_frame(s, name.encode("latin-1"))
                moment, _ = wait_for_close(s, 10)
                self.assertIsNotNone(moment, "the connection ends")
                self.assert_logged(["WARNING: FileSocket::sendFileContent(): the requested file %s does not exist. "
                                    "Closing connection." % logged])

    def tearDown(self):
        printed = self.host.program.stderr()
        for control in CONTROLS:
            self.assertNotIn(control, printed)


if __name__ == "__main__":
    unittest.main()
