"""The viewer's two message tables as a user sees them: objects created,
moved, hidden and destroyed in the picture; lights; the world size and the
eye limits; fixed and follow cameras; echo; the role flow; what is reported
in red and skipped; and the exits with their lines and statuses."""
# needs: display

import socket
import time
import unittest

from desktop import close_as_window_manager
from fakehost import FakeWorldHost
from scene import Scene
from viewing import Display, Viewer


class SceneMessagesTest(unittest.TestCase):
    def test_objects_are_drawn_where_the_host_puts_them(self):
        with Scene() as scene:
            self.assertGreater(scene.red_pixels(), 500)
            centre = scene.red_centre_x()
            scene.host.send("(update-objects (5 12.0 0.0 10.0 0.0 1 #t))")
            scene.sync()
            self.assertLess(scene.red_centre_x(), centre - 50, "moved along +x: to the left as seen along +z")
            scene.host.send("(update-objects (5 12.0 0.0 10.0 0.0 1 #f))")
            scene.sync()
            self.assertEqual(scene.red_pixels(), 0, "hidden")
            scene.host.send("(update-objects (5 10.0 0.0 10.0 0.0 1 #t))")
            scene.sync()
            self.assertGreater(scene.red_pixels(), 500, "shown again")
            scene.host.send("(destroy-objects 5)")
            scene.sync()
            self.assertEqual(scene.red_pixels(), 0, "destroyed")
            scene.host.send("(begin (begin (create-objects (6 3))) (update-objects (6 10.0 0.0 10.0 0.0 1 #t)))")
            scene.sync()
            self.assertGreater(scene.red_pixels(), 500, "nested begin")

    def test_a_highlighted_object_has_a_pale_blue_box(self):
        def pale_blue(c):
            return c[2] > 60 and c[2] > c[0] + 20 and c[2] > c[1] + 10

        with Scene() as scene:
            self.assertEqual(scene.display.screen().count(pale_blue, (0, 60, 1024, 620)), 0)
            scene.host.send("(set-object-lighting 5 #t)")
            scene.sync()
            # The box pulses between nearly clear and well tinted: look for a
            # while, as a user would.
            most = 0
            deadline = time.monotonic() + 20
            while most <= 200 and time.monotonic() < deadline:
                most = max(most, scene.display.screen().count(pale_blue, (0, 60, 1024, 620)))
                time.sleep(0.2)
            self.assertGreater(most, 200)
            scene.host.send("(set-object-lighting 5 #f)")
            scene.sync()
            self.assertEqual(scene.display.screen().count(pale_blue, (0, 60, 1024, 620)), 0)

    def test_animations_advance_with_time_until_they_are_frozen(self):
        with Scene(frames=40) as scene:
            first = scene.red_pixels()
            scene.display.wait_for_screen(lambda screen: scene.red_pixels() != first, what="the stand animation advance")
            scene.host.send("(update-frames-indices #f)")
            scene.sync()
            frozen = scene.display.screen().pixels
            time.sleep(0.5)
            self.assertTrue(scene.display.screen().pixels == frozen)

    def test_lights_light_the_objects(self):
        with Scene() as scene:
            lit = sum(c[0] for c in [scene.display.screen().pixel(512, y) for y in range(200, 500, 10)])
            scene.host.send("(destroy-lights 1)")
            scene.sync()
            dark = sum(c[0] for c in [scene.display.screen().pixel(512, y) for y in range(200, 500, 10)])
            self.assertLess(dark, lit / 2)
            scene.host.send("(create-lights (2 1))")
            scene.sync()
            self.assertLess(scene.red_pixels(), 50, "a created light shines only from its first update")
            scene.host.send("(update-lights (2 10.0 5.0 0.5 1.0 1.0 1.0))")
            scene.sync()
            self.assertGreater(scene.red_pixels(), 500)

    def test_the_world_size_limits_the_eye(self):
        with Scene() as scene:
            scene.host.send("(world-size 20.0 10.0 5.0)")
            scene.host.send("(set-fixed-camera 10.0 2.0 -40.0 1.5707964 0.0)")
            scene.sync()
            limited = scene.display.screen().pixels
            scene.host.send("(set-fixed-camera 10.0 2.0 0.1 1.5707964 0.0)")
            scene.sync()
            self.assertTrue(scene.display.screen().pixels == limited, "the eye stops at z = 0.1")
            scene.host.send("(world-size 0.15 5.0 20.0)")
            scene.sync()
            self.assertIn("ERROR: Error in the command from server (world-size 0.15 5.0 20.0): the camera refuses",
                          scene.viewer.stderr())

    def test_the_follow_camera_keeps_the_object_in_view(self):
        with Scene() as scene:
            scene.host.send("(set-follow-camera 0.0 -2.0 8.0 5)")
            scene.host.send("(update-objects (5 3.0 0.0 20.0 0.0 1 #t))")
            scene.sync()
            self.assertGreater(scene.red_pixels(), 500)
            centre = scene.red_centre_x()
            scene.host.send("(update-objects (5 16.0 0.0 12.0 0.0 1 #t))")
            scene.sync()
            self.assertAlmostEqual(scene.red_centre_x(), centre, delta=8)
            scene.host.send("(destroy-objects 5)")
            scene.sync()
            self.assertIn("Warning: Camera: the followed object died.", scene.viewer.stderr())

    def test_reported_messages_are_skipped_and_the_next_is_handled(self):
        cases = [
            ("(create-cameras (4 2))", "ERROR: Unknown opcode in the client command (create-cameras (4 2))"),
            ("(update-objects (99 0 0 0 0 1 #t))",
             "ERROR: Error in the command from server (update-objects (99 0 0 0 0 1 #t)): no object has this id"),
            ("(create-objects (8 42))",
             "ERROR: Error in the command from server (create-objects (8 42)): no object type has this id"),
            ("(update-objects (5 1.0 2.0))", "ERROR: Error in the command from server (update-objects (5 1.0 2.0)): "
                                            "((wrong-type-arg))"),
            ('Error in command from client (foo): it failed',
             "ERROR: Error in the command from server Error: ((wrong-type-arg))"),
            ("(display-in-console 12)", "ERROR: Error in the command from server (display-in-console 12): "),
            ("(your-role-is \"x\" ((jump \"Jump\" toggle)))", "ERROR: Error in the command from server (your-role-is"),
        ]
        with Scene() as scene:
            for message, line in cases:
                with self.subTest(message):
                    scene.host.send(message)
                    scene.sync()
                    self.assertIn(line, scene.viewer.stderr())
            scene.host.send("(set-object-lighting 99 #t)")
            scene.host.send("(unclosed")
            scene.host.send("(echo after)")
            scene.host.wait_for("(after)")
            errors = scene.viewer.stderr()
            self.assertNotIn("set-object-lighting", errors)
            self.assertIn("ERROR: Failed parsing the message from server (unclosed", errors)
            self.assertTrue(scene.viewer.program.running())
            self.assertNotIn("(command start)", [str(m) for m in scene.host.log])

    def test_a_role_before_the_game_name_is_reported_and_skipped(self):
        with Display() as display, FakeWorldHost() as host, Viewer(display) as viewer:
            host.accept_viewer()
            host.send('(your-role-is "player" ())')
            host.send("(echo after)")
            host.wait_for("(after)")
            self.assertIn('ERROR: Error in the command from server (your-role-is "player" ()): '
                          "no game has been named yet", viewer.stderr())
            self.assertNotIn("(command start)", [str(m) for m in host.log])

    def test_the_role_flow_up_to_start(self):
        with Scene(roles=[("Builder", "builder"), ("Pilot", "pilot")]) as scene:
            self.assertIn('(("Builder" (my-role-is builder))\n ("Pilot" (my-role-is pilot)))\n', scene.viewer.stderr())
            scene.sync_choices()
            scene.viewer.click(700, 41)  # the second button of the choices dialog
            self.assertEqual(scene.host.wait_for("my-role-is"), ["my-role-is", "pilot"])
            scene.host.send('(your-role-is "pilot" ((jump "Jump" nullary)))')
            self.assertEqual(scene.host.wait_for("command"), ["command", "start"])

    def test_a_single_role_comes_through_echo(self):
        with Scene() as scene:
            scene.host.send("(echo my-role-is builder)")
            self.assertEqual(scene.host.wait_for("my-role-is"), ["my-role-is", "builder"])


