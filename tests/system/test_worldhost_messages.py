"""The client message table: every keyword and its replies, malformed and
unknown messages, and the bounds on what one message may cost."""

import unittest

import programs
import worlds
from hosting import WorldHost

BOX = worlds.Type("box", slots={"pick": "(lambda (o) (broadcast (list 'picked (object->id o))))"})
GRUMPY = worlds.Type("grumpy", slots={"pick": "(lambda (o) (car '()))"})
ROLE = worlds.Role("player", commands=[worlds.Command("start"), worlds.Command("disconnect")])


class MessageTableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = programs.temporary_directory()
        d = cls.directory.__enter__()
        worlds.write_world(d, types=[BOX, GRUMPY], roles=[ROLE, worlds.plain_role("other")],
                           objects=[("box", 5, 0, 5), ("box", 9, 0, 9), ("grumpy", 2, 0, 2)])
        cls.host = WorldHost(d).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.host.__exit__(None, None, None)
        cls.directory.__exit__(None, None, None)

    def setUp(self):
        self.viewer = self.host.viewer()
        self.number = int(self.viewer.welcome()[1][1].split("-")[0])

    def tearDown(self):
        self.viewer.close()

    def exchange(self, text):
        self.viewer.send(text)
        return self.viewer.receive()

    def test_replies(self):
        red = lambda text: ["display-in-console", text, 1, 0, 0]
        cases = [
            ("(echo chat \"x\")", ["chat", "x"]),
            ("(echo)", []),
            ("(client-command \"(game-over 1 2)\")", ["game-over", 1, 2]),
            ("(server-command \"(echo back)\")", ["back"]),
            ("(unheard-of 1 \"a\")", red('Unknown command from client (unheard-of 1 "a")')),
            ("(pick 1)", red("A role must be defined for picking to work.")),
            ("(command start)", red("You should first choose a role.")),
            ("(scheme \"(+ 1 2)\")", red("Sorry, you're not in god mode.")),
        ]
        for text, reply in cases:
            with self.subTest(text):
                self.assertEqual(self.exchange(text), reply)
                if text.startswith("(scheme"):
                    self.assertEqual(self.viewer.receive(), [
                        "ask-console-input", ["god-password", ["scheme", "(+ 1 2)"]], True, "god-password> "])

    def test_malformed_messages_get_the_bare_error_text(self):
        for text in ["(chat", "42", "\"just a string\"", "(chat 42)", "((chat) \"x\")", "(my-name-is)",
                     "(chat . \"x\")", ""]:
            with self.subTest(text=text):
                reply = self.exchange(text)
                self.assertIsInstance(reply, str)
                self.assertTrue(reply.startswith("Error in command from client " + text + ": "), reply)
        # The connection is still served.
        self.assertEqual(self.exchange("(echo alive)"), ["alive"])

    def test_begin_handles_each_element_in_order(self):
        with self.host.viewer() as other:
            other.welcome()
            self.viewer.send('(begin (chat "one") (nonsense) (chat "two"))')
            texts = [self.viewer.receive()[1] for _ in range(3)]
            self.assertEqual(texts, ["<Player #%d>: one" % self.number, "Unknown command from client (nonsense)",
                                     "<Player #%d>: two" % self.number])
            others = [m[1] for m in other.collect(0.5) if m[0] == "display-in-console"]
            self.assertEqual(others, ["<Player #%d>: one" % self.number, "<Player #%d>: two" % self.number])

    def test_names_and_chat_reach_everybody(self):
        with self.host.viewer() as other:
            other.welcome()
            number = self.number
            other.collect(0.3)
            self.viewer.send('(my-name-is "Ann")')
            self.viewer.send('(chat "hello")')
            expected = [["display-in-console", "<Player #%d> is now known as Ann" % number, 1.0, 1.0, 1.0],
                        ["display-in-console", "Ann: hello", 1.0, 1.0, 0.0]]
            for viewer in (self.viewer, other):
                self.assertEqual([viewer.wait_for("display-in-console") for _ in range(2)], expected)

    def test_long_chat_and_names_are_cut(self):
        self.viewer.send('(chat "%s")' % ("c" * 5000))
        self.assertEqual(self.viewer.receive()[1], "<Player #%d>: %s" % (self.number, "c" * 1024))
        self.viewer.send('(my-name-is "%s")' % ("n" * 5000))
        self.viewer.receive()
        self.viewer.send('(chat "x")')
        self.assertEqual(self.viewer.receive()[1], "n" * 1024 + ": x")

    def test_texts_are_cut_between_characters(self):
        # The wire carries bytes: UTF-8 text travels as its bytes.
        def wire_text(text):
            return text.encode("utf-8").decode("latin-1")

        def shown(message):
            return message[1].encode("latin-1").decode("utf-8")

        prefix = "<Player #%d>: " % self.number
        cases = [
            ("two-byte character across the limit", "a" * 1023 + "\u00e9\u00e9", "a" * 1023),
            ("three-byte character across the limit", "a" * 1022 + "\u20ac", "a" * 1022),
            ("four-byte character across the limit", "a" * 1021 + "\U0001f600", "a" * 1021),
            ("characters that end at the limit", "a" * 1020 + "\u00e9\u00e9" + "z", "a" * 1020 + "\u00e9\u00e9"),
        ]
        for name, text, kept in cases:
            with self.subTest(name):
                self.viewer.send('(chat "%s")' % wire_text(text))
                self.assertEqual(shown(self.viewer.receive()), prefix + kept)
        self.viewer.send('(my-name-is "%s")' % wire_text("n" * 1023 + "\u00e9"))
        self.viewer.receive()
        self.viewer.send('(chat "x")')
        self.assertEqual(shown(self.viewer.receive()), "n" * 1023 + ": x")

    def test_pick(self):
        self.assertEqual(self.exchange("(my-role-is player)")[0], "your-role-is")
        self.viewer.send("(command start)")
        self.viewer.send("(pick 1 2)")
        self.assertEqual([self.viewer.wait_for("picked"), self.viewer.wait_for("picked")],
                         [["picked", 1], ["picked", 2]])
        for text in ["(pick 1 77)", "(pick x)", "(pick 1.5)"]:
            with self.subTest(text):
                self.assertEqual(self.exchange(text), ["display-in-console", "Error in the pick syntax.", 1, 0, 0])
        # No object received (pick) when a later id was bad.
        self.viewer.send("(pick)")
        self.assertEqual(self.exchange("(echo done)"), ["done"])

    def test_a_failed_pick_reaction_is_answered_with_its_error_and_the_others_still_react(self):
        self.assertEqual(self.exchange("(my-role-is player)")[0], "your-role-is")
        self.viewer.send("(command start)")
        self.viewer.send("(pick 3 1)")
        reply = self.viewer.wait_for("display-in-console")
        self.assertTrue(reply[1].startswith("Error while the object 3 reacted to (pick): "), reply)
        self.assertIn("wrong-type-arg", reply[1])
        self.assertEqual(reply[2:], [1, 0, 0])
        self.assertEqual(self.viewer.wait_for("picked"), ["picked", 1])

    def test_deep_nesting_is_refused_before_it_is_read(self):
        for depth in (1000, 30000):
            with self.subTest(depth=depth):
                text = "(echo " + "(" * depth + ")" * depth + ")"
                reply = self.exchange(text)
                self.assertIsInstance(reply, str)
                self.assertTrue(reply.startswith("Error in command from client (echo ((("), reply[:80])
        # Comments hide no nesting from the check, and hide nothing from it
        # that they do not hide from the reader.
        for name, text in [("after a datum comment", "(echo #;" + "(" * 20000 + ")" * 20000 + ")"),
                           ("closed inside block comments", "(echo " + "(#|)|#" * 9000 + ")" * 9000 + ")"),
                           ("closed inside #! comments", "(echo " + "(#!)!#" * 9000 + ")" * 9000 + ")")]:
            with self.subTest(name):
                reply = self.exchange(text)
                self.assertIsInstance(reply, str)
                self.assertTrue(reply.endswith('(read-error "the message is nested too deeply")'), reply[-80:])
        self.assertEqual(self.exchange("(echo #;(left out) kept #| ( ) ) |# also)"), ["kept", "also"])
        quoted = "(echo " + "'" * 20000 + "x)"
        self.assertTrue(self.exchange(quoted).startswith("Error in command from client"))
        self.assertEqual(self.exchange("(echo fine)"), ["fine"])

    def test_nested_messages_are_bounded(self):
        def server_command(text):
            return '(server-command "' + text.replace("\\", "\\\\").replace('"', '\\"') + '")'
        text = "(echo deep)"
        for _ in range(8):
            text = server_command(text)
        self.assertEqual(self.exchange(text), ["deep"])
        deep = "(begin " * 40 + "(echo deep)" + ")" * 40
        reply = self.exchange(deep)
        self.assertEqual(reply[0], "display-in-console")
        self.assertIn("nested too deeply", reply[1])
        self.assertEqual(self.exchange("(begin (begin (begin (echo ok))))"), ["ok"])


if __name__ == "__main__":
    unittest.main()
