"""Models from a world host, loaded by the real viewer in model runners of
their own: code that loops, allocates or crashes inside primitives written
in C, and archives that ask for more than a model may be, each leave their
type without a model, with the cause in red, within the deadline and
without any process of the viewer's growing past the runner's bounds;
heavy legitimate models load and are drawn; several hostile types in one
message share one deadline; replaced types give back what they held."""
# needs: display

import os
import signal
import tempfile
import time
import unittest

import archives
import md2
import png
import programs
from consolereading import console_lines
from fakehost import FakeWorldHost, update_item
from wire import Symbol
from scene import CAMERA, box_files
from viewing import Display, Viewer, greenish

# The viewer's bounds of model loads.
DEADLINE = 10
RUNNER_ADDRESS_SPACE_KB = 1024 * 1024
# How late the test machine may answer beyond the bound it checks.
SLACK = 3
# What the viewer may hold beyond a world without these models.
MEMORY_MARGIN_KB = 100 * 1024

# Each draws a green square facing the camera, from (-1, 0) to (1, 2).
GREEN_SQUARE = ("(define (draw state ratio) (gl-disable gl_texture_2d) (gl-disable gl_lighting)"
                " (gl-disable gl_cull_face) (gl-color 0 1 0 1) (gl-begin gl_quads) (gl-vertex -1 0 0)"
                " (gl-vertex 1 0 0) (gl-vertex 1 2 0) (gl-vertex -1 2 0) (gl-end) #t)")

# Model code that would freeze the viewer, take the machine's memory or
# crash it, were it run in the viewer; and the cause its runner's end gives.
HOSTILE_CODE = [
    ("an endless loop", "(let loop () (loop))", "its code ran out of time"),
    ("a regular expression that backtracks",
     "(regexp-exec (make-regexp \"(.*)(.*)(.*)(.*)(.*)\\\\1\\\\2\\\\3\\\\4\\\\5b\") (make-string 80 #\\a))",
     "its code ran out of time"),
    ("a modular power of huge numbers", "(modulo-expt 7 (expt 10 200000) (+ (expt 10 200000) 7))",
     "its code ran out of time"),
    ("a regular expression of nested counted repeats", "(make-regexp \"((((a{1,100}){1,100}){1,100}){1,100})\")",
     "its code ran out of memory"),
    ("a huge bitvector as a list", "(define l (bitvector->list (make-bitvector 3000000000 #f)))",
     "its code ran out of memory"),
    ("a shared array of 30000 x 30000 as a list",
     "(define l (array->list (make-shared-array #(1) (lambda (i j) '(0)) 30000 30000)))",
     "its code ran out of memory"),
    ("a huge string split", "(define l (string-split (make-string 100000000 #\\a) #\\a))",
     "its code ran out of memory"),
    ("a vector kept", "(define v (make-vector 200000000 0))", "its code ran out of memory"),
    ("a regular expression nested 100000 deep",
     "(make-regexp (string-append (make-string 100000 #\\() \"a\" (make-string 100000 #\\))))",
     "its model runner ended by signal 11 (Segmentation fault)"),
]

# Heavy but legitimate: each loads and is drawn.
LEGITIMATE_CODE = [
    ("80 MB of garbage at the top level",
     "(define junk (let loop ((i 0) (l '())) (if (= i 5000000) (length l) (loop (+ i 1) (cons i l)))))"),
    ("a numeric loop of 500000 steps", "(define sum (let loop ((i 0) (s 0)) (if (= i 500000) s (loop (+ i 1) (+ s i)))))"),
    ("a height table filled with vector-set!",
     "(define heights (make-vector 10000 0))"
     " (let loop ((i 0)) (when (< i 10000) (vector-set! heights i (* i 0.5)) (loop (+ i 1))))"),
    ("gigabytes of garbage while keeping little",
     "(let loop ((i 0)) (when (< i 12000000) (make-vector 10 i) (loop (+ i 1))))"),
    ("a second of computing", "(define n (let loop ((i 0)) (if (< i 12000000) (loop (+ i 1)) i)))"),
]


def scheme_model(body):
    return archives.archive_xml([("scheme", {"model": "model.scm"})]), (
        "(define size '(2 2 2))\n" + body + "\n" + GREEN_SQUARE + "\n").encode()


