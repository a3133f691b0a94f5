"""A picture that a world host names is bounded by its header: one of more
than 4,194,304 pixels (2048 x 2048 in area), or with a side beyond the
largest texture, is refused before any row is decoded, with a red line
that names it, as a world-box face, an icon or a slide alike; the viewer
answers at once and its memory stays near what it was. A picture at the
bound loads, and so does one whose text chunks would take long to inflate
(they are skipped unread)."""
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


if __name__ == "__main__":
    unittest.main()
