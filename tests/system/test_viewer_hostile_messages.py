"""What a hostile world host sends, through the real viewer: camera numbers
that are not finite, non-finite numbers for the other settings, role
command names that do not read back as text, and one type replaced again
and again."""
# needs: display

import os
import tempfile
import unittest

import archives
import png
import programs
from consolereading import input_line, texts
from fakehost import FakeWorldHost
from interfacescene import InterfaceScene
from scene import CAMERA, Scene
from wire import frame

RED = (255, 0, 0, 255)

# Each puts the camera somewhere; the scene's camera set after it must show
# the box again. A position or vector that is not finite is refused with its
# red line; an angle that is not finite is taken as 0.
CAMERA_MESSAGES = [
    ("(set-fixed-camera 2.0 1.0 10.0 +inf.0 0.0)", None),
    ("(set-fixed-camera 2.0 1.0 10.0 +nan.0 0.0)", None),
    ("(set-fixed-camera 2.0 1.0 10.0 -inf.0 0.0)", None),
    ("(set-fixed-camera 2.0 1.0 10.0 1e39 0.0)", None),
    ("(set-fixed-camera 2.0 1.0 10.0 -1e39 0.0)", None),
    ("(set-fixed-camera 2.0 1.0 10.0 0.0 +nan.0)", None),
    ("(set-fixed-camera +nan.0 1.0 10.0 0.0 0.0)", "(not-a-finite-number +nan.0)"),
    ("(set-fixed-camera 2.0 1.0 +nan.0 0.0 0.0)", "(not-a-finite-number +nan.0)"),
    ("(set-fixed-camera 2.0 1.0e39 10.0 0.0 0.0)", "(not-a-finite-number 1.0e39)"),
    ("(set-follow-camera +nan.0 0.0 0.0 5)", "(not-a-finite-number +nan.0)"),
    ("(set-follow-camera 0.0 0.0 +nan.0 5)", "(not-a-finite-number +nan.0)"),
    ("(set-follow-camera 0.0 -inf.0 0.0 5)", "(not-a-finite-number -inf.0)"),
]

# The other settings a message gives: refused when a number is not finite
# (or an icon extent is out of range), each with its red line.
REFUSED_SETTINGS = [
    ("(update-objects (5 +nan.0 0.0 10.0 0.0 1 #t))", "(not-a-finite-number +nan.0)"),
    ("(update-lights (1 10.0 +inf.0 0.5 1.0 1.0 1.0))", "(not-a-finite-number +inf.0)"),
    ("(update-lights (1 10.0 5.0 0.5 +nan.0 1.0 1.0))", "(not-a-finite-number +nan.0)"),
    ("(world-size +inf.0 10.0 30.0)", "(not-a-finite-number +inf.0)"),
    ("(set-field-of-view-angle +nan.0)", "(not-a-finite-number +nan.0)"),
    ("(set-near-plane-distance -inf.0)", "(not-a-finite-number -inf.0)"),
    ("(set-far-plane-distance +inf.0)", "(not-a-finite-number +inf.0)"),
    ("(set-fog-density +nan.0)", "(not-a-finite-number +nan.0)"),
    ("(set-fog-start-distance 1.0e39)", "(not-a-finite-number 1.0e39)"),
    ("(set-fog-end-distance +inf.0)", "(not-a-finite-number +inf.0)"),
    ("(background-color +nan.0 0.0 0.0)", "(not-a-finite-number +nan.0)"),
    ("(display-in-console \"x\" +nan.0 0.0 0.0)", "(not-a-finite-number +nan.0)"),
    ("(set-icons-size 0 2000000000 100)", "(out-of-range 2000000000)"),
    ("(set-icons-size 0 100 -5)", "(out-of-range -5)"),
    ("(set-icons-padding 0 2000000000)", "(out-of-range 2000000000)"),
    ("(light-icon \"a\" 0 +inf.0 0.0 0.0)", "(not-a-finite-number +inf.0)"),
]


def refusal(message, error):
    return "ERROR: Error in the command from server %s: %s" % (message, error)


class CameraNumbersTest(unittest.TestCase):
    def test_no_camera_message_keeps_a_later_sane_one_from_restoring_the_view(self):
        with Scene() as scene:
            self.assertGreater(scene.red_pixels(), 500)
            for message, error in CAMERA_MESSAGES:
                with self.subTest(message):
                    scene.host.send(message)
                    scene.sync()
                    scene.host.send(CAMERA)
                    scene.sync()
                    self.assertGreater(scene.red_pixels(), 500, "the box is in view again")
                    if error is not None:
                        self.assertIn(refusal(message, error), scene.viewer.stderr())
            self.assertTrue(scene.viewer.program.running())

    def test_a_followed_object_placed_at_no_number_does_not_poison_the_camera(self):
        with Scene() as scene:
            scene.host.send("(set-follow-camera 0.0 -2.0 8.0 5)")
            message = "(update-objects (5 +nan.0 0.0 10.0 0.0 1 #t))"
            scene.host.send(message)
            scene.sync()
            scene.host.send(CAMERA)
            scene.sync()
            self.assertIn(refusal(message, "(not-a-finite-number +nan.0)"), scene.viewer.stderr())
            self.assertGreater(scene.red_pixels(), 500)

    def test_other_settings_refuse_numbers_that_are_not_finite(self):
        with Scene() as scene:
            for message, error in REFUSED_SETTINGS:
                with self.subTest(message):
                    scene.host.send(message)
                    scene.sync()
                    self.assertIn(refusal(message, error), scene.viewer.stderr())
            self.assertGreater(scene.red_pixels(), 500, "nothing of the scene changed")


