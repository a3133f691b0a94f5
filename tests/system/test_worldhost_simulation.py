"""The cycle as viewers see it: update messages of moving and colliding
objects, agenda events, and lost connections with their disconnect command."""

import time
import unittest

import programs
import worlds
from hosting import WorldHost

MOVER = worlds.Type("mover", size=(1, 1, 1), slots={
    "collide": "(lambda (o other velocity) (broadcast (list 'collided (object->id o) (object->id other))))",
    "ring": "(lambda (o) (broadcast (list 'rang (object->id o))))",
})
WALL = worlds.Type("wall", size=(1, 4, 4))
MOVING_WORLD = dict(
    types=[MOVER, WALL],
    roles=[worlds.plain_role()],
    objects=[("mover", 5, 0, 10), ("wall", 10, 0, 10)],
    utility_script=("(set-object-velocity! (id->object 1) 4 0 0)\n"
                    "(react-to-delayed-periodic-event (id->object 1) 0.2 0.2 '(ring))\n"))


def parts(message):
    return message[1:] if message[0] == "begin" else [message]


class WorldBoxTest(unittest.TestCase):
    def test_objects_pressing_against_the_walls_stay_inside(self):
        # 41 x 39: the grid of zones (44 x 40) reaches past two walls.
        width, depth = 41, 39
        pusher = worlds.Type("pusher", size=(1, 1, 1), slots={
            "collide": "(lambda (o other velocity) (broadcast (list 'pressed (object->id o) (object->id other))))"})
        movers = {1: ((3, 0, 20), (-20, 0, 0)), 2: ((38, 0, 20), (20, 0, 0)),
                  3: ((20, 0, 3), (0, 0, -20)), 4: ((20, 0, 36), (0, 0, 20))}
        script = "".join("(set-object-velocity! (id->object %d) %d %d %d)\n" % (i, *v)
                         for i, (_, v) in movers.items())
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[pusher], roles=[worlds.plain_role()], size=(width, 20, depth),
                               objects=[("pusher", *p) for p, _ in movers.values()], utility_script=script)
            with WorldHost(d) as host, host.viewer() as viewer:
                viewer.welcome()
                positions = {i: [] for i in movers}
                presses = {i: 0 for i in movers}
                deadline = time.monotonic() + 30
                while min(presses.values()) < 10 and time.monotonic() < deadline:
                    for part in parts(viewer.receive()):
                        if part[0] == "update-objects":
                            for update in part[1:]:
                                if update[0] in positions:
                                    positions[update[0]].append(tuple(update[1:4]))
                        elif part[0] == "pressed" and part[2] == 0:
                            presses[part[1]] += 1
        self.assertGreaterEqual(min(presses.values()), 10, presses)
        for i, seen in positions.items():
            outside = [p for p in seen if not (0 <= p[0] < width and 0 <= p[2] < depth)]
            self.assertEqual(outside, [], "object %d" % i)
        # Each stopped within one step (20 units / 45 s) of its wall.
        self.assertLess(positions[1][-1][0], 0.5)
        self.assertGreater(positions[2][-1][0], width - 0.5)
        self.assertLess(positions[3][-1][2], 0.5)
        self.assertGreater(positions[4][-1][2], depth - 0.5)


