"""A picture that a world host names is bounded by its header: one of more
than 4,194,304 pixels (2048 x 2048 in area), or with a side beyond the
largest texture, is refused before any row is decoded, with a red line
that names it, as a world-box face, an icon or a slide alike; the viewer
answers at once and its memory stays near what it was. A picture at the
bound loads, and so does one whose text chunks would take long to inflate
(they are skipped unread). The pictures that the viewer keeps (world-box
faces and icons) share a budget of 64 Mi pixels: past it, a picture is
refused from its header as well, while a kept one named again and a slide
(which is not kept) still show."""
# needs: display

import time
import unittest

import png
from consolereading import console_lines
from interfacescene import InterfaceScene
from programs import peak_resident_kilobytes

PICTURE_PIXELS = 4194304
ANSWER_SECONDS = 3
# A refused picture costs no pixels at all; one at the bound its 16 MB of
# RGBA and the texture's copy.
REFUSED_MARGIN_KB = 32 * 1024
ACCEPTED_MARGIN_KB = 128 * 1024
WHITE = (255, 255, 255)

BOMBS = ["bomb-%d.png" % i for i in range(4)]
# A name that would clear the user's terminal.
CLEARING = "bomb\x1b[2J.png"


def pictures():
    bomb = png.flat_gray_png(16384, 16384, 0)
    files = {name: bomb for name in BOMBS + [CLEARING]}
    files.update({
        "row-past.png": png.flat_gray_png(4096, 1025, 255),
        "at-the-bound.png": png.flat_gray_png(4096, 1024, 255),
        "long-side.png": png.flat_gray_png(100000, 1, 255),
        "texts.png": png.png_with_texts((255, 255, 255, 255), 300, 7_900_000),
    })
    return files


def refusal(name, width, height):
    return 'The image file "%s" is refused: it is %d x %d pixels, more than the %d that a picture may have.' % (
        name, width, height, PICTURE_PIXELS)


def side_refusal(name, width, height):
    return 'The image file "%s" is refused: it is %d x %d pixels, a side longer than the largest texture\'s' % (
        name, width, height)


def icon(name, picture):
    return '(add-icon-back "%s" "%s" 0 "" #f 1 1 1)' % (name, picture)


def slide_show(picture, frames):
    return "(slide-show (%s))" % " ".join('(for 0.05 (display-image "%s" 0))' % picture for _ in range(frames))


class PictureBoundsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = pictures()

    def answer(self, scene, messages, expected_line, count):
        """Sends the messages; the seconds until the viewer has written the
        line `count` times and answers again, and its peak memory's growth in
        kilobytes meanwhile."""
        pid = scene.viewer.program.pid
        before = peak_resident_kilobytes(pid)
        started = time.monotonic()
        for message in messages:
            scene.host.send(message)
        while scene.viewer.stderr().count(expected_line) < count and time.monotonic() - started < 5 * ANSWER_SECONDS:
            time.sleep(0.05)
        scene.sync()
        return time.monotonic() - started, peak_resident_kilobytes(pid) - before

    def test_a_picture_beyond_the_bounds_is_refused_from_its_header(self):
        bomb = refusal("bomb-0.png", 16384, 16384)
        cases = [
            ("a world-box face", ['(world-box-textures "bomb-0.png" "" "" "" "" "")'], bomb, 1),
            ("an icon", [icon("i", "bomb-0.png")], bomb, 1),
            ("four icons", [icon("i%d" % i, name) for i, name in enumerate(BOMBS)], refusal("bomb-3.png", 16384, 16384),
             1),
            ("a slide show of ten frames", [slide_show("bomb-0.png", 10)], bomb, 10),
            ("one row past the bound", [icon("i", "row-past.png")], refusal("row-past.png", 4096, 1025), 1),
            ("a side past the largest texture", [icon("i", "long-side.png")],
             side_refusal("long-side.png", 100000, 1), 1),
            ("a name with control characters", [icon("i", CLEARING)], refusal("bomb\\x1b[2J.png", 16384, 16384), 1),
        ]
        for what, messages, line, count in cases:
            with self.subTest(what), InterfaceScene(files=self.files) as scene:
                seconds, grown_kb = self.answer(scene, messages, line, count)
                errors = scene.viewer.stderr()
                self.assertEqual(errors.count("ERROR: " + line), count, errors[-3000:])
                self.assertLess(seconds, ANSWER_SECONDS)
                self.assertLess(grown_kb, REFUSED_MARGIN_KB)
                if what == "an icon":
                    lines = console_lines(scene.display.screen())
                    self.assertIn((line, "red"), lines)
                scene.host.send("(echo still-here)")
                scene.host.wait_for("(still-here)")

    def test_a_picture_within_the_bounds_loads(self):
        cases = [("4096 x 1024, at the bound", "at-the-bound.png", ACCEPTED_MARGIN_KB),
                 ("1 x 1 with text chunks that inflate to 2.4 GB", "texts.png", REFUSED_MARGIN_KB)]
        for what, picture, margin_kb in cases:
            with self.subTest(what), InterfaceScene(files=self.files) as scene:
                seconds, grown_kb = self.answer(scene, [icon("i", picture)], "", 0)
                self.assertLess(seconds, ANSWER_SECONDS)
                self.assertLess(grown_kb, margin_kb)
                self.assertNotIn("ERROR", scene.viewer.stderr())
                # 100 x 100 icons, 8 pixels from the top left corner.
                self.assertEqual(scene.display.screen().pixel(58, 57), WHITE)