# Names that Guile writes in #{...}# and that do not read back as plain text.
HOSTILE_NAMES = ["(odd", "#<", ""]
COMMAND_TYPES = ["nullary", "string", "slow-toggle", "fast-toggle"]


def written_symbol(name):
    return "#{" + name + "}#"


class CommandNamesTest(unittest.TestCase):
    def shows_lines(self, scene, lines):
        scene.wait_until(lambda screen: texts(screen)[-len(lines):] == lines, "the lines %r" % lines)

    def press_bound_key(self, scene, kind):
        """Presses F2, bound to the role's one command, as that command's type
        asks; the text typed for a string command is "hi"."""
        if kind == "string":
            scene.viewer.key("F2")
            scene.wait_until(lambda screen: input_line(screen) == "Odd>", "the string command's prompt")
            scene.viewer.key("h", "i", "Return")
        else:
            scene.viewer.key("F2")

    def test_every_command_type_sends_back_the_symbol_the_host_named(self):
        sent = {"nullary": [], "string": ["hi"], "slow-toggle": [True], "fast-toggle": [True]}
        with InterfaceScene() as scene:
            for i, name in enumerate(HOSTILE_NAMES):
                for kind in COMMAND_TYPES:
                    with self.subTest(name=name, type=kind):
                        role = "r%d-%s" % (i, kind)
                        scene.host.send('(your-role-is "%s" ((%s "Odd" %s)))' % (role, written_symbol(name), kind))
                        scene.host.wait_for("(command start)")
                        self.shows_lines(scene, ["Plase hit the key that you want to bind to the command Odd.",
                                                 "(the command is currently bound to no key)"])
                        scene.viewer.key("F2")
                        self.shows_lines(scene, ["Finished rebinding commands"])
                        self.press_bound_key(scene, kind)
                        expected = ["command", name] + sent[kind]
                        self.assertEqual(scene.host.wait_for(lambda m: m == expected), expected)
            self.assertTrue(scene.viewer.program.running())
            self.assertNotIn("FATAL", scene.viewer.stderr())


class UnreadableListingHost(FakeWorldHost):
    """Its file server's listing breaks off inside its first entry."""

    def _serve_file_connection(self, connection):
        connection.sendall(frame('(("box.ar" 1'))
        connection.close()


class StartTest(unittest.TestCase):
    def test_an_unreadable_file_listing_at_start_is_named_as_such(self):
        with UnreadableListingHost():
            result = programs.run("viewer", ["localhost"])
        self.assertEqual(result.status, 1)
        self.assertIn(b"FATAL: the world host localhost: the file server sent a file listing that cannot be read: ",
                      result.stderr)


def big_red_box_archive():
    """The scene's red box with a 512 x 512 skin: a megabyte of texture that
    each load of the model holds."""
    with tempfile.TemporaryDirectory(prefix="orvane-big-box-") as work:
        path = os.path.join(work, "big.ar")
        members = archives.box_model_members(colour=RED)
        members["box.png"] = png.solid_png(512, 512, RED)
        archives.make_archive(path, members)
        with open(path, "rb") as f:
            return f.read()


class ReplacedTypesTest(unittest.TestCase):
    REPLACEMENTS = 100

    def replace_the_box_type(self, scene, times):
        for _ in range(times):
            scene.host.send('(create-types (3 box "big.ar" 1.0))')
        scene.sync()

    def test_a_type_replaced_again_and_again_releases_the_old_one_and_its_objects_keep_drawing(self):
        with Scene(files={"big.ar": big_red_box_archive()}) as scene:
            pid = scene.viewer.program.pid
            # The first replacement settles what the program keeps anyway.
            self.replace_the_box_type(scene, 5)
            before = programs.resident_kilobytes(pid)
            self.replace_the_box_type(scene, self.REPLACEMENTS)
            grown = programs.resident_kilobytes(pid) - before
            self.assertGreater(scene.red_pixels(), 500, "the object of the replaced type still draws")
            scene.host.send("(begin (create-objects (6 3)) (update-objects (6 8.0 0.0 10.0 0.0 1 #t)))")
            scene.sync()
            self.assertGreater(scene.red_pixels(), 700, "a new object of the type draws beside it")
            # Kept, each replacement would hold a megabyte more.
            self.assertLess(grown, 30 * 1024, "%d replacements kept %d KB" % (self.REPLACEMENTS, grown))


if __name__ == "__main__":
    unittest.main()
