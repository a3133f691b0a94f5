"""The real world host on a generated world and the real viewer: the files
come down, the single role is taken, the world's object is drawn where the
world host puts it, and a key bound to a role command reaches the world."""
# needs: display

import os
import tempfile
import time
import unittest

import archives
import png
import worlds
from hosting import WorldHost
from scene import red
from viewing import Display, Viewer

START = "(lambda (role) (send-to-current-client '(set-fixed-camera 10.0 2.0 2.0 1.5707964 0.0)))"
PUSH = "(lambda (role) (with-output-to-file \"pushed\" (lambda () (display \"yes\"))))"


class EndToEndTest(unittest.TestCase):
    def test_a_world_seen_and_played(self):
        with tempfile.TemporaryDirectory(prefix="orvane-world-") as directory:
            box = os.path.join(directory, "box-source.ar")
            archives.box_model_archive(box, colour=(255, 0, 0, 255))
            with open(box, "rb") as f:
                box_bytes = f.read()
            os.remove(box)
            world = os.path.join(directory, "world")
            worlds.write_world(
                world, name="e2e", size=(20, 10, 30),
                textures={"bottom": "floor.png", "top": "", "forward": "", "back": "", "left": "", "right": ""},
                types=[worlds.Type("redbox", size=(2, 4, 2))],
                roles=[worlds.Role("player", commands=[worlds.Command("start", code=START),
                                                       worlds.Command("push", code=PUSH, pretty_name="Push")])],
                objects=[("light", 10, 5, 1), ("redbox", 10, 0, 10)],
                files={"redbox.ar": box_bytes, "floor.png": png.solid_png(4, 4, (0, 0, 255, 255))})
            with Display() as display, WorldHost(world) as host, Viewer(display) as viewer:
                viewer.wait_for_line("Downloading the file redbox.ar... done")
                viewer.wait_for_line("Downloading the file floor.png... done")
                viewer.wait_for_line("Loading the model redbox.ar... done")
                screen = display.wait_for_screen(lambda s: s.count(red, (0, 60, 1024, 620)) > 500, what="the box")
                xs = [x for y in range(60, 620, 4) for x in range(0, 1024, 4) if red(screen.pixel(x, y))]
                self.assertAlmostEqual(sum(xs) / len(xs), 512, delta=40, msg="straight ahead of the camera")
                viewer.key("k")  # binds push, which the rebinding asks for
                time.sleep(0.5)
                viewer.key("k")
                deadline = time.monotonic() + 20
                while not os.path.exists(os.path.join(world, "pushed")) and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertTrue(os.path.exists(os.path.join(world, "pushed")), viewer.stderr() + host.stderr())


if __name__ == "__main__":
    unittest.main()