class ExitsTest(unittest.TestCase):
    def test_die_ends_with_status_0(self):
        with Scene() as scene:
            scene.host.send("(die)")
            self.assertEqual(scene.viewer.wait(), 0)
            self.assertIn("dying as requested by the command (die)...", scene.viewer.stderr())

    def test_escape_ends_with_status_0(self):
        with Scene() as scene:
            scene.viewer.key("Escape")
            self.assertEqual(scene.viewer.wait(), 0)
            self.assertIn("Closed by the user.\n", scene.viewer.stderr())

    def test_closing_the_window_ends_with_status_0(self):
        with Scene() as scene:
            close_as_window_manager(int(scene.viewer.find_window()), scene.display.name)
            self.assertEqual(scene.viewer.wait(), 0)
            self.assertIn("Closed by the user with the SDL event SDL_QUIT\n", scene.viewer.stderr())

    def test_losing_the_world_host_ends_with_status_1(self):
        with Scene() as scene:
            scene.host.viewer.shutdown(socket.SHUT_RDWR)
            self.assertEqual(scene.viewer.wait(), 1)
            self.assertIn("FATAL: the connection to the world host localhost failed", scene.viewer.stderr())

    def test_a_host_that_stops_reading_does_not_stop_the_drawing(self):
        with Scene() as scene:
            big = "x" * 200000
            for _ in range(100):
                scene.host.send('(echo flood "%s")' % big)
            scene.host.send("(update-objects (5 12.0 0.0 10.0 0.0 1 #t))")
            scene.host.send("(destroy-objects 5)")
            deadline = time.monotonic() + 20
            while scene.red_pixels() > 0 and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(scene.red_pixels(), 0, "the viewer went on although nobody read its echoes")
            self.assertTrue(scene.viewer.program.running())

    def test_the_frame_rate_is_reported_every_15_seconds(self):
        with Scene() as scene:
            line = r"\d+\.\d\d FPS: client late in \d+\.\d{3}% of cycles \(\d+\.\d{3}% in the last 15 seconds\)\n"
            scene.viewer.wait_for_match(line, timeout=30)


if __name__ == "__main__":
    unittest.main()
