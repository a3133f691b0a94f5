"""What the viewer draws over the world, through the real viewer: the choices
dialog (button geometry in a 1024 x 768 window with the 8 x 13 default font,
clicks, queued requests, the roles dialog), the icons (placement in several
styles, clicks, lit frames, replacing and removing) and slide shows (frames
with texts and images at their times, fades, quit, a show replacing
another); and the host input that each of them reports in red and skips."""
# needs: display

import os
import unittest

import png
from consolereading import console_lines, read_text, texts
from interfacescene import InterfaceScene, shared_data_directory

SCREEN_HEIGHT = 768
WHITE = (255, 255, 255)


def from_bottom(y):
    """The screen row (from the top) of window row y counted from the bottom."""
    return SCREEN_HEIGHT - 1 - y


def half_blue(c):
    return c[2] > 100 and c[0] < 60 and c[1] < 60


def half_green(c):
    return c[1] > 100 and c[0] < 60 and c[2] < 60


def default_font():
    with open(os.path.join(shared_data_directory(), "defaultfont.font"), "rb") as f:
        return f.read()


FILES = {"green.png": png.solid_png(4, 4, (0, 255, 0, 255)), "blue.png": png.solid_png(4, 4, (0, 0, 255, 255)),
         "slide.font": default_font(), "broken.font": b"8 13\nA\n"}


class ChoicesTest(unittest.TestCase):
    def test_buttons_stand_where_their_geometry_says_and_clicks_send_their_messages(self):
        with InterfaceScene() as scene:
            scene.host.send('(ask-choices "Where to?" ("North" (command go north)) ("South") ("East" (command go east)))')
            scene.host.send('(ask-choices "Again?" ("Yes" (yes)))')
            screen = scene.wait_until(lambda screen: read_text(screen, 10, 745, WHITE, 20) == "Where to?",
                                      "the first question")
            # Buttons 462 x 19, rows from 735 down, 5 pixels apart, columns 5 from the edges.
            self.assertEqual(read_text(screen, 216, 719, WHITE, 5), "North")
            self.assertEqual(read_text(screen, 768, 719, WHITE, 5), "South")
            self.assertEqual(read_text(screen, 220, 695, WHITE, 4), "East")
            for x, y in [(8, 733), (464, 718), (560, 733), (1016, 718), (8, 709), (464, 694)]:
                self.assertTrue(half_blue(screen.pixel(x, from_bottom(y))), (x, y, screen.pixel(x, from_bottom(y))))
            self.assertFalse(half_blue(screen.pixel(560, from_bottom(709))), "no fourth button")
            scene.sync_choices()
            scene.viewer.click(236, from_bottom(700))
            self.assertEqual(scene.host.wait_for("command"), ["command", "go", "east"])
            screen = scene.wait_until(lambda screen: read_text(screen, 10, 745, WHITE, 20) == "Again?",
                                      "the queued question")
            self.assertTrue(half_blue(screen.pixel(100, from_bottom(725))))
            scene.sync_choices()
            scene.viewer.display.xdotool("mousemove", "--sync", 236, from_bottom(725))
            scene.wait_until(lambda screen: half_green(screen.pixel(100, from_bottom(725))), "the pointer's button")
            scene.viewer.click(236, from_bottom(725))
            self.assertEqual(scene.host.wait_for("yes"), ["yes"])
            scene.settle(0.5)
            scene.host.send('(ask-choices "Sure?" ("Never mind"))')
            scene.sync_choices()
            scene.viewer.click(236, from_bottom(725))
            scene.settle(0.5)
            self.assertEqual(scene.host.nothing_more(0.3), [])
            scene.wait_until(lambda screen: read_text(screen, 10, 745, WHITE, 20) != "Sure?", "the dialog closed")

    def test_a_request_that_cannot_be_asked_is_reported_and_skipped(self):
        with InterfaceScene() as scene:
            scene.host.send('(ask-choices "Nothing to choose")')
            scene.host.send('(ask-choices 42 ("a"))')
            scene.sync()
            errors = scene.viewer.stderr()
            self.assertIn('ERROR: The choices request ("Nothing to choose") has no choices: it is skipped.', errors)
            self.assertIn('ERROR: Malformed choices request (42 ("a")): it is skipped.', errors)
            self.assertIn(('Malformed choices request (42 ("a")): it is skipped.', "red"),
                          console_lines(scene.display.screen()))
            self.assertTrue(scene.viewer.program.running())

    def test_the_roles_dialog_of_the_welcome(self):
        with InterfaceScene(roles=[("Pilot", "pilot"), ("Watcher", "watcher")]) as scene:
            screen = scene.wait_until(
                lambda screen: read_text(screen, 10, 745, WHITE, 60) == "Please choose the role you want to play:",
                "the roles dialog")
            self.assertEqual(read_text(screen, 760, 719, WHITE, 7), "Watcher")
            scene.sync_choices()
            scene.viewer.click(788, from_bottom(725))
            self.assertEqual(scene.host.wait_for("my-role-is"), ["my-role-is", "watcher"])


