"""What a new viewer receives, in order, and how it chooses its role."""

import time
import unittest

import programs
import worlds
from hosting import WorldHost

BOX = worlds.Type("box", size=(1, 2, 1))
BALL = worlds.Type("ball", size=(2, 2, 2), scale=0.5)
GREETING = "(lambda (w) (answer (list 'display-in-console \"hello\" 0 1 0)))"


def start_world(directory, **settings):
    settings.setdefault("types", [BOX, BALL])
    worlds.write_world(directory, **settings)
    return WorldHost(directory)


class WelcomeSequenceTest(unittest.TestCase):
    def test_several_roles(self):
        roles = [worlds.plain_role("r1"), worlds.plain_role("r2"), worlds.plain_role("r3")]
        with programs.temporary_directory() as d, \
                start_world(d, roles=roles, objects=[("box", 5, 0, 5), ("light", 1, 2, 3)],
                            world_slots={"connect": GREETING}) as host, \
                host.viewer() as viewer:
            welcome = viewer.welcome()
            keywords = [m[0] for m in welcome[:7]]
            self.assertEqual(keywords, ["you-need-the-files", "your-connection-id-is", "create-types",
                                        "roles", "game-name", "world-size", "world-box-textures"])
            listed = sorted(item[0] for item in welcome[0][1])
            self.assertEqual(listed, ["ball.ar", "box.ar"])
            for name, size, mtime in welcome[0][1]:
                self.assertIsInstance(size, int)
                self.assertIsInstance(mtime, int)
            self.assertRegex(welcome[1][1], r"^1-[0-9]{30}$")
            self.assertEqual(welcome[2], ["create-types", [4, "ball", "ball.ar", 0.5], [3, "box", "box.ar", 1.0],
                                          [2, "camera", "", 1.0], [1, "light", "", 1.0], [0, "world", "", 0.0]])
            self.assertEqual(welcome[3], ["roles", ["R1", ["my-role-is", "r1"]], ["R2", ["my-role-is", "r2"]],
                                          ["R3", ["my-role-is", "r3"]]])
            self.assertEqual(welcome[4], ["game-name", "test-world", "Test world"])
            self.assertEqual(welcome[5], ["world-size", 40.0, 20.0, 40.0])
            self.assertEqual(welcome[6], ["world-box-textures", "back.png", "forward.png", "left.png",
                                          "right.png", "top.png", "bottom.png"])
            # Full state: the light 1 and the box 2, then the world greets.
            self.assertEqual(welcome[7], ["begin", ["create-lights", [2, 1]], ["create-objects", [1, 3]],
                                          ["update-lights", [2, 1.0, 2.0, 3.0, 1, 1, 1]],
                                          ["update-objects", [1, 5.0, 0.0, 5.0, 0.0, 1, True]]])
            self.assertEqual(viewer.receive(), ["display-in-console", "hello", 0, 1, 0])

    def test_one_role_is_chosen_by_echo(self):
        with programs.temporary_directory() as d, \
                start_world(d, roles=[worlds.plain_role("solo")]) as host, host.viewer() as viewer:
            welcome = viewer.welcome()
            self.assertEqual(welcome[3], ["echo", "my-role-is", "solo"])
            self.assertEqual(welcome[7], ["begin"])

    def test_no_role_offers_an_empty_list(self):
        with programs.temporary_directory() as d, start_world(d) as host, host.viewer() as viewer:
            self.assertEqual(viewer.welcome()[3], ["roles"])

    def test_connection_ids_and_names(self):
        roles = [worlds.plain_role("solo")]
        runs = []
        for run in range(2):
            with programs.temporary_directory() as d, start_world(d, roles=roles) as host:
                with host.viewer() as first, host.viewer() as second:
                    ids = [first.welcome()[1][1], second.welcome()[1][1]]
                    first.send('(chat "hi")')
                    for viewer in (first, second):
                        self.assertEqual(viewer.wait_for("display-in-console"),
                                         ["display-in-console", "<Player #1>: hi", 1.0, 1.0, 0.0])
                    second.send('(chat "ho")')
                    for viewer in (first, second):
                        self.assertEqual(viewer.wait_for("display-in-console")[1], "<Player #2>: ho")
                runs.append(ids)
        self.assertTrue(runs[0][0].startswith("1-") and runs[0][1].startswith("2-"))
        # Seeded with 0 in every run: the digits repeat.
        self.assertEqual(runs[0], runs[1])
        self.assertNotEqual(runs[0][0][2:], runs[0][1][2:])

    def test_listing_is_made_for_each_connection(self):
        with programs.temporary_directory() as d, \
                start_world(d, roles=[worlds.plain_role()], files={"notes.txt": "x"}) as host:
            with host.viewer() as first:
                self.assertIn("notes.txt", [i[0] for i in first.welcome()[0][1]])
            with open(d + "/later.txt", "w") as f:
                f.write("new")
            with host.viewer() as second:
                names = [i[0] for i in second.welcome()[0][1]]
                self.assertIn("later.txt", names)
                self.assertNotIn("data.xml", names)


