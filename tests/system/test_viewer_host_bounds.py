"""What one world host's input may cost the viewer, through the real viewer
on the fake world host. Each case is input that once cost far more than its
size: each must be answered within its bound, leave the viewer's memory
near the input's size, and give its red line; no host text reaches the
terminal raw. One table per kind: reader bounds, the frame bound, growth
of settings and queues, object ids, the choices dialog and the console,
printed names."""
# needs: display

import collections
import contextlib
import os
import tempfile
import time
import unittest

import programs
from fakehost import FILE_TIME, FakeWorldHost
from viewing import Display, Viewer
from wire import Symbol, write_sexp

LARGEST_MESSAGE = 16 << 20
LARGEST_OBJECTS = 100000
LARGEST_OBJECT_TYPES = 10000
LARGEST_REPORTED_TEXT = 300

# A case: the input's text; the seconds within which the viewer must answer
# the next message; the megabytes its memory may grow by; lines that
# standard error must then hold; the bytes it may print at most; and, for
# the scene, seconds within which three more frames must follow.
Case = collections.namedtuple("Case", "what text seconds megabytes lines most_printed frames_within",
                              defaults=((), 64 << 10, None))


def cut(text):
    """What a red line shows of a long text of the host."""
    return text[:LARGEST_REPORTED_TEXT] + "..." if len(text) > LARGEST_REPORTED_TEXT else text


def read_error(reason):
    return '((read-error "parse-s-expression-from-string" "%s" () #f))' % reason


def padded(message, length):
    """The message followed by a comment, `length` bytes in all."""
    return message + " ;" + ";" * (length - len(message) - 2)


def many(count, make):
    return " ".join(make(i) for i in range(count))


class BoundedViewer:
    """The viewer on the fake world host, with the built-in object types.
    Its collected heap is grown once at the start, so that what a case
    makes it grow by is what the case costs, not the heap's first pages."""

    def __init__(self, files=None, cache=None):
        self.files = files
        self.cache = cache

    def __enter__(self):
        with contextlib.ExitStack() as parts:
            display = parts.enter_context(Display())
            self.host = parts.enter_context(FakeWorldHost(files=self.files))
            self.viewer = parts.enter_context(Viewer(display, cache=self.cache))
            self.host.accept_viewer()
            self.host.send('(create-types (0 world "" 1.0) (1 light "" 1.0) (2 camera "" 1.0))')
            self.host.send("(destroy-lights " + "1 " * 6000000 + ")")
            self.answer(60)
            self.parts = parts.pop_all()
        return self

    def __exit__(self, *exception):
        self.parts.__exit__(*exception)

    def answer(self, seconds, tag="answered"):
        """Waits for the viewer to answer an echo sent now, within `seconds`."""
        self.host.send("(echo %s)" % tag)
        self.host.wait_for("(%s)" % tag, timeout=seconds)

    def resident_megabytes(self):
        return programs.resident_kilobytes(self.viewer.program.pid) / 1024

    def printed(self):
        return self.viewer.program.stderr()


class BoundsTestCase(unittest.TestCase):
    def check(self, bounded, case):
        text = case.text()
        printed_before = len(bounded.printed())
        before = bounded.resident_megabytes()
        bounded.host.viewer.sendall(frame_of(text))
        bounded.answer(case.seconds)
        if case.frames_within is not None:
            started = time.monotonic()
            for _ in range(3):
                bounded.answer(case.frames_within)
            self.assertLess(time.monotonic() - started, case.frames_within, "three frames")
        grown = bounded.resident_megabytes() - before
        printed = bounded.printed()[printed_before:]
        self.assertLess(grown, case.megabytes, "megabytes grown by %d bytes of input" % len(text))
        for line in case.lines:
            self.assertIn(line.encode("latin-1"), printed)
        self.assertLess(len(printed), case.most_printed, printed[:2000])
        self.assertTrue(bounded.viewer.program.running())

    def check_table(self, cases, **viewer_options):
        with BoundedViewer(**viewer_options) as bounded:
            for case in cases:
                with self.subTest(case.what):
                    self.check(bounded, case)


