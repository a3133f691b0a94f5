"""A placing pass draws a bounded number of placing squares: a placing
resolution too fine for the world (or a world too large for the
resolution) is raised, with a red line, and a right click is answered at
once; one that fits is kept."""
# needs: display

import time
import unittest

from scene import Scene

FLOOR_TEXTURES = ("wall.png", "wall.png", "wall.png", "wall.png", "wall.png", "floor.png")
LOOKING_DOWN = "(set-fixed-camera 10.0 9.5 0.5 1.5707964 -0.6)"
RAISED = "ERROR: The placing resolution %s needs more than 250000 placing squares: raised to "


def is_place(message):
    return isinstance(message, list) and len(message) > 1 and message[0] == "command" and message[1] == "place"


class PlacingBoundsTest(unittest.TestCase):
    def test_right_clicks_stay_quick_whatever_the_resolution_and_the_world(self):
        cases = [
            ("a resolution below a float's precision", ["(placing-resolution 1e-7)"], "1e-07"),
            ("a thousandth of a unit", ["(placing-resolution 0.001)"], "0.001"),
            ("a world of 100000 by 10 by 100000", ["(world-size 100000.0 10.0 100000.0)"], "1"),
            ("a fine resolution that fits", ["(placing-resolution 0.1)"], None),
            ("the usual resolution", [], None),
        ]
        for what, messages, refused in cases:
            with self.subTest(what), Scene(textures=FLOOR_TEXTURES) as scene:
                scene.host.send("(picking #t)")
                scene.host.send("(placing-resolution 1.0)")
                for message in messages:
                    scene.host.send(message)
                scene.host.send(LOOKING_DOWN)
                scene.sync()
                for click in range(2):
                    started = time.monotonic()
                    # Elsewhere each time: a move to where the mouse is never ends.
                    scene.viewer.click(150 + 40 * click, 580, button=3)
                    scene.host.wait_for(is_place, timeout=30)
                    scene.sync("after-click-%d" % click)
                    self.assertLess(time.monotonic() - started, 10, what)
                errors = scene.viewer.stderr()
                if refused is None:
                    self.assertNotIn("placing squares: raised", errors)
                else:
                    self.assertEqual(errors.count(RAISED % refused), 1, errors[-2000:])
                    self.assertEqual(errors.count("placing squares: raised"), 1, "raised once, then kept")


if __name__ == "__main__":
    unittest.main()
