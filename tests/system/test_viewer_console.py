"""The viewer's console through the real viewer: the prefix keys and their
messages, the world host's requests, their queue and Escape, histories,
masked passwords, the lines kept and wrapped, and the show and hide timing."""
# needs: display

import time
import unittest

from consolereading import console_lines, input_line, texts
from interfacescene import InterfaceScene
from worldclient import digest


def shows_input(scene, text):
    """The input line reads `text` (trailing blanks do not show)."""
    scene.wait_until(lambda screen: input_line(screen) == text.rstrip(), "the input line %r" % text)


class ConsoleInputTest(unittest.TestCase):
    def test_each_prefix_key_sends_its_message_and_keeps_its_history(self):
        cases = [("l", "guile> ", "scheme"), ("apostrophe", "chat> ", "chat"), ("n", "name> ", "my-name-is"),
                 ("comma", "client> ", "client-command"), ("period", "server> ", "server-command")]
        with InterfaceScene() as scene:
            for key, prompt, keyword in cases:
                with self.subTest(keyword):
                    scene.viewer.key(key)
                    shows_input(scene, prompt)
                    scene.viewer.display.xdotool("type", "--delay", "40", "hi " + keyword)
                    scene.viewer.key("Return")
                    self.assertEqual(scene.host.wait_for(keyword), [keyword, "hi " + keyword])
                    scene.wait_until(lambda screen: prompt + "hi " + keyword in texts(screen), "the echoed line")
            scene.viewer.key("apostrophe")
            shows_input(scene, "chat> ")
            scene.viewer.display.xdotool("type", "again")
            scene.viewer.key("Return")
            scene.host.wait_for("chat")
            scene.viewer.key("apostrophe")
            shows_input(scene, "chat> ")
            scene.viewer.key("Up", "Up", "Up")
            shows_input(scene, "chat> hi chat")
            scene.viewer.key("Down")
            shows_input(scene, "chat> again")
            scene.viewer.key("Down")
            shows_input(scene, "chat>")
            scene.viewer.key("Up", "Return")
            self.assertEqual(scene.host.wait_for("chat"), ["chat", "again"])

    def test_requests_wait_in_turn_and_escape_drops_only_abortable_ones(self):
        with InterfaceScene() as scene:
            scene.host.send('(ask-console-input first #t "one> ")')
            scene.host.send('(ask-console-input (second (nested)) #f "two> ")')
            shows_input(scene, "one> ")
            scene.viewer.key("a", "Return")
            self.assertEqual(scene.host.wait_for("first"), ["first", "a"])
            shows_input(scene, "two> ")
            scene.viewer.key("Escape")
            time.sleep(0.3)
            shows_input(scene, "two> ")
            self.assertTrue(scene.viewer.program.running())
            scene.viewer.key("b", "Return")
            self.assertEqual(scene.host.wait_for("second"), ["second", ["nested"], "b"])
            scene.host.send('(ask-console-input third #t "three> ")')
            shows_input(scene, "three> ")
            scene.viewer.key("c", "Escape")
            shows_input(scene, "")
            self.assertEqual([m for m in scene.host.nothing_more(0.5) if m[0] == "third"], [])
            self.assertTrue(scene.viewer.program.running())

    def test_a_password_shows_as_stars_is_sent_as_its_digest_and_is_kept_nowhere(self):
        with InterfaceScene() as scene:
            scene.host.send('(ask-console-input (god-password (die)) #t "god-password> ")')
            shows_input(scene, "god-password> ")
            scene.viewer.display.xdotool("type", "--delay", "40", "sesame")
            shows_input(scene, "god-password> ******")
            scene.viewer.key("Return")
            self.assertEqual(scene.host.wait_for("god-password"), ["god-password", ["die"], digest("sesame")])
            scene.host.send('(ask-console-input (god-password (die)) #t "god-password> ")')
            shows_input(scene, "god-password> ")
            scene.viewer.key("Up")
            time.sleep(0.2)
            shows_input(scene, "god-password> ")
            scene.viewer.key("Return")
            self.assertEqual(scene.host.wait_for("god-password"), ["god-password", ["die"], digest("")])
            self.assertNotIn("sesame", scene.viewer.stderr())
            self.assertFalse(any("sesame" in line or "god-password>" in line for line in texts(scene.display.screen())))


class ConsoleLinesTest(unittest.TestCase):
    def test_lines_are_kept_wrapped_and_hidden_after_five_quiet_seconds(self):
        with InterfaceScene() as scene:
            scene.host.send('(display-in-console "line 1" 1 0 0)')
            for i in range(2, 10):
                scene.host.send('(display-in-console "line %i")' % i)
            scene.sync()
            self.assertEqual(console_lines(scene.display.screen()),
                             [("line %i" % i, "white") for i in range(2, 10)])
            # The viewer shows the last line after `last`: it cannot hide
            # them before last + 5 s.
            last = time.monotonic()
            scene.host.send('(display-in-console "%s" 0 1 0)' % ("x" * 130))
            scene.host.send('(display-in-console "one\\n\\ntwo" 1 1 0)')
            scene.sync()
            self.assertEqual(console_lines(scene.display.screen())[-4:],
                             [("x" * 125, "green"), ("xxxxx", "green"), ("one", "yellow"), ("two", "yellow")])
            time.sleep(max(0, last + 4.0 - time.monotonic()))
            screen = scene.display.screen()
            if time.monotonic() < last + 5.0:  # a look that came later says nothing
                self.assertEqual(texts(screen)[-1], "two")
            scene.wait_until(lambda screen: texts(screen) == [""] * 8, "the lines hidden after 5 s and 1 s of sliding",
                             timeout=30)
            self.assertGreaterEqual(time.monotonic(), last + 5.0, "not hidden before 5 quiet seconds")
            scene.host.send('(display-in-console "back")')
            scene.wait_until(lambda screen: texts(screen)[-1] == "back", "the console back with its new line")


if __name__ == "__main__":
    unittest.main()