def frame_of(text):
    data = text.encode("latin-1")
    return len(data).to_bytes(4, "little") + data


DIGITS = "1" * 1000000
READER_BOUNDS = [
    Case("an array of rank 30,000,000", lambda: "(echo #30000000a())", 5, 16,
         ["ERROR: Failed parsing the message from server (echo #30000000a()): " + read_error("an array with a rank")]),
    Case("an integer of a million digits", lambda: "(echo %s)" % DIGITS, 5, 16,
         ["ERROR: Failed parsing the message from server %s: %s" % (
             cut("(echo %s)" % DIGITS), read_error("a number of more than 100 characters"))]),
    Case("a real of a million digits", lambda: "(echo 1.%s)" % DIGITS, 5, 16,
         ["ERROR: Failed parsing the message from server %s: %s" % (
             cut("(echo 1.%s)" % DIGITS), read_error("a number of more than 100 characters"))]),
]

FRAME_BOUND = [
    Case("a message of 40 MB", lambda: "(destroy-lights " + "1 " * 20000000 + ")", 20, 16,
         ["ERROR: A message of 40000017 bytes from the world host is refused (at most 16777216 bytes are taken): "
          + cut("(destroy-lights " + "1 " * 1000)]),
    Case("a message one byte past the bound", lambda: padded("(echo past-the-bound)", LARGEST_MESSAGE + 1), 20, 16,
         ["ERROR: A message of 16777217 bytes from the world host is refused"]),
    Case("a message at the bound", lambda: padded("(echo at-the-bound)", LARGEST_MESSAGE), 20, 48),
    Case("an unknown keyword of 4 MB", lambda: '(no-such-keyword "%s")' % ("x" * (4 << 20)), 10, 48,
         ["ERROR: Unknown opcode in the client command " + cut('(no-such-keyword "' + "x" * 1000) + "\n"], 4 << 10),
]


class ReaderBoundsTest(BoundsTestCase):
    def test_texts_that_would_cost_guiles_reader_far_more_than_their_size_are_refused(self):
        self.check_table(READER_BOUNDS)


class FrameBoundTest(BoundsTestCase):
    def test_messages_past_the_bound_are_dropped_and_what_is_printed_of_one_is_cut(self):
        with BoundedViewer() as bounded:
            for case in FRAME_BOUND:
                with self.subTest(case.what):
                    self.check(bounded, case)
            self.assertIn(["at-the-bound"], bounded.host.log)
            self.assertNotIn(["past-the-bound"], bounded.host.log)


GROWTH = [
    Case("5,000 games", lambda: "(begin %s)" % many(5000, lambda i: '(game-name g%d "G")' % i), 5, 24),
    Case("5,000 roles", lambda: '(begin (game-name g "G") %s)' % many(5000, lambda i: '(your-role-is "r%d" ())' % i),
         5, 24),
    Case("100,000 questions", lambda: "(begin %s)" % many(100000, lambda i: '(ask-choices "q%d" ("a"))' % i), 5, 32,
         ['ERROR: The choices request ("q101" ("a")) is skipped: 100 requests wait already '
          "(further ones too, until one of them is asked).\n"]),
    Case("100,000 input requests",
         lambda: "(begin %s)" % many(100000, lambda i: '(ask-console-input p%d #t "p%d> ")' % (i, i)), 5, 32,
         ['ERROR: The input request "p101> " is skipped: 100 requests wait already '
          "(further ones too, until one of them is asked).\n"]),
]

LISTED_FILES = 50000


def listed_name(i):
    """Names as long as a file name may be, alike up to their end."""
    return "f" * 240 + "%05d.png" % i


