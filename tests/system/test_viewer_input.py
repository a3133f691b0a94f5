"""The viewer's input: camera keys, keys bound to role commands, and the
picking and placing messages of clicks, bands and right clicks."""
# needs: display

import time
import unittest

from scene import Scene, red

FLOOR_TEXTURES = ("wall.png", "wall.png", "wall.png", "wall.png", "wall.png", "floor.png")
# Looking down at the floor from above its middle.
LOOKING_DOWN = "(set-fixed-camera 10.0 9.5 0.5 1.5707964 -0.6)"


def red_bounds(screen, box=(0, 60, 1024, 620)):
    points = [(x, y) for y in range(box[1], box[3], 2) for x in range(box[0], box[2], 2) if red(screen.pixel(x, y))]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def is_command(name):
    return lambda m: isinstance(m, list) and len(m) > 1 and m[0] == "command" and m[1] == name


class PickingTest(unittest.TestCase):
    def scene(self, objects=((5, 3, 10, 0, 16),)):
        scene = Scene(objects=objects, textures=FLOOR_TEXTURES).__enter__()
        self.addCleanup(scene.__exit__, None, None, None)
        scene.host.send("(picking #t)")
        scene.host.send("(placing-resolution 1.0)")
        scene.host.send(LOOKING_DOWN)
        scene.sync()
        return scene

    def test_a_click_on_the_world_box_names_the_placing_square(self):
        scene = self.scene()
        scene.viewer.click(150, 580)
        message = scene.host.wait_for(is_command("single-click-pick"))
        self.assertEqual(message[2:4], [0, 2], "the world box, its floor")
        x, y, z = message[4:7]
        self.assertEqual(y, 0.0)
        self.assertTrue(0 <= x <= 20 and 0 <= z <= 30 and x == int(x) and z == int(z), message)
        scene.viewer.click(150, 580, button=3)
        placed = scene.host.wait_for(is_command("place"))
        self.assertEqual(placed[2:], message[2:], "the same square")

    def test_a_click_on_an_object_names_it_and_its_position(self):
        scene = self.scene()
        x1, y1, x2, y2 = red_bounds(scene.display.screen())
        scene.viewer.click((x1 + x2) // 2, (y1 + y2) // 2)
        self.assertEqual(scene.host.wait_for(is_command("single-click-pick")),
                         ["command", "single-click-pick", 5, 57, 10.0, 0.0, 16.0])

    def test_bands_select_the_objects_wholly_inside(self):
        scene = self.scene(objects=((9, 3, 13, 0, 16), (5, 3, 7, 0, 16)))
        x1, y1, x2, y2 = red_bounds(scene.display.screen())
        scene.viewer.drag(x1 - 30, y1 - 30, x2 + 30, y2 + 30)
        self.assertEqual(scene.host.wait_for(is_command("select-pick")), ["command", "select-pick", 5, 9])
        scene.viewer.drag(20, 400, 120, 500)
        self.assertEqual(scene.host.wait_for(is_command("unselect-everything")), ["command", "unselect-everything"])

    def test_without_picking_clicks_send_nothing(self):
        scene = self.scene()
        scene.host.send("(picking #f)")
        scene.sync()
        scene.viewer.click(150, 580)
        scene.viewer.click(150, 580, button=3)
        scene.viewer.drag(20, 400, 120, 500)
        self.assertEqual([m for m in scene.host.nothing_more(1.5) if m[:1] == ["command"]], [])


class KeysTest(unittest.TestCase):
    def test_walking_keys_move_the_eye_and_do_nothing_while_following(self):
        with Scene() as scene:
            before = scene.red_pixels()
            scene.viewer.key_down("s")
            scene.display.wait_for_screen(lambda screen: scene.red_pixels() > before * 1.2, what="the box nearer")
            scene.viewer.key_up("s")
            scene.sync()
            self.assertGreater(scene.red_pixels(), before * 1.2, "walked towards the box")
            scene.host.send("(set-follow-camera 0.0 -2.0 6.0 5)")
            scene.sync()
            following = scene.display.screen().pixels
            scene.viewer.key_down("s")
            time.sleep(0.4)
            scene.viewer.key_up("s")
            scene.sync()
            self.assertTrue(scene.display.screen().pixels == following)
            self.assertTrue(scene.viewer.program.running())

    def test_the_orientation_quadrant_is_reported_when_it_changes(self):
        with Scene() as scene:
            scene.host.send("(set-fixed-camera 10.0 2.0 2.0 0.3 0.0)")
            self.assertEqual(scene.host.wait_for(is_command("interactive-camera-orientation-quadrant")),
                             ["command", "interactive-camera-orientation-quadrant", 1])
            scene.host.send("(set-fixed-camera 10.0 2.0 2.0 0.5 0.0)")
            scene.host.send("(set-fixed-camera 10.0 2.0 2.0 2.0 0.0)")
            self.assertEqual(scene.host.wait_for(is_command("interactive-camera-orientation-quadrant")),
                             ["command", "interactive-camera-orientation-quadrant", 2])

    def test_keys_bound_to_role_commands_send_them(self):
        with Scene() as scene:
            scene.host.send('(your-role-is "player" ((jump "Jump" nullary) (fire "Fire" fast-toggle) '
                            '(run "Run" slow-toggle)))')
            self.assertEqual(scene.host.wait_for("command"), ["command", "start"])
            scene.sync()
            scene.viewer.key("j", "f", "r")  # the rebinding asks for each command in turn
            scene.sync()
            scene.viewer.key("j")
            self.assertEqual(scene.host.wait_for(is_command("jump")), ["command", "jump"])
            scene.viewer.key_down("f")
            self.assertEqual(scene.host.wait_for(is_command("fire")), ["command", "fire", True])
            scene.viewer.key_up("f")
            self.assertEqual(scene.host.wait_for(is_command("fire")), ["command", "fire", False])
            scene.viewer.key("r")
            self.assertEqual(scene.host.wait_for(is_command("run")), ["command", "run", True])
            scene.viewer.key("r")
            self.assertEqual(scene.host.wait_for(is_command("run")), ["command", "run", False])

    def test_keys_go_to_the_console_while_it_takes_input(self):
        with Scene() as scene:
            before = scene.display.screen().count(red, (0, 60, 1024, 620))
            scene.viewer.key("apostrophe", "s", "s", "Return")
            self.assertEqual(scene.host.wait_for("chat"), ["chat", "ss"])
            scene.sync()
            self.assertAlmostEqual(scene.red_pixels(), before, delta=before * 0.05, msg="no walking")


if __name__ == "__main__":
    unittest.main()