class IconsTest(unittest.TestCase):
    def test_icons_are_placed_by_style_clicked_lit_replaced_and_removed(self):
        with InterfaceScene(files=FILES) as scene:
            scene.host.send('(add-icon-back "a" "green.png" 0 "boost" #f 1 1 0)')
            scene.host.send('(add-icon-back "b" "green.png" 0 "" #f 1 1 0)')
            scene.host.send('(add-icon-back "c" "green.png" 7 "census" #t 1 0 0)')
            scene.host.send('(add-icon-front "d" "blue.png" 7 "" #f 1 1 1)')
            scene.sync()
            screen = scene.display.screen()
            # 100 x 100 icons, 8 pixels apart and from the edges.
            for (x, y), colour in [((58, 57), (0, 255, 0)), ((166, 57), (0, 255, 0)), ((966, 57), (0, 0, 255)),
                                   ((966, 165), (0, 255, 0)), ((9, 57), (0, 255, 0)), ((107, 57), (0, 255, 0))]:
                self.assertEqual(screen.pixel(x, y), colour, (x, y))
            self.assertNotEqual(screen.pixel(112, 57), (0, 255, 0), "padding between the icons")
            lit = screen.pixel(966 - 52, 165)
            self.assertTrue(lit[0] > 60 and lit[1] < 40 and lit[2] < 40, ("the lit frame", lit))
            scene.viewer.click(58, 57)
            self.assertEqual(scene.host.wait_for("command"), ["command", "boost"])
            scene.wait_until(lambda screen: screen.pixel(58 - 52, 57) == (255, 255, 0), "the pointed-at frame")
            scene.viewer.click(166, 57)
            scene.viewer.click(966, 57)
            scene.viewer.click(500, 384)
            self.assertEqual(scene.host.nothing_more(0.5), [])
            scene.viewer.click(966, 165)
            self.assertEqual(scene.host.wait_for("command"), ["command", "census"])
            scene.wait_until(lambda screen: screen.pixel(966 - 52, 165) == (255, 0, 0), "lit and pointed at")
            scene.host.send('(unlight-icon "c" 7)')
            scene.host.send('(light-icon "b" 0 0 0 1)')
            scene.viewer.display.xdotool("mousemove", "--sync", 600, 400)
            scene.sync()
            screen = scene.display.screen()
            self.assertEqual(screen.pixel(966 - 52, 165)[0], 0, "unlit: no frame")
            lit = screen.pixel(166 - 52, 57)
            self.assertTrue(lit[2] > 60 and lit[0] < 40, ("b lit in blue", lit))
            scene.viewer.display.xdotool("mousemove", "--sync", 966, 165)
            scene.wait_until(lambda screen: screen.pixel(966 - 52, 165) == (255, 0, 0), "unlit icons frame in red")
            scene.host.send('(replace-icon "a" "blue.png" 0 "drop-crate" #t 0 0 1)')
            scene.host.send('(replace-icon "z" "blue.png" 7 "" #t 0 0 1)')
            scene.sync()
            screen = scene.display.screen()
            self.assertEqual(screen.pixel(58, 57), (0, 0, 255))
            self.assertEqual(screen.pixel(966, 57), (0, 0, 255), "an absent icon is added first")
            self.assertEqual(screen.pixel(966, 273), (0, 255, 0))
            scene.viewer.click(58, 57)
            self.assertEqual(scene.host.wait_for("command"), ["command", "drop-crate"])
            scene.host.send('(remove-icon "a" 0)')
            scene.sync()
            self.assertEqual(scene.display.screen().pixel(58, 57), (0, 255, 0))
            self.assertNotEqual(scene.display.screen().pixel(166, 57), (0, 255, 0))
            scene.host.send("(remove-all-icons 0)")
            scene.sync()
            self.assertNotEqual(scene.display.screen().pixel(58, 57), (0, 255, 0))
            self.assertEqual(scene.display.screen().pixel(966, 57), (0, 0, 255))

    def test_bottom_icons_stand_on_the_console_and_come_down_when_it_hides(self):
        with InterfaceScene(files=FILES) as scene:
            scene.host.send('(display-in-console "the console is up")')
            scene.host.send('(add-icon-back "low" "green.png" 2 "" #f 1 1 1)')
            scene.host.send('(add-icon-back "right" "green.png" 5 "" #f 1 1 1)')
            scene.sync()
            # The console, 9 lines of 13 and 20 pixels high, lifts them by 137.
            screen = scene.display.screen()
            self.assertEqual(screen.pixel(58, from_bottom(58 + 137)), (0, 255, 0))
            self.assertEqual(screen.pixel(966, from_bottom(58 + 137)), (0, 255, 0))
            screen = scene.wait_until(lambda screen: screen.pixel(58, from_bottom(58)) == (0, 255, 0),
                                      "the icons down once the console hides", timeout=30)
            self.assertEqual(screen.pixel(58, from_bottom(58)), (0, 255, 0))
            self.assertEqual(screen.pixel(966, from_bottom(58)), (0, 255, 0))
            self.assertNotEqual(screen.pixel(58, from_bottom(58 + 137)), (0, 255, 0))

    def test_a_style_outside_the_groups_or_a_missing_image_is_reported_and_skipped(self):
        with InterfaceScene(files=FILES) as scene:
            scene.host.send('(add-icon-back "x" "green.png" 9 "" #f 1 1 1)')
            scene.host.send('(set-icons-size -1 10 10)')
            scene.host.send('(add-icon-back "y" "nothere.png" 0 "" #f 1 1 1)')
            scene.sync()
            errors = scene.viewer.stderr()
            self.assertIn("ERROR: The icon placing style 9 is not one of 0 to 7: the icon message is skipped.", errors)
            self.assertIn("ERROR: The icon placing style -1 is not one of 0 to 7", errors)
            self.assertIn('ERROR: The image file "nothere.png" cannot be loaded: it is not used.', errors)
            self.assertTrue(scene.viewer.program.running())
            self.assertNotEqual(scene.display.screen().pixel(58, 57), (0, 255, 0))