class UpdateMessagesTest(unittest.TestCase):
    def test_moving_object_updates_and_collisions(self):
        with programs.temporary_directory() as d:
            worlds.write_world(d, **MOVING_WORLD)
            with WorldHost(d) as host, host.viewer() as viewer:
                viewer.welcome()
                messages = viewer.collect(2.0)
        updates = [m for m in messages if m[0] == "update-objects"]
        # About 45 a second while the object moves towards the wall.
        self.assertGreater(len(updates), 30)
        xs = [m[1][1] for m in updates if m[1][0] == 1]
        self.assertEqual(xs, sorted(xs))
        self.assertEqual(updates[0][1][2:], [0.0, 10.0, 0.0, 1, True])
        collisions = [m for m in messages if m[0] == "collided"]
        # Only the mover has a collide slot; the wall's event finds none.
        self.assertIn(["collided", 1, 2], collisions)
        self.assertNotIn(["collided", 2, 1], collisions)
        rings = [m for m in messages if m[0] == "rang"]
        self.assertGreaterEqual(len(rings), 6)

    def test_native_objects_that_scripts_drop_are_freed(self):
        # Every cycle the world makes and drops 3,000 stop watches: memory
        # stays flat only if the world host frees them as it goes.
        churn = worlds.Type("churner", size=(1, 1, 1), slots={
            "churn": "(lambda (o) (do ((i 0 (+ i 1))) ((= i 3000)) (make-stop-watch)))"})
        script = "(react-to-delayed-periodic-event (id->object 1) 0 0 '(churn))\n"
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[churn], roles=[worlds.plain_role()], objects=[("churner", 5, 0, 5)],
                               utility_script=script)
            with WorldHost(d) as host:
                time.sleep(1.5)
                before = programs.resident_kilobytes(host.world_host_pid())
                time.sleep(4)
                after = programs.resident_kilobytes(host.world_host_pid())
        self.assertLess(after - before, 40 * 1024, (before, after))

    def test_idle_world_sends_nothing(self):
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[WALL], roles=[worlds.plain_role()], objects=[("wall", 10, 0, 10)])
            with WorldHost(d) as host, host.viewer() as first:
                # The initial objects' creation goes out with the first
                # cycle's update; a viewer accepted later sees only its welcome.
                first.welcome()
                with host.viewer() as viewer:
                    viewer.welcome()
                    self.assertEqual(viewer.collect(1.0), [])

    def test_created_and_destroyed_objects(self):
        script = ("(define made (make-mover 3 0 3))\n"
                  "(react-to-delayed-periodic-event made 0.5 -1 (list 'execute (lambda (o) (destroy-object! o))))\n")
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[MOVER], roles=[worlds.plain_role()], utility_script=script)
            with WorldHost(d) as host, host.viewer() as viewer:
                welcome = viewer.welcome()
                self.assertEqual(welcome[7][1], ["create-objects", [1, 3]])
                self.assertEqual(viewer.wait_for("destroy-objects", timeout=5), ["destroy-objects", 1])