def scheme_model_archive(directory, name, body):
    path = os.path.join(directory, name)
    description, code = scheme_model(body)
    archives.make_archive(path, {"archive.xml": description, "model.scm": code})
    return read(path)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def structural_archives(directory):
    """Archives that ask for more than a model may be, and the bound each passes."""
    made = {}
    # Four levels, each listing the level below ten times: 11110 archives.
    inner = os.path.join(directory, "level0.ar")
    archives.box_model_archive(inner)
    for level in range(1, 5):
        outer = os.path.join(directory, "level%d.ar" % level)
        archives.make_archive(outer, {
            "archive.xml": archives.archive_xml([("archive", {"archive": "inner.ar"})] * 10),
            "inner.ar": read(inner)})
        inner = outer
    made["nested.ar"] = (read(inner), "it is larger than a model may be: more than 32 archives")
    triangles = md2.broken_md2("many-triangles")
    members = archives.box_model_members()
    members["box.md2"] = triangles
    path = os.path.join(directory, "triangles.ar")
    archives.make_archive(path, members)
    made["triangles.ar"] = (read(path), "it is larger than a model may be: an MD2 file of more than 4096 triangles")
    members = archives.box_model_members()
    members.update({"m%d" % k: b"x" for k in range(300)})
    path = os.path.join(directory, "members.ar")
    archives.make_archive(path, members)
    made["members.ar"] = (read(path), "it is larger than a model may be: an archive of more than 256 members")
    return made


def failure_line(name, cause):
    return "ERROR: The model %s of the type %s is not shown: %s" % (name, name.replace(".ar", ""), cause)


class ModelWorld:
    """A viewer shown the red box (type 3), with the files given on the fake
    world host."""

    def __init__(self, files):
        self.files = files

    def __enter__(self):
        self.work = tempfile.TemporaryDirectory(prefix="orvane-models-")
        files = box_files(self.work.name)
        files.update(self.files)
        self.display = self.host = self.viewer = None
        try:
            self.display = Display().__enter__()
            self.host = FakeWorldHost(files=files).__enter__()
            self.viewer = Viewer(self.display).__enter__()
            self.host.accept_viewer()
            self.host.send_welcome(types=[(3, "box", "box.ar", 1.0)], objects=[(7, 3, 10, 0, 10)])
            self.host.send(CAMERA)
            self.sync("welcomed")
            self.viewer.find_window()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exception):
        for part in (self.viewer, self.host, self.display):
            if part is not None:
                part.__exit__(*exception)
        self.work.cleanup()

    def sync(self, tag, timeout=20):
        self.host.send("(echo %s)" % tag)
        self.host.wait_for("(%s)" % tag, timeout=timeout)

    def create_types(self, types):
        """Sends one create-types of (id, archive name) and waits until the
        viewer has handled it; the seconds that took."""
        started = time.monotonic()
        self.host.send([Symbol("create-types")] + [[i, Symbol(n.replace(".ar", "")), n, 1.0] for i, n in types])
        self.sync("created", timeout=DEADLINE + 2 * SLACK)
        return time.monotonic() - started

    def resident_kb(self):
        return programs.resident_kilobytes(self.viewer.program.pid)