KEPT_PIXELS = 64 << 20
CONSOLE_CHARACTERS_PER_LINE = (1024 - 20) // 8
SIDE = 2048
KEPT = ["kept-%02d.png" % i for i in range(KEPT_PIXELS // (SIDE * SIDE))]
PAST = ["past-%02d.png" % i for i in range(24)]
# The pictures kept at the bound, 256 MB of RGBA, and some of their copies on
# the way to their textures: each picture more would take 16 MB.
KEPT_MARGIN_KB = 448 * 1024


def budget_refusal(name, left):
    return ('The image file "%s" is refused: it is %d x %d pixels, more than the %d left of the %d that the pictures '
            "kept may have together." % (name, SIDE, SIDE, left, KEPT_PIXELS))


class KeptPicturesTest(unittest.TestCase):
    def test_the_pictures_kept_share_a_budget_past_which_they_are_refused(self):
        # Black, so that the console can be read over the faces.
        picture = png.flat_gray_png(SIDE, SIDE, 0)
        files = {name: picture for name in KEPT + PAST}
        files["small.png"] = png.solid_png(1, 1, (255, 255, 255, 255))
        faces, icons = KEPT[:6], KEPT[6:]
        with InterfaceScene(files=files) as scene:
            pid = scene.viewer.program.pid
            before = peak_resident_kilobytes(pid)
            scene.host.send('(world-box-textures %s)' % " ".join('"%s"' % name for name in faces))
            for i, name in enumerate(icons):
                scene.host.send(icon("k%d" % i, name))
            scene.sync()
            self.assertNotIn("ERROR", scene.viewer.stderr(), "the pictures at the bound are kept")
            # Past the bound: the next, and a small one, are refused; a kept
            # one named again costs nothing, and a slide is not kept.
            scene.host.send(icon("past", PAST[0]))
            scene.host.send(icon("small", "small.png"))
            scene.host.send(icon("again", faces[0]))
            scene.host.send(slide_show(PAST[1], 1))
            for i, name in enumerate(PAST[2:]):
                scene.host.send(icon("p%d" % i, name))
            started = time.monotonic()
            scene.sync()
            self.assertLess(time.monotonic() - started, ANSWER_SECONDS)
            self.assertLess(peak_resident_kilobytes(pid) - before, KEPT_MARGIN_KB)
            errors = scene.viewer.stderr()
            for name in [PAST[0]] + PAST[2:]:
                self.assertEqual(errors.count("ERROR: " + budget_refusal(name, 0)), 1, errors[-3000:])
            self.assertIn('ERROR: The image file "small.png" is refused: it is 1 x 1 pixels, more than the 0 left',
                          errors)
            for shown in (faces[0], PAST[1]):
                self.assertNotIn('"%s" is refused' % shown, errors)
            # The console's first line of the last refusal, once the slide is over.
            shown = (budget_refusal(PAST[-1], 0)[:CONSOLE_CHARACTERS_PER_LINE], "red")
            scene.wait_until(lambda screen: shown in console_lines(screen), "the last refusal on the console")


if __name__ == "__main__":
    unittest.main()