class LostConnectionTest(unittest.TestCase):
    ROLE = worlds.Role("player", commands=[
        worlds.Command("start"),
        worlds.Command("shout", "string", "(lambda (r text) (broadcast (list 'shout text)))"),
        worlds.Command("disconnect", code="(lambda (r) (broadcast (list 'gone (role->name r))))"),
    ])

    def test_disconnect_runs_once_and_others_keep_receiving(self):
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[WALL], roles=[self.ROLE])
            with WorldHost(d) as host:
                viewers = [host.viewer() for _ in range(4)]
                for number, viewer in enumerate(viewers):
                    viewer.welcome()
                    viewer.send("(my-role-is player)")
                    viewer.wait_for("your-role-is")
                    viewer.send("(command start)")
                    viewer.send('(my-name-is "v%d")' % number)
                time.sleep(0.3)
                # Two viewers go while a third one's message is broadcast.
                viewers[1].close()
                viewers[2].close()
                viewers[0].send('(command shout "hello")')
                for viewer in (viewers[0], viewers[3]):
                    seen = viewer.collect(1.0)
                    self.assertEqual([m for m in seen if m[0] == "shout"], [["shout", "hello"]])
                    self.assertEqual(sorted(m[1] for m in seen if m[0] == "gone"), ["v1", "v2"])
                errors = [line for line in host.stderr_lines() if line.startswith("Error in the connection with")]
                self.assertEqual(sorted(errors), ["Error in the connection with v1",
                                                  "Error in the connection with v2"])
                for viewer in viewers:
                    viewer.close()

    def test_disconnect_command_failing_warns_once(self):
        role = worlds.Role("player", commands=[worlds.Command("start"),
                                               worlds.Command("disconnect", code="(lambda (r) (car 1))")])
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[WALL], roles=[role, worlds.plain_role("other")])
            with WorldHost(d) as host:
                with host.viewer() as viewer:
                    viewer.welcome()
                    viewer.send("(my-role-is player)")
                    viewer.wait_for("your-role-is")
                time.sleep(0.5)
                warnings = [line for line in host.stderr_lines() if line.startswith("WARNING:")]
                self.assertEqual(warnings, ['WARNING: #<role "<Player #1>" of type player> could not execute '
                                            "the command (disconnect)"])

    def test_names_with_control_characters_keep_to_one_log_line(self):
        role = worlds.Role("player", commands=[worlds.Command("start"),
                                               worlds.Command("disconnect", code="(lambda (r) (car 1))")])
        cases = [("newline", "evil\\nFATAL: forged", "evil\\x0aFATAL: forged"),
                 ("carriage return and tab", "a\\rb\\tc", "a\\x0db\\x09c")]
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[WALL], roles=[role, worlds.plain_role("other")])
            with WorldHost(d) as host:
                for name, sent, logged in cases:
                    with self.subTest(name):
                        with host.viewer() as viewer:
                            viewer.welcome()
                            viewer.send('(my-name-is "%s")' % sent)
                            viewer.send("(my-role-is player)")
                            viewer.wait_for("your-role-is")
                        time.sleep(0.5)
                        lines = host.stderr_lines()
                        self.assertIn('WARNING: #<role "%s" of type player> could not execute the command '
                                      "(disconnect)" % logged, lines)
                        self.assertIn("Error in the connection with " + logged, lines)
                self.assertFalse([line for line in host.stderr_lines() if line.startswith("FATAL: forged")])

    def test_answer_after_the_last_sender_left_is_a_scheme_error(self):
        script = ("(define (later o) (catch #t (lambda () (answer '(late)))"
                  " (lambda (key . rest) (broadcast (list 'answer-failed key)))))\n"
                  "(react-to-delayed-periodic-event (id->object 0) 2 -1 (list 'execute later))\n")
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[WALL], roles=[worlds.plain_role()], utility_script=script)
            with WorldHost(d) as host, host.viewer() as staying:
                staying.welcome()
                with host.viewer() as leaving:
                    leaving.welcome()  # the newest connection is the answer target
                self.assertEqual(staying.wait_for("answer-failed", timeout=5), ["answer-failed", "no-socket"])

    def test_role_primitives_after_the_viewer_left(self):
        script = ("(define kept #f)\n"
                  "(define (error-key thunk) (catch #t thunk (lambda (key . rest) key)))\n"
                  "(define (probe o)\n"
                  "  (broadcast (list 'probe (error-key (lambda () (send-to-client kept '(hi))))\n"
                  "                  (error-key (lambda () (send-to-client 5 '(hi))))\n"
                  "                  (error-key (lambda () (role->name (id->object 0)))))))\n")
        role = worlds.Role("player", commands=[
            worlds.Command("start", code="(lambda (r) (set! kept r) (send-to-client r (list 'named (role->name r))))"),
            worlds.Command("disconnect", code="(lambda (r) (react-to-delayed-periodic-event (id->object 0) 0.3 -1"
                                              " (list 'execute probe)))")])
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[WALL], roles=[role, worlds.plain_role("other")], utility_script=script)
            with WorldHost(d) as host, host.viewer() as staying:
                staying.welcome()
                with host.viewer() as leaving:
                    leaving.welcome()
                    leaving.send('(my-name-is "Bo")')
                    leaving.send("(my-role-is player)")
                    leaving.send("(command start)")
                    self.assertEqual(leaving.wait_for("named"), ["named", "Bo"])
                self.assertEqual(staying.wait_for("probe", timeout=5),
                                 ["probe", "destroyed-from-c++", "wrong-type-arg", "wrong-type-arg"])


if __name__ == "__main__":
    unittest.main()
