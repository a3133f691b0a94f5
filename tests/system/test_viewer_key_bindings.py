"""Key bindings and settings through the real viewer: the four command types
bound from the shared settings for the game and role, the interactive
rebinding with its console lines and key names, Escape, stale entries, and
the settings file in its forms (XML, S-expression, first match, damaged)."""
# needs: display

import time
import unittest

from consolereading import input_line, texts
from interfacescene import InterfaceScene

PILOT = ('((boost "Boost the ball" nullary) (say "Say something" string)'
         ' (thrust "Thrust" slow-toggle) (spin "Spin" fast-toggle))')


def grant(scene, role, commands):
    scene.host.send('(your-role-is "%s" %s)' % (role, commands))
    scene.host.wait_for("(command start)")
    scene.sync()


def shows_lines(scene, lines):
    scene.wait_until(lambda screen: texts(screen)[-len(lines):] == lines, "the lines %r" % lines)


SETTINGS_XML = """<?xml version="1.0"?>
<settings><graphics/>
  <game name="other"><role name="pilot"><commands><command name="boost" sdl-key="107"/></commands></role></game>
  <game name="sample-world">
    <role name="pilot"><commands>
      <command name="boost" sdl-key="0x6a"/>
      <command name="boost" sdl-key="107"/>
    </commands></role>
    <role name="pilot"><commands><command name="boost" sdl-key="108"/></commands></role>
  </game>
  <game name="sample-world"><role name="pilot"><commands><command name="boost" sdl-key="109"/></commands></role></game>
</settings>
"""

SETTINGS_SEXP = ('(settings () (game ((name "sample-world")) (role ((name "pilot")) (commands ()'
                 ' (command ((name "boost") (sdl-key "106"))) (command ((name "boost") (sdl-key "107")))))))')


