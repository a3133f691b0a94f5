# needs: display
"""The launcher window under a real X server, driven with xdotool.

The launcher under test is the real program built with its paths in the
build tree (launcher-test/installation): each test puts a stand-in viewer
there, which records its working directory and arguments and ends as the
test chooses. A GTK module loaded into the launcher shows the tests its
windows' widgets; the window icon is read from the X server."""

import json
import os
import shutil
import signal
import sys
import time
import unittest

import pngfile
from desktop import (click, close_as_window_manager, find_window, press, type_text, window_property,
                     xdotool)
from programs import binary_dir, start, temporary_directory

TITLE = "ORVANE interactive client launcher"
DIALOG_TEXT = ("I could not execute the interactive client. "
               "Please try with a different host name or port.")
ICON = "orvane-icon-new.png"
PICTURE = "orvane-icon-72x72.xpm"
BORDER = 10  # of the fixed container, around the widgets' positions
GTK_WIN_POS_CENTER, GDK_GRAVITY_CENTER, GTK_MESSAGE_ERROR = 1, 5, 3
GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, GTK_JUSTIFY_FILL = 0, 1, 3
SCREEN = (1024, 768)  # tests/run-with-display

# name, type, position in the fixed container, size, settings
WIDGETS = [
    ("serverName", "GtkEntry", (216, 56), (158, 21),
     {"text": "localhost", "has_focus": True,
      "tooltip": "The name or IP address of the host running the worldhost"}),
    ("serverPort", "GtkEntry", (216, 80), (158, 21),
     {"text": "12345", "max_length": 5, "has_focus": False, "tooltip": "The port of the worldhost"}),
    ("label1", "GtkLabel", (112, 0), (304, 40),
     {"text": "Please enter the name and the port of the host running the worldhost:",
      "justify": GTK_JUSTIFY_FILL, "wrap": True}),
    ("label2", "GtkLabel", (112, 56), (104, 16), {"text": "Server name:", "justify": GTK_JUSTIFY_RIGHT}),
    ("label3", "GtkLabel", (128, 80), (88, 16), {"text": "Server port:", "justify": GTK_JUSTIFY_LEFT}),
    ("cancel", "GtkButton", (224, 120), (104, 31),
     {"label": "gtk-cancel", "use_stock": True, "has_default": False, "tooltip": "Push here to leave"}),
    ("start", "GtkButton", (96, 120), (98, 31),
     {"label": "gtk-execute", "use_stock": True, "can_default": True, "has_default": True,
      "tooltip": "Push this to start the interactive client"}),
    ("image1", "GtkImage", (8, 32), (72, 72), {"empty": False, "picture_width": 72, "picture_height": 72}),
]

LAUNCHER_TEST = os.path.join(binary_dir(), "launcher-test")
PROGRAM = os.path.join(LAUNCHER_TEST, "launcher_under_test")
PROBE = os.path.join(LAUNCHER_TEST, "launcher_widget_probe.so")
INSTALLATION = os.path.join(LAUNCHER_TEST, "installation")
BIN = os.path.join(INSTALLATION, "bin")
SHARED = os.path.join(INSTALLATION, "shared")
VIEWER = os.path.join(BIN, "viewer")
RECORD = os.path.join(INSTALLATION, "viewer-runs")
PICTURES = os.path.join(binary_dir(), "shared-pictures")

VIEWER_SCRIPT = """#!%(python)s
import json, os, signal, sys
with open(%(record)r, "a") as record:
    record.write(json.dumps({"cwd": os.getcwd(), "arguments": sys.argv[1:]}) + "\\n")
if %(by_signal)r:
    os.kill(os.getpid(), signal.SIGTERM)
sys.exit(%(status)d)
"""


def install_installation():
    """A fresh installation: the pictures, a viewer that succeeds, no runs."""
    shutil.rmtree(INSTALLATION, ignore_errors=True)
    os.makedirs(BIN)
    shutil.copytree(PICTURES, SHARED)
    install_viewer(status=0)


def install_viewer(status=0, by_signal=False):
    with open(VIEWER, "w") as f:
        f.write(VIEWER_SCRIPT % {"python": sys.executable, "record": RECORD, "status": status,
                                 "by_signal": by_signal})
    os.chmod(VIEWER, 0o755)