class RoleFlowTest(unittest.TestCase):
    COMMANDS = [
        worlds.Command("start", code="(lambda (r) (send-to-client r '(started)))"),
        worlds.Command("jump", "nullary", "(lambda (r) (send-to-client r '(jumped)))", pretty_name="Jump"),
        worlds.Command("run", "slow-toggle", "(lambda (r on) (send-to-client r (list 'running on)))"),
        worlds.Command("dash", "fast-toggle", "(lambda (r on) (send-to-client r (list 'dashing on)))",
                       pretty_name="Dash"),
        worlds.Command("say", "string", "(lambda (r text) (send-to-client r (list 'said text (role->name r))))"),
        worlds.Command("fail", "nullary", "(lambda (r) (car 5))"),
        worlds.Command("where", "nullary", "(lambda (r) (send-to-client r (list 'target target)))"),
        worlds.Command("disconnect"),
    ]

    def world(self, d, **settings):
        roles = [worlds.Role("hero", commands=self.COMMANDS, properties={"target": "'(1 2)"}),
                 worlds.plain_role("extra")]
        return start_world(d, roles=roles, **settings)

    def test_role_flow(self):
        with programs.temporary_directory() as d, self.world(d) as host, host.viewer() as viewer:
            viewer.welcome()
            viewer.send("(command jump)")
            self.assertEqual(viewer.wait_for("display-in-console")[1:], ["You should first choose a role.", 1, 0, 0])
            viewer.send("(my-role-is nobody)")
            self.assertEqual(viewer.wait_for("display-in-console")[1], "The role nobody is not known.")
            viewer.send("(my-role-is hero)")
            self.assertEqual(viewer.receive(), ["your-role-is", "hero", [
                ["jump", "Jump", "nullary"], ["run", "run", "slow-toggle"], ["dash", "Dash", "fast-toggle"],
                ["say", "say", "string"], ["fail", "fail", "nullary"],
                ["where", "where", "nullary"]]])
            viewer.send("(my-role-is extra)")
            self.assertEqual(viewer.wait_for("display-in-console")[1], "You cannot change role")
            # Before start, commands are dropped without a reply.
            viewer.send("(command jump)")
            viewer.send("(echo marker)")
            self.assertEqual(viewer.receive(), ["marker"])
            viewer.send("(command start)")
            self.assertEqual(viewer.receive(), ["started"])
            for message, reply in [("(command jump)", ["jumped"]),
                                   ("(command run #t)", ["running", True]),
                                   ("(command dash #f)", ["dashing", False]),
                                   ('(command say "hi there")', ["said", "hi there", "<Player #1>"])]:
                with self.subTest(message):
                    viewer.send(message)
                    self.assertEqual(viewer.receive(), reply)
            viewer.send('(command fly "high")')
            self.assertEqual(viewer.receive(), ["display-in-console",
                                                'The command (fly "high") is unknown for your role', 1, 0, 0])
            viewer.send("(command fail)")
            text = viewer.wait_for("display-in-console")[1]
            self.assertTrue(text.startswith("Error while executing the command (command fail): "), text)
            viewer.send("(command 42)")
            text = viewer.wait_for("display-in-console")[1]
            self.assertTrue(text.startswith("Error while executing the command (command 42): "), text)
            viewer.send("(echo logged)")
            viewer.wait_for("logged")
            # The log: each command that runs on one line, ended by "done"
            # when it succeeds; a command that never ran leaves no line.
            lines = host.stderr_lines()
            for line in ["Sending the command (start) to the role instance...done",
                         "Sending the command (jump) to the role instance...done",
                         'Sending the command (say "hi there") to the role instance...done',
                         "Sending the command (fail) to the role instance..."]:
                with self.subTest(line=line):
                    self.assertIn(line, lines)
            self.assertEqual(len([line for line in lines if line.startswith("Sending the command (jump)")]), 1)
            self.assertNotIn("", lines)

    def test_role_property_target_reaches_the_scheme_variable(self):
        with programs.temporary_directory() as d, self.world(d) as host, host.viewer() as viewer:
            viewer.welcome()
            viewer.send("(my-role-is hero)")
            viewer.wait_for("your-role-is")
            viewer.send("(command start)")
            viewer.wait_for("started")
            # Defined when the connection is polled, so from the next cycle on.
            time.sleep(0.2)
            viewer.send("(command where)")
            self.assertEqual(viewer.receive(), ["target", [1, 2]])


if __name__ == "__main__":
    unittest.main()