class CommandKeysTest(unittest.TestCase):
    def test_the_four_command_types_send_on_press_and_release(self):
        with InterfaceScene() as scene:
            grant(scene, "pilot", PILOT)
            scene.viewer.key("space")
            self.assertEqual(scene.host.wait_for("command"), ["command", "boost"])
            scene.viewer.key("w")
            self.assertEqual(scene.host.wait_for("command"), ["command", "thrust", True])
            scene.viewer.key("w")
            self.assertEqual(scene.host.wait_for("command"), ["command", "thrust", False])
            self.assertEqual(scene.host.nothing_more(0.5), [], "releases of slow toggles send nothing")
            scene.viewer.key_down("f")
            self.assertEqual(scene.host.wait_for("command"), ["command", "spin", True])
            scene.viewer.key_up("f")
            self.assertEqual(scene.host.wait_for("command"), ["command", "spin", False])
            scene.viewer.key("t")
            scene.wait_until(lambda screen: input_line(screen) == "Say something>", "the string command's prompt")
            scene.viewer.display.xdotool("type", "hello")
            scene.viewer.key("Return")
            self.assertEqual(scene.host.wait_for("command"), ["command", "say", "hello"])
            scene.viewer.key("t", "Escape")
            self.assertEqual(scene.host.nothing_more(0.5), [])
            self.assertTrue(scene.viewer.program.running())

    def test_rebinding_asks_for_every_command_names_the_keys_and_leaves_no_stale_entry(self):
        with InterfaceScene() as scene:
            grant(scene, "pilot", '((boost "Boost the ball" nullary) (jump "Jump" nullary))')
            shows_lines(scene, ["Plase hit the key that you want to bind to the command Boost the ball.",
                                "(the command is currently bound to [Space])"])
            scene.viewer.key("F2")
            shows_lines(scene, ['The command "Boost the ball" is now bound to [F2].',
                                "Plase hit the key that you want to bind to the command Jump.",
                                "(the command is currently bound to no key)"])
            scene.viewer.key_outside_the_keymap("eacute")
            shows_lines(scene, ['The command "Jump" is now bound to [Unnamed key (233 as an SDLKey)].',
                                "Finished rebinding commands"])
            self.assertIn("*Not* saving client settings into client-settings.xml :-)\n", scene.viewer.stderr())
            scene.viewer.key("F2")
            self.assertEqual(scene.host.wait_for("command"), ["command", "boost"])
            scene.viewer.key("space")
            self.assertEqual(scene.host.nothing_more(0.5), [], "the old key sends nothing")
            scene.viewer.key_outside_the_keymap("eacute")
            self.assertEqual(scene.host.wait_for("command"), ["command", "jump"])
            grant(scene, "pilot", '((boost "Boost the ball" nullary) (jump "Jump" nullary) (duck "Duck" nullary))')
            shows_lines(scene, ["Plase hit the key that you want to bind to the command Boost the ball.",
                                "(the command is currently bound to [F2])"])
            scene.viewer.key("KP_Enter")
            shows_lines(scene, ['The command "Boost the ball" is now bound to [enter (keypad)].',
                                "Plase hit the key that you want to bind to the command Jump.",
                                "(the command is currently bound to [Unnamed key (233 as an SDLKey)])"])
            scene.viewer.key("KP_Enter")
            shows_lines(scene, ['The command "Jump" is now bound to [enter (keypad)].',
                                "Plase hit the key that you want to bind to the command Duck.",
                                "(the command is currently bound to no key)"])
            scene.viewer.key("Escape")
            shows_lines(scene, ["Finished rebinding commands"])
            self.assertTrue(scene.viewer.program.running(), "Escape went to the rebinding")
            scene.viewer.key("KP_Enter")
            self.assertEqual(scene.host.wait_for("command"), ["command", "jump"])
            scene.viewer.key("F2")
            scene.viewer.key_outside_the_keymap("eacute")
            self.assertEqual(scene.host.nothing_more(0.5), [], "neither former key sends anything")

    def test_a_string_command_whose_name_does_not_read_back_sends_its_symbol(self):
        with InterfaceScene() as scene:
            grant(scene, "pilot", '((#{odd(}# "Odd" string))')
            shows_lines(scene, ["Plase hit the key that you want to bind to the command Odd.",
                                "(the command is currently bound to no key)"])
            scene.viewer.key("g")
            shows_lines(scene, ["Finished rebinding commands"])
            scene.viewer.key("g")
            scene.wait_until(lambda screen: input_line(screen) == "Odd>", "the string command's prompt")
            scene.viewer.key("h", "Return")
            self.assertEqual(scene.host.wait_for("command"), ["command", "odd(", "h"])
            scene.viewer.key("apostrophe")
            scene.wait_until(lambda screen: input_line(screen) == "chat>", "the next prompt")


class SettingsFileTest(unittest.TestCase):
    def test_both_forms_bind_from_the_first_matching_game_role_and_command(self):
        for name, settings in [("XML", SETTINGS_XML), ("S-expression", SETTINGS_SEXP)]:
            with self.subTest(name), InterfaceScene(settings=settings) as scene:
                grant(scene, "pilot", '((boost "Boost the ball" nullary))')
                scene.viewer.key("j")
                self.assertEqual(scene.host.wait_for("command"), ["command", "boost"])
                scene.viewer.key("k", "m")
                self.assertEqual(scene.host.nothing_more(0.5), [])
                self.assertNotIn("Plase hit", " ".join(texts(scene.display.screen())))

    def test_a_damaged_settings_file_gives_the_default_and_every_command_is_asked_for(self):
        with InterfaceScene(settings="<settings><game></settings>") as scene:
            self.assertIn("Parse error while reading the saved XML settings file.\n", scene.viewer.stderr())
            grant(scene, "pilot", PILOT)
            shows_lines(scene, ["Plase hit the key that you want to bind to the command Boost the ball.",
                                "(the command is currently bound to no key)"])


if __name__ == "__main__":
    unittest.main()
