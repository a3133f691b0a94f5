"""The example world that the build packs and installs: it loads from its
archive and plays along the main road (roles and their commands of every
type, moving and colliding objects, agenda events, lights)."""

import os
import shutil
import unittest

import programs
import worlds
from hosting import WorldHost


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

            # Balls roll, the beacon turns; the beacon blinks every second.
            messages = pilot.collect(2.5)
            updates = [m for m in messages if m[0] == "update-objects" or m[0] == "begin"]
            self.assertGreater(len(updates), 60)
            visibility = set()
            for m in messages:
                parts = m[1:] if m[0] == "begin" else [m]
                for part in parts:
                    if isinstance(part, list) and part and part[0] == "update-objects":
                        visibility.update(item[6] for item in part[1:] if item[0] == 8)
            self.assertEqual(visibility, {True, False})
        self.assertNotIn("Error while executing", host.stderr())


if __name__ == "__main__":
    unittest.main()
