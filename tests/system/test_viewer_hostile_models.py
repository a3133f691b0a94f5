"""Scheme models from a hostile world host: code that would abort the viewer,
freeze it or bloat it is abandoned, its type goes on without a model (in
red on the console), and the rest of the world is drawn."""
# needs: display

import os
import tempfile
import time
import unittest

import archives
from consolereading import console_lines
from fakehost import FakeWorldHost
from programs import resident_kilobytes
from scene import CAMERA, box_files, red
from viewing import Display, Viewer

# Each model file, and what the viewer did with it before: abort, freeze for
# a long time, or keep hundreds of MB.
HOSTILE_MODELS = [
    ("a number too large for the number library", "(expt 2 (expt 2 40))"),
    ("a vector kept", "(define v (make-vector 20000000 0))"),
    ("a string kept", "(define s (make-string 150000000 #\\a))"),
    ("a search that takes a minute",
     "(string-contains (make-string 200000 #\\a) (string-append (make-string 100000 #\\a) \"b\"))"),
    ("a draw that never ends", "(define (draw state ratio) (let loop () (loop)))"),
]

# Far below the freezes seen (a minute for three endless draws), far above a
# load on a busy machine.
ANSWER_SECONDS = 20
# What the viewer may hold beyond a world without these models.
MEMORY_MARGIN_KB = 200 * 1024


def model_archive(path, body):
    archives.make_archive(path, {
        "archive.xml": archives.archive_xml([("scheme", {"model": "model.scm"})]),
        "model.scm": ("(define size '(1 1 1))\n" + body + "\n").encode(),
    })
    with open(path, "rb") as f:
        return f.read()


def failure(type_id):
    return "The model hostile%d.ar of the type hostile%d is not shown: its code" % (type_id, type_id)


class HostileWorld:
    """A viewer shown the red box (type 3) and three types (4 to 6) whose
    objects use the model `body`, or the box itself when `body` is None."""

    def __init__(self, body):
        self.body = body

    def __enter__(self):
        self.work = tempfile.TemporaryDirectory(prefix="orvane-hostile-")
        files = box_files(self.work.name)
        types = [(3, "box", "box.ar", 1.0)]
        for type_id in (4, 5, 6):
            name = "hostile%d.ar" % type_id
            files[name] = (files["box.ar"] if self.body is None
                           else model_archive(os.path.join(self.work.name, name), self.body))
            types.append((type_id, "hostile%d" % type_id, name, 1.0))
        self.display = self.host = self.viewer = None
        try:
            self.display = Display().__enter__()
            self.host = FakeWorldHost(files=files).__enter__()
            self.viewer = Viewer(self.display).__enter__()
            self.show_the_world(types)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def show_the_world(self, types):
        self.host.accept_viewer()
        started = time.monotonic()
        self.host.send_welcome(types=types, objects=[(7, 3, 10, 0, 10), (8, 4, 5, 0, 10), (9, 5, 5, 0, 12),
                                                     (10, 6, 5, 0, 14)])
        self.host.send("(begin (create-lights (1 1)) (update-lights (1 10.0 5.0 0.5 1.0 1.0 1.0)))")
        self.host.send(CAMERA)
        self.host.send("(echo loaded)")
        self.host.wait_for("(loaded)", timeout=ANSWER_SECONDS)
        self.answer_seconds = time.monotonic() - started
        self.viewer.find_window()
        time.sleep(0.3)

    def __exit__(self, *exception):
        for part in (self.viewer, self.host, self.display):
            if part is not None:
                part.__exit__(*exception)
        self.work.cleanup()

    def resident_kb(self):
        return resident_kilobytes(self.viewer.program.pid)


class HostileModelsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with HostileWorld(None) as world:
            cls.ordinary_kb = world.resident_kb()

    def test_hostile_model_code_is_abandoned_and_the_world_goes_on(self):
        for what, body in HOSTILE_MODELS:
            with self.subTest(what), HostileWorld(body) as world:
                self.assertLess(world.answer_seconds, ANSWER_SECONDS)
                self.assertTrue(world.viewer.program.running())
                for type_id in (4, 5, 6):
                    self.assertIn("ERROR: " + failure(type_id), world.viewer.stderr())
                lines = console_lines(world.display.screen())
                self.assertTrue(any(text.startswith(failure(6)) and colour == "red" for text, colour in lines),
                                lines)
                self.assertGreater(world.display.screen().count(red, (0, 60, 1024, 620)), 500, "the box")
                self.assertLess(world.resident_kb(), self.ordinary_kb + MEMORY_MARGIN_KB)
                world.host.send("(echo still)")
                world.host.wait_for("(still)")


if __name__ == "__main__":
    unittest.main()