class GrowthTest(BoundsTestCase):
    def test_settings_and_queues_grow_linearly_and_are_bounded(self):
        self.check_table(GROWTH)

    def test_a_long_file_listing_is_handled_in_time_linear_in_its_length(self):
        with tempfile.TemporaryDirectory(prefix="orvane-cache-") as cache:
            # Every listed file is in the cache already, with its size and time.
            files = {}
            for i in range(LISTED_FILES):
                path = os.path.join(cache, listed_name(i))
                with open(path, "wb") as f:
                    f.write(b"x")
                os.utime(path, (FILE_TIME, FILE_TIME))
                files[listed_name(i)] = b"x"
            with BoundedViewer(files=files, cache=cache) as bounded:
                listing = write_sexp([Symbol("you-need-the-files"), bounded.host.listing()])
                bounded.host.served_text = write_sexp(bounded.host.served_listing())
                # The viewer holds the listing four times, from both ports.
                self.check(bounded, Case("a listing of %d files" % LISTED_FILES, lambda: listing, 4,
                                         8 * len(listing) / (1 << 20) + 24))
                self.assertEqual(bounded.host.requests, [], "nothing to download")


OBJECT_IDS = [
    Case("60,000 ids that are multiples of 1000",
         lambda: "(create-objects %s)" % many(60000, lambda i: "(%d 0)" % (i * 1000)), 5, 24, frames_within=3),
    Case("%d objects, the bound" % LARGEST_OBJECTS,
         lambda: "(begin (destroy-objects %s) (create-objects %s))" % (
             many(60000, lambda i: str(i * 1000)), many(LARGEST_OBJECTS, lambda i: "(%d 0)" % i)),
         5, 48, frames_within=3),
    Case("one object more", lambda: "(create-objects (%d 0))" % LARGEST_OBJECTS, 5, 16,
         ["ERROR: Error in the command from server (create-objects (%d 0)): the viewer keeps at most %d objects\n"
          % (LARGEST_OBJECTS, LARGEST_OBJECTS)]),
    Case("an id again, at the bound", lambda: "(create-objects (5 0))", 5, 16),
    # The viewer has the three built-in types already.
    Case("%d object types, the bound" % LARGEST_OBJECT_TYPES,
         lambda: "(create-types %s)" % many(LARGEST_OBJECT_TYPES - 3, lambda i: '(%d t "" 1.0)' % (i + 10)), 5, 48),
    Case("one object type more", lambda: '(create-types (3 u "" 1.0))', 5, 16,
         ['ERROR: Error in the command from server (create-types (3 u "" 1.0)): the viewer keeps at most %d object '
          "types\n" % LARGEST_OBJECT_TYPES]),
    Case("a type id again, at the bound", lambda: '(create-types (10 v "" 1.0))', 5, 16),
]


class ObjectIdsTest(BoundsTestCase):
    def test_ids_spread_over_tables_that_grow_and_objects_and_types_are_bounded(self):
        self.check_table(OBJECT_IDS)


LARGEST_CHOICES = 60
LARGEST_QUESTION = 3750
LARGEST_LABEL = 128


def choices_cut(question, cuts):
    return 'ERROR: The choices request "%s" is cut to fit the dialog: %s.\n' % (cut(question), cuts)


# Each shown alone, in a viewer of its own: the dialog draws the request it
# shows at every frame, and the others wait. Uncut, each of the first three
# took a fifth of a second a frame or more (the first, a second).
CHOICES = [
    Case("1,000,000 choices", lambda: '(ask-choices "q" %s)' % ('("") ' * 1000000), 10, 64,
         [choices_cut("q", "its 1000000 choices to the first %d" % LARGEST_CHOICES)], frames_within=0.5),
    Case("a question of 15,000,000 characters", lambda: '(ask-choices "%s" ("a"))' % ("q" * 15000000), 10, 64,
         [choices_cut("q" * 1000, "its question of 15000000 characters to %d" % LARGEST_QUESTION)],
         frames_within=0.5),
    Case("%d labels of 250,000 characters" % LARGEST_CHOICES,
         lambda: '(ask-choices "q" %s)' % many(LARGEST_CHOICES, lambda i: '("%s")' % ("l" * 250000)), 10, 64,
         [choices_cut("q", "its labels to %d characters" % LARGEST_LABEL)], frames_within=0.5),
    Case("all three", lambda: '(ask-choices "%s" %s)' % ("q" * 5000, many(70, lambda i: '("%s")' % ("l" * 200))), 10,
         64, [choices_cut("q" * 5000, "its 70 choices to the first %d, its question of 5000 characters to %d, its "
                                      "labels to %d characters" % (LARGEST_CHOICES, LARGEST_QUESTION, LARGEST_LABEL))],
         frames_within=0.5),
    Case("a request at the bounds",
         lambda: '(ask-choices "%s" %s)' % ("q" * LARGEST_QUESTION,
                                            many(LARGEST_CHOICES, lambda i: '("%s")' % ("l" * LARGEST_LABEL))),
         10, 64, frames_within=0.5),
]