class SlideShowTest(unittest.TestCase):
    def test_frames_show_their_texts_and_images_at_their_times_then_fade_and_end(self):
        with InterfaceScene(files=FILES) as scene:
            scene.host.send('(slide-show ((background 0 0 1) (for 2 (display-text "slide.font" "HELLO" 384))'
                            ' (for 2 (display-image "green.png" 20)) (for 2 (fade-to 1 1 1))))')
            scene.sync()
            screen = scene.display.screen()
            # Centred: 5 glyphs of 8 from x = 492; on y = 384 - 13 / 2.
            self.assertEqual(read_text(screen, 492, 377, WHITE, 5), "HELLO")
            self.assertEqual(screen.pixel(100, 100), (0, 0, 255))
            screen = scene.wait_until(lambda screen: screen.pixel(512, 384) == (0, 255, 0), "the second frame's image")
            # A 728 x 728 square in the middle: 20 pixels free above and below.
            self.assertEqual(screen.pixel(512, 384), (0, 255, 0))
            self.assertEqual(screen.pixel(150, 384), (0, 255, 0))
            self.assertEqual(screen.pixel(145, 384), (0, 0, 255))
            self.assertEqual(screen.pixel(512, 17), (0, 0, 255))
            self.assertEqual(screen.pixel(512, 22), (0, 255, 0))
            # The fade, looked at often enough to see it half way.
            def half_faded(screen):
                colour = screen.pixel(100, 100)
                return 60 < colour[0] < 200 and colour[2] == 255

            scene.wait_until(half_faded, "the background half faded")
            scene.wait_until(lambda screen: screen.pixel(100, 100)[2] != 255, "the end of the show")

    def test_a_new_show_replaces_the_running_one_and_quit_ends_the_viewer(self):
        with InterfaceScene(files=FILES) as scene:
            scene.host.send("(slide-show ((background 1 0 0) (for 30)))")
            scene.sync()
            self.assertEqual(scene.display.screen().pixel(100, 100), (255, 0, 0))
            scene.host.send("(slide-show ((background 0 1 0) (for 0.5) (quit)))")
            scene.sync()
            self.assertEqual(scene.display.screen().pixel(100, 100), (0, 255, 0))
            self.assertEqual(scene.viewer.wait(), 0)

    def test_files_and_commands_that_cannot_be_used_are_reported_and_the_show_goes_on(self):
        with InterfaceScene(files=FILES) as scene:
            scene.host.send('(slide-show ((for 0.5 (background 0 0 1) (display-image "nothere.png")'
                            ' (display-text "nothere.font" "x" 100) (display-text "broken.font" "x" 100)'
                            ' (fade-to 1 "x" 0) (dispaly-text)) (for 0.5 (background 0 1 0))))')
            scene.sync()
            self.assertEqual(scene.display.screen().pixel(100, 100), (0, 0, 255))
            scene.wait_until(lambda screen: screen.pixel(100, 100) == (0, 255, 0), "the next frame of the show")
            scene.host.send('(console-font "broken.font")')
            scene.host.send('(choices-font "nothere.font")')
            scene.host.send("(slide-show 5)")
            scene.host.send('(display-in-console "still readable")')
            scene.sync()
            errors = scene.viewer.stderr()
            for line in ['ERROR: The image file "nothere.png" cannot be loaded: it is not used.',
                         'ERROR: The font file "nothere.font" cannot be loaded: it is not used.',
                         'ERROR: The font file "broken.font" cannot be loaded: it is not used.',
                         'SlideShow::executeCommand(): syntax error in command (fade-to 1 "x" 0)',
                         "SlideShow::executeCommand(): unknown opcode dispaly-text in command (dispaly-text)",
                         "SlideShow: the program ends in 5, which is not a list of items"]:
                self.assertIn(line, errors)
            self.assertTrue(scene.viewer.program.running())
            scene.wait_until(lambda screen: texts(screen)[-1] == "still readable", "the console line")


if __name__ == "__main__":
    unittest.main()