def viewer_runs():
    if not os.path.exists(RECORD):
        return []
    with open(RECORD) as f:
        return [json.loads(line) for line in f]


def png_pixels(path):
    """(width, height, RGBA rows) of a PNG as the project's picture generator writes them."""
    with open(path, "rb") as f:
        return pngfile.read_rgba8(f.read())


def xpm_pixels(path):
    """RGBA pixels (alpha 0 for None) of an XPM picture, row after row."""
    with open(path) as f:
        strings = [line.split('"')[1] for line in f if line.startswith('"')]
    width, height, count, per_pixel = map(int, strings[0].split())
    colours = {}
    for line in strings[1:1 + count]:
        code, value = line[:per_pixel], line[per_pixel:].split()[1]
        colours[code] = None if value == "None" else bytes.fromhex(value[1:]) + b"\xff"
    pixels = []
    for row in strings[1 + count:1 + count + height]:
        pixels += [colours[row[i:i + per_pixel]] for i in range(0, width * per_pixel, per_pixel)]
    return width, height, pixels


class Launcher:
    """The launcher under test, running; its windows as the probe shows them."""

    def __init__(self, directory):
        self.probe_file = os.path.join(directory, "widgets.json")
        if os.path.exists(self.probe_file):
            os.remove(self.probe_file)  # an earlier launcher's
        environment = dict(os.environ, GTK_MODULES=PROBE, ORVANE_WIDGET_PROBE_FILE=self.probe_file)
        self.program = start(PROGRAM, env=environment)
        self.window = find_window(TITLE)
        self.wait_until(lambda windows: windows, "the window is shown")

    def windows(self):
        try:
            with open(self.probe_file) as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return []

    def wait_until(self, condition, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            windows = self.windows()
            if windows and condition(windows):
                return windows
            if time.monotonic() > deadline:
                raise AssertionError("%s: not seen in %s\nstderr: %s"
                                     % (what, windows, self.program.stderr().decode(errors="replace")))
            time.sleep(0.1)

    def main_window(self, windows=None):
        return next(w for w in windows or self.windows() if w["title"] == TITLE)

    def widget(self, name, windows=None):
        return next(w for w in self.main_window(windows)["widgets"] if w["name"] == name)

    def text_of(self, name):
        return self.widget(name)["text"]

    def click(self, name):
        widget = self.widget(name)
        click(self.window, widget["x"] + widget["width"] // 2, widget["y"] + widget["height"] // 2)

    def replace_text(self, name, text):
        """Types `text` over the whole text of an entry."""
        self.click(name)
        press(self.window, "ctrl+a")
        press(self.window, "BackSpace")
        if text:
            type_text(self.window, text)

    def dialogs(self, windows):
        return [w for w in windows if w["title"] != TITLE]

    def wait_for_end(self, timeout=20):
        return self.program.wait(timeout)

    def stderr(self):
        return self.program.stderr().decode(errors="replace")

    def stop(self):
        self.program.__exit__(None, None, None)


class LauncherTestCase(unittest.TestCase):
    def setUp(self):
        install_installation()
        directory = temporary_directory()
        self.directory = directory.__enter__()
        self.addCleanup(directory.__exit__, None, None, None)

    def launch(self):
        launcher = Launcher(self.directory)
        self.addCleanup(launcher.stop)
        return launcher

    def assertEndsWithStatus0(self, launcher):
        self.assertEqual(launcher.wait_for_end(), 0, launcher.stderr())


class WindowTest(LauncherTestCase):
    def test_the_window_holds_every_widget_with_its_settings(self):
        launcher = self.launch()
        window = launcher.main_window()
        self.assertEqual(window["position"], GTK_WIN_POS_CENTER)
        self.assertEqual(window["gravity"], GDK_GRAVITY_CENTER)
        self.assertEqual(launcher.widget("fixed1")["border_width"], BORDER)
        for name, kind, (x, y), (width, height), settings in WIDGETS:
            with self.subTest(widget=name):
                widget = launcher.widget(name)
                self.assertEqual(widget["type"], kind)
                self.assertEqual((widget["fixed_x"], widget["fixed_y"]), (x, y))
                self.assertEqual((widget["x"], widget["y"]), (x + BORDER, y + BORDER))
                self.assertEqual((widget["request_width"], widget["request_height"]), (width, height))
                self.assertTrue(widget["visible"])
                for key, value in settings.items():
                    self.assertEqual(widget[key], value, key)
        self.assertEqual(launcher.stderr(), "")

    def test_every_label_is_wide_enough_for_its_text(self):
        launcher = self.launch()
        launcher.main_window()
        for name in ["label1", "label2", "label3"]:
            with self.subTest(label=name):
                widget = launcher.widget(name)
                self.assertLessEqual(widget["text_width"], widget["width"], widget["text"])

    def test_the_window_is_titled_centred_and_carries_the_projects_pictures(self):
        launcher = self.launch()
        geometry = launcher.main_window()["widgets"][0]
        self.assertEqual(xdotool("getwindowname", launcher.window).strip(), TITLE)
        position = xdotool("getwindowgeometry", "--shell", launcher.window)
        values = dict(line.split("=") for line in position.split())
        self.assertLessEqual(abs(int(values["X"]) - (SCREEN[0] - geometry["width"]) // 2), 1)
        self.assertLessEqual(abs(int(values["Y"]) - (SCREEN[1] - geometry["height"]) // 2), 1)

        width, height, rows = png_pixels(os.path.join(PICTURES, ICON))
        icon = window_property(launcher.window, "_NET_WM_ICON")
        self.assertEqual(icon[:2], [width, height])
        expected = [(a << 24) | (r << 16) | (g << 8) | b
                    for row in rows for r, g, b, a in zip(*[iter(row)] * 4)]
        self.assertEqual(icon[2:2 + width * height], expected)

        width, height, pixels = xpm_pixels(os.path.join(PICTURES, PICTURE))
        shown = bytes.fromhex(launcher.widget("image1")["pixels"])
        self.assertEqual((width, height), (72, 72))
        for index, expected_pixel in enumerate(pixels):
            pixel = shown[4 * index:4 * index + 4]
            if expected_pixel is None:
                self.assertEqual(pixel[3], 0, index)
            else:
                self.assertEqual(pixel, expected_pixel, index)

    def test_the_port_entry_takes_at_most_5_characters(self):
        launcher = self.launch()
        launcher.replace_text("serverPort", "9876543")
        launcher.wait_until(lambda windows: launcher.widget("serverPort", windows)["text"] == "98765",
                            "the port cut to 5 characters")


class StartTest(LauncherTestCase):
    def test_start_with_the_defaults_runs_the_viewer_on_localhost_in_its_directory(self):
        launcher = self.launch()
        launcher.click("start")
        self.assertEndsWithStatus0(launcher)
        self.assertEqual(viewer_runs(), [{"cwd": os.path.realpath(BIN), "arguments": ["localhost"]}])

    def test_the_host_text_reaches_the_viewer_as_one_unchanged_argument(self):
        marks = [os.path.join(self.directory, name) for name in ("semicolon", "substitution", "backquote")]
        hosts = [
            "",
            "  two words  ",
            "host \"double\" 'single'; touch %s $(touch %s) `touch %s` | & > < * ~ \\" % tuple(marks),
        ]
        for host in hosts:
            with self.subTest(host=host):
                install_installation()
                launcher = self.launch()
                launcher.replace_text("serverName", host)
                launcher.replace_text("serverPort", "4242")
                launcher.wait_until(lambda windows: launcher.widget("serverName", windows)["text"] == host
                                    and launcher.widget("serverPort", windows)["text"] == "4242",
                                    "the texts typed")
                launcher.click("start")
                self.assertEndsWithStatus0(launcher)
                self.assertEqual(viewer_runs(), [{"cwd": os.path.realpath(BIN), "arguments": [host]}])
                for mark in marks:
                    self.assertFalse(os.path.exists(mark), mark)


class FailedStartTest(LauncherTestCase):
    def dialog_of(self, launcher, windows):
        dialogs = launcher.dialogs(windows)
        return dialogs[0] if len(dialogs) == 1 else None

    def test_a_failed_viewer_brings_the_dialog_and_the_window_back(self):
        cases = [
            ("status 1", lambda: install_viewer(status=1), 1),
            ("ended by a signal", lambda: install_viewer(by_signal=True), 1),
            ("missing", lambda: os.remove(VIEWER), 0),
            ("not executable", lambda: os.chmod(VIEWER, 0o644), 0),
        ]
        for case, break_viewer, failed_runs in cases:
            with self.subTest(viewer=case):
                install_installation()
                break_viewer()
                launcher = self.launch()
                launcher.replace_text("serverName", "world.example")
                launcher.replace_text("serverPort", "4242")
                launcher.wait_until(lambda windows: launcher.widget("serverName", windows)["text"]
                                    == "world.example", "the host typed")
                launcher.click("start")
                windows = launcher.wait_until(lambda windows: self.dialog_of(launcher, windows),
                                              "the error dialog")
                self.check_dialog(self.dialog_of(launcher, windows))
                self.assertTrue(launcher.program.running())
                self.assertEqual(len(viewer_runs()), failed_runs)

                close = next(w for w in self.dialog_of(launcher, windows)["widgets"]
                             if w["type"] == "GtkButton")
                click(self.dialog_of(launcher, windows)["xid"], close["x"] + close["width"] // 2,
                      close["y"] + close["height"] // 2)
                windows = launcher.wait_until(lambda windows: not launcher.dialogs(windows),
                                              "the dialog closed")
                self.assertEqual(launcher.widget("serverName", windows)["text"], "world.example")
                self.assertEqual(launcher.widget("serverPort", windows)["text"], "4242")

                install_viewer(status=0)
                launcher.click("start")
                self.assertEndsWithStatus0(launcher)
                self.assertEqual(viewer_runs()[failed_runs:],
                                 [{"cwd": os.path.realpath(BIN), "arguments": ["world.example"]}])

    def check_dialog(self, dialog):
        self.assertTrue(dialog["modal"])
        self.assertTrue(dialog["destroy_with_parent"])
        self.assertEqual(dialog["transient_for"], TITLE)
        self.assertEqual(dialog["widgets"][0]["type"], "GtkMessageDialog")
        self.assertEqual(dialog["widgets"][0]["message_type"], GTK_MESSAGE_ERROR)
        texts = [w["text"] for w in dialog["widgets"] if w["type"] == "GtkLabel" and w["text"]]
        self.assertIn(DIALOG_TEXT, texts)
        buttons = [w["label"] for w in dialog["widgets"] if w["type"] == "GtkButton"]
        self.assertEqual(buttons, ["gtk-close"])


class EndingTest(LauncherTestCase):
    def test_cancel_and_the_window_managers_close_end_the_launcher_with_status_0(self):
        cases = [
            ("cancel", lambda launcher: launcher.click("cancel")),
            ("window manager's close", lambda launcher: close_as_window_manager(launcher.window)),
        ]
        for case, end in cases:
            with self.subTest(ending=case):
                launcher = self.launch()
                end(launcher)
                self.assertEndsWithStatus0(launcher)
                self.assertEqual(viewer_runs(), [])


class PicturesTest(LauncherTestCase):
    def test_without_its_pictures_the_launcher_warns_and_still_works(self):
        def missing_directory():
            shutil.rmtree(SHARED)

        def unreadable_icon():
            with open(os.path.join(SHARED, ICON), "wb") as f:
                f.write(b"this is no picture")

        cases = [
            ("directory missing", missing_directory,
             ["Couldn't find pixmap file: %s" % ICON, "Couldn't find pixmap file: %s" % PICTURE], True),
            ("icon unreadable", unreadable_icon, ["Failed to load pixbuf file: %s: " % ICON], False),
        ]
        for case, spoil, warnings, empty_picture in cases:
            with self.subTest(pictures=case):
                install_installation()
                spoil()
                launcher = self.launch()
                self.assertFalse(launcher.main_window()["icon"])
                self.assertIsNone(window_property(launcher.window, "_NET_WM_ICON"))
                self.assertEqual(launcher.widget("image1")["empty"], empty_picture)
                errors = launcher.stderr()
                for warning in warnings:
                    self.assertEqual(errors.count(warning), 1, errors)
                self.assertEqual(len([line for line in errors.splitlines() if line]), len(warnings), errors)
                launcher.click("start")
                self.assertEndsWithStatus0(launcher)
                self.assertEqual(viewer_runs(), [{"cwd": os.path.realpath(BIN), "arguments": ["localhost"]}])


if __name__ == "__main__":
    unittest.main()
