"""The example world that the build packs and installs: it loads from its
archive and plays along the main road (roles and their commands of every
type, moving and colliding objects, agenda events, lights), its balls turn
back before the walls, and the viewer shows it in its colours."""
# needs: display

import os
import shutil
import time
import unittest

import programs
import worlds
from hosting import WorldHost
from viewing import Display, Viewer

STAND_STATE, RUN_STATE = 1, 2
BALLS, BEACON = (6, 7), 8
WORLD_WIDTH = WORLD_DEPTH = 40
BALL_HALF_SIZE = 0.5


def sample_archive():
    return os.path.join(programs.binary_dir(), "worlds", "sample-world.ar")


class SampleWorldTest(unittest.TestCase):
    def setUp(self):
        self.directory = programs.temporary_directory()
        self.archive = os.path.join(self.directory.__enter__(), "sample-world.ar")
        shutil.copy(sample_archive(), self.archive)

    def tearDown(self):
        self.directory.__exit__(None, None, None)

    def test_archive_holds_the_world(self):
        names = worlds.members(self.archive)
        for name in ["data.xml", "sample.scm", "ball.ar", "crate.ar", "beacon.ar",
                     "tick.wav", "beep.wav", "alarm.wav", "ground.png", "sky-top.png"]:
            self.assertIn(name, names)
        with open(sample_archive(), "rb") as f:
            self.assertEqual(f.read(8), b"!<arch>\n")

    def test_playing_both_roles(self):
        with WorldHost(self.archive) as host, host.viewer() as pilot, host.viewer() as watcher:
            welcome = pilot.welcome()
            self.assertEqual(welcome[3], ["roles", ["Pilot", ["my-role-is", "pilot"]],
                                          ["Watcher", ["my-role-is", "watcher"]]])
            listed = [item[0] for item in welcome[0][1]]
            for name in ["tick.wav", "beep.wav", "alarm.wav", "sky-back.png", "ball.ar", "stuff.scm"]:
                self.assertIn(name, listed)
            self.assertNotIn("data.xml", listed)
            full_state = welcome[7]
            self.assertEqual(full_state[1][0], "create-lights")
            watcher.welcome()

            pilot.send("(my-role-is pilot)")
            commands = pilot.wait_for("your-role-is")[2]
            self.assertEqual([c[2] for c in commands],
                             ["nullary", "nullary", "string", "slow-toggle", "fast-toggle"])
            pilot.send("(command start)")
            self.assertEqual(pilot.wait_for("display-in-console")[1],
                             "Welcome to the sample world. Choose a role to play.")
            self.assertTrue(pilot.wait_for("display-in-console")[1].startswith("You drive ball "))
            watcher.send("(my-role-is watcher)")
            self.assertEqual([c[0] for c in watcher.wait_for("your-role-is")[2]],
                             ["interactive-camera-orientation-quadrant", "census", "drop-crate", "note",
                              "floodlight"])
            watcher.send("(command start)")
            self.assertEqual(watcher.wait_for(lambda m: m[0] == "display-in-console" and "watch" in m[1])[1],
                             "You watch the sample world.")

            for text in ["(command boost)", "(command thrust #t)", "(command spin #t)", "(command spin #f)"]:
                pilot.send(text)
            pilot.send('(command say "hello")')
            self.assertEqual(watcher.wait_for(lambda m: m[0] == "display-in-console" and "says" in m[1])[1],
                             "<Player #1> says: hello")
            watcher.send("(command census)")
            census = watcher.wait_for(lambda m: m[0] == "display-in-console" and "alive" in m[1])
            self.assertEqual(census[1], "9 objects are alive")
            watcher.send("(command drop-crate)")
            created = watcher.wait_for(lambda m: m[0] == "begin" and any(
                isinstance(p, list) and p[0] == "create-objects" for p in m[1:]))
            self.assertIn(["create-objects", [9, 3]], created[1:])
            watcher.send("(command floodlight #t)")
            watcher.wait_for(lambda m: m[0] == "update-lights" or (
                m[0] == "begin" and any(isinstance(p, list) and p[0] == "update-lights" for p in m[1:])))

            # Balls roll, the beacon turns; the beacon blinks every second,
            # glowing and dim by turns, and stays in sight.
            messages = pilot.collect(2.5)
            updates = [m for m in messages if m[0] == "update-objects" or m[0] == "begin"]
            self.assertGreater(len(updates), 60)
            beacon = object_updates(messages, BEACON)
            self.assertEqual({item[5] for item in beacon}, {STAND_STATE, RUN_STATE})
            self.assertEqual({item[6] for item in beacon}, {True})
        self.assertNotIn("Error while executing", host.stderr())

    def test_the_balls_turn_back_before_the_walls(self):
        with WorldHost(self.archive) as host, host.viewer() as pilot:
            pilot.welcome()
            pilot.send("(my-role-is pilot)")
            pilot.wait_for("your-role-is")
            pilot.send("(command start)")
            pilot.wait_for(lambda m: m[0] == "display-in-console" and m[1].startswith("You drive ball "))
            # Fast enough to cross the world within a second or two.
            for _ in range(5):
                pilot.send("(command boost)")
            pilot.send("(command thrust #t)")
            messages = pilot.collect(6)
        self.assertNotIn("Error while executing", host.stderr())
        for ball in BALLS:
            with self.subTest(ball=ball):
                positions = [(item[1], item[3]) for item in object_updates(messages, ball)]
                self.assertGreater(len(positions), 100)
                for x, z in positions:
                    self.assertTrue(BALL_HALF_SIZE < x < WORLD_WIDTH - BALL_HALF_SIZE, (x, z))
                    self.assertTrue(BALL_HALF_SIZE < z < WORLD_DEPTH - BALL_HALF_SIZE, (x, z))
        driven = [(item[1], item[3]) for ball in BALLS for item in object_updates(messages, ball)]
        self.assertTrue(any(x > WORLD_WIDTH - 3 or z > WORLD_DEPTH - 3 or x < 3 or z < 3 for x, z in driven),
                        "a ball came near a wall")

    def test_the_viewer_shows_the_world_in_its_colours(self):
        with Display() as display, WorldHost(self.archive), Viewer(display) as viewer:
            viewer.wait_for_line("Loading the model beacon.ar... done")
            viewer.wait_for_line("The default font is")
            floor = (0, 190, 1024, 630)  # above the console

            def in_its_colours(screen):
                return (screen.count(wood_brown, floor) > 400 and screen.count(ball_blue, floor) > 20
                        and screen.count(beacon_yellow, floor) > 200)
            # The role offered last is the watcher, who sees the whole world;
            # its button slides in, so the click is repeated until it lands.
            deadline = time.monotonic() + 60
            while True:
                viewer.click(900, 41)
                try:
                    display.wait_for_screen(in_its_colours, timeout=3,
                                            what="brown crates, a blue ball and the yellow beacon")
                    break
                except AssertionError:
                    if time.monotonic() > deadline:
                        raise
            # The beacon blinks once a second: in sight glowing, and in sight dim.
            for look, test in [("glowing", glowing_beacon_yellow), ("dim", dim_beacon_yellow)]:
                display.wait_for_screen(lambda screen: screen.count(test, floor) > 200, timeout=10,
                                        what="the beacon " + look)


def object_updates(messages, object_id):
    """The (id x y z orientation state visible) items of one object in the
    update messages among `messages`."""
    found = []
    for m in messages:
        parts = m[1:] if m[0] == "begin" else [m]
        for part in parts:
            if isinstance(part, list) and part and part[0] == "update-objects":
                found.extend(item for item in part[1:] if item[0] == object_id)
    return found


def wood_brown(c):
    r, g, b = c
    return r > 60 and 0.5 * r < g < 0.8 * r and b < 0.45 * r


def ball_blue(c):
    r, g, b = c
    return b > 120 and r < 0.4 * b and g < 0.7 * b


def beacon_yellow(c):
    r, g, b = c
    return r > 120 and g > 0.8 * r and b < 0.3 * r


# Its glow brings the red to the full; lit alone it stays well below.
def glowing_beacon_yellow(c):
    return beacon_yellow(c) and c[0] > 220


def dim_beacon_yellow(c):
    return beacon_yellow(c) and c[0] <= 220


if __name__ == "__main__":
    unittest.main()