class HostileModelsTest(unittest.TestCase):
    def test_hostile_models_are_refused_with_their_cause_within_the_deadline(self):
        with tempfile.TemporaryDirectory(prefix="orvane-hostile-") as work:
            files = {"code%d.ar" % k: scheme_model_archive(work, "code%d.ar" % k, body)
                     for k, (_, body, _) in enumerate(HOSTILE_CODE)}
            causes = {"code%d.ar" % k: cause for k, (_, _, cause) in enumerate(HOSTILE_CODE)}
            for name, (data, cause) in structural_archives(work).items():
                files[name] = data
                causes[name] = cause
            with ModelWorld(files) as world:
                ordinary_kb = world.resident_kb()
                names = sorted(files)
                # Four at a time: each message holds one round of side-by-side loads.
                for first in range(0, len(names), 4):
                    group = names[first:first + 4]
                    with programs.PeakMemory(world.viewer.program.pid) as peak:
                        seconds = world.create_types([(10 + names.index(n), n) for n in group])
                    self.assertLess(seconds, DEADLINE + 1 + SLACK, group)
                    self.assertLessEqual(peak.largest_kb, RUNNER_ADDRESS_SPACE_KB, group)
                errors = world.viewer.stderr()
                for name in names:
                    with self.subTest(name):
                        self.assertIn(failure_line(name, causes[name]) + "\n", errors)
                lines = console_lines(world.display.screen())
                self.assertTrue(any(text.startswith("The model ") and colour == "red" for text, colour in lines),
                                lines)
                self.assertTrue(world.viewer.program.running())
                self.assertLess(world.resident_kb(), ordinary_kb + MEMORY_MARGIN_KB)
                self.assertEqual(programs.descendants(world.viewer.program.pid), [], "no runner is left")

    def test_several_hostile_types_in_one_message_share_one_deadline(self):
        with tempfile.TemporaryDirectory(prefix="orvane-hostile-") as work:
            files = {"loop%d.ar" % k: scheme_model_archive(work, "loop%d.ar" % k, "(let loop () (loop))")
                     for k in range(8)}
            with ModelWorld(files) as world:
                seconds = world.create_types([(20 + k, "loop%d.ar" % k) for k in range(8)])
                self.assertLess(seconds, DEADLINE + 1 + SLACK)
                errors = world.viewer.stderr()
                for k in range(8):
                    name = "loop%d.ar" % k
                    self.assertTrue(failure_line(name, "its code ran out of time") in errors
                                    or failure_line(name, "its load did not end within 10 seconds") in errors, name)

    def test_a_runner_that_is_killed_leaves_its_type_without_a_model(self):
        with tempfile.TemporaryDirectory(prefix="orvane-hostile-") as work:
            files = {"slow.ar": scheme_model_archive(work, "slow.ar", "(let loop () (loop))")}
            with ModelWorld(files) as world:
                world.host.send("(create-types (30 slow \"slow.ar\" 1.0))")
                deadline = time.monotonic() + DEADLINE
                while not programs.descendants(world.viewer.program.pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                runners = programs.descendants(world.viewer.program.pid)
                self.assertTrue(runners, "a runner runs the load")
                os.kill(runners[0], signal.SIGTERM)
                world.sync("killed")
                self.assertIn(failure_line("slow.ar", "its model runner ended by signal 15 (Terminated)"),
                              world.viewer.stderr())


class LegitimateModelsTest(unittest.TestCase):
    def test_heavy_legitimate_models_load_and_are_drawn(self):
        with tempfile.TemporaryDirectory(prefix="orvane-heavy-") as work:
            files = {"heavy%d.ar" % k: scheme_model_archive(work, "heavy%d.ar" % k, body)
                     for k, (_, body) in enumerate(LEGITIMATE_CODE)}
            with ModelWorld(files) as world:
                types = [(40 + k, "heavy%d.ar" % k) for k in range(len(LEGITIMATE_CODE))]
                world.create_types(types)
                errors = world.viewer.stderr()
                for type_id, name in types:
                    with self.subTest(LEGITIMATE_CODE[type_id - 40][0]):
                        self.assertIn("Loading the model %s... done" % name, errors)
                        world.host.send([Symbol("begin"), [Symbol("create-objects"), [type_id + 100, type_id]],
                                         [Symbol("update-objects"), update_item(7, 3, 10, 0, 10, visible=False),
                                          update_item(type_id + 100, type_id, 10, 0, 10)]])
                        world.display.wait_for_screen(lambda s: s.count(greenish, (0, 60, 1024, 620)) > 500,
                                                      what="the model of " + name)
                        world.host.send("(destroy-objects %d)" % (type_id + 100))
                        world.sync("hidden")


class ReplacedTypesTest(unittest.TestCase):
    def test_replaced_types_give_back_what_they_held(self):
        with tempfile.TemporaryDirectory(prefix="orvane-replaced-") as work:
            # A textured Scheme model of many vertices: what a leak would keep is large.
            picture = png.solid_png(256, 256, (0, 255, 0, 255))
            body = ("(define (strip) (gl-begin gl_quads) (let loop ((i 0)) (when (< i 100) (gl-vertex i 0 0)"
                    " (gl-vertex i 1 0) (gl-vertex (+ i 1) 1 0) (gl-vertex (+ i 1) 0 0) (loop (+ i 1)))) (gl-end))"
                    " (define (draw s r) (gl-bind-texture \"skin.png\") (strip) #t)")
            path = os.path.join(work, "textured.ar")
            archives.make_archive(path, {"archive.xml": archives.archive_xml([("scheme", {"model": "model.scm"})]),
                                         "model.scm": ("(define size '(2 2 2))\n" + body + "\n").encode(),
                                         "skin.png": picture})
            with ModelWorld({"textured.ar": read(path)}) as world:
                replacements = [(50, "textured.ar")] * 100
                world.create_types(replacements)
                after_first = world.resident_kb()
                for _ in range(4):
                    world.create_types(replacements)
                # 400 more replacements; one kept texture alone would be 256 KB each.
                self.assertLess(world.resident_kb() - after_first, 20 * 1024)

    def test_replacing_the_type_of_many_objects_costs_no_more_than_replacing_any(self):
        with ModelWorld({}) as world:
            world.host.send([Symbol("create-types"), [60, Symbol("crowd"), "", 1.0]])
            world.host.send([Symbol("create-objects")] + [[1000 + k, 60] for k in range(50000)])
            world.sync("crowded")
            started = time.monotonic()
            world.host.send([Symbol("create-types")] + [[60, Symbol("crowd"), "", 1.0]] * 20000)
            world.sync("replaced")
            # Walking every object at each replacement took seconds here.
            self.assertLess(time.monotonic() - started, 3)


if __name__ == "__main__":
    unittest.main()