class DialogBoundsTest(BoundsTestCase):
    def test_a_choices_request_is_cut_to_what_the_dialog_shows(self):
        for case in CHOICES:
            with self.subTest(case.what), BoundedViewer() as bounded:
                self.check(bounded, case)
                if not case.lines:
                    self.assertNotIn(b"ERROR", bounded.printed())


LARGEST_CONSOLE_LINES = 256
MANY_LINES = "\\n".join(["l"] * 2000000)


def console_lines_refused(number):
    return ("ERROR: Error in the command from server (console-lines-no %d): (out-of-range %d)\n" % (number, number))


CONSOLE = [
    Case("a million lines, then 2,000,000 lines",
         lambda: '(begin (console-lines-no 1000000) (display-in-console "%s"))' % MANY_LINES, 10, 32,
         [console_lines_refused(1000000)], frames_within=0.5),
    Case("lines whose height overflows an int", lambda: "(console-lines-no 2147483647)", 5, 16,
         [console_lines_refused(2147483647)], frames_within=0.5),
    Case("fewer than none", lambda: "(console-lines-no -1)", 5, 16, [console_lines_refused(-1)], frames_within=0.5),
    Case("the bound, then 2,000,000 lines",
         lambda: '(begin (console-lines-no %d) (display-in-console "%s"))' % (LARGEST_CONSOLE_LINES, MANY_LINES), 10,
         32, frames_within=0.5),
]


class ConsoleBoundsTest(BoundsTestCase):
    def test_the_console_shows_at_most_the_lines_that_fit_a_screen(self):
        with BoundedViewer() as bounded:
            for case in CONSOLE:
                with self.subTest(case.what):
                    self.check(bounded, case)
            self.assertNotIn(b"ERROR: Error in the command from server (console-lines-no %d)" % LARGEST_CONSOLE_LINES,
                             bounded.printed())


# In Scheme's string syntax: clears the screen, prints a fake red line, sets
# the terminal's title. Escaped for the terminal, it reads the same.
HOSTILE = "\\x1b[2J\\x1b[1;31mERROR: fake line\\x1b[0m\\x1b]0;owned-title\\x07"
SHOWN = HOSTILE
PRINTED_NAMES = [
    Case("a model archive's name", lambda: '(create-types (4 odd "%s.ar" 1.0))' % HOSTILE, 5, 16,
         ["Loading the model %s.ar..." % SHOWN]),
    Case("a listed file's name", lambda: '(you-need-the-files (("%s.png" 1 %d)))' % (HOSTILE, FILE_TIME), 5, 16,
         ["ERROR: The file %s.png is skipped: the file server does not offer it\n" % SHOWN]),
    Case("a sound's name", lambda: '(play-sound "%s.wav")' % HOSTILE, 5, 16,
         ["Warning: Audio::loadSound(): could not load %s.wav\n" % SHOWN]),
    Case("a font's name", lambda: '(console-font "%s.font")' % HOSTILE, 5, 16,
         ['ERROR: The font file "%s.font" cannot be loaded: it is not used.\n' % SHOWN]),
]


class PrintedNamesTest(BoundsTestCase):
    def test_names_a_host_chose_reach_the_terminal_escaped(self):
        with BoundedViewer() as bounded:
            start = len(bounded.printed())
            for case in PRINTED_NAMES:
                with self.subTest(case.what):
                    self.check(bounded, case)
            printed = bounded.printed()[start:]
            for control in (b"\x1b", b"\x07"):
                self.assertNotIn(control, printed)


if __name__ == "__main__":
    unittest.main()
