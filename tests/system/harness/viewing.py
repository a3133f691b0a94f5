"""Running the real viewer in system tests: a private X server whose screen
can be read, the viewer in a private mount namespace (a fresh, empty /var,
so a fresh cache /var/orvane/client-data, where the trees it runs from stay
visible), keys and the mouse through xdotool.

    with Display() as display, FakeWorldHost(...) as host:
        with Viewer(display) as viewer:
            host.accept_viewer()
            ...
            display.screen().pixel(512, 384)     # (r, g, b), from the top left
            viewer.key("s")

`prepare` is shell text run in the namespace before the viewer starts (to
set up /var/orvane in some way); `user`, a pair (user, group), runs the viewer as that user.
"""

import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import time

import programs

WINDOW_TITLE = "ORVANE interactive client"


class Screen:
    """One XWD image of the X server's screen (32 bits a pixel, BGRA)."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, ncolors = fields[0], fields[19]
        self.width, self.height = fields[4], fields[5]
        self.bytes_per_line = fields[12]
        self.pixels = data[header_size + 12 * ncolors:]

    def pixel(self, x, y):
        """(r, g, b) at x, y from the top left."""
        at = y * self.bytes_per_line + 4 * x
        b, g, r = self.pixels[at], self.pixels[at + 1], self.pixels[at + 2]
        return (r, g, b)

    def rows(self, y1, y2):
        """The raw pixels of the rows from y1 to y2 (from the top)."""
        return self.pixels[y1 * self.bytes_per_line:y2 * self.bytes_per_line]

    def count(self, test, box=None, step=2):
        """Pixels of the box (x1, y1, x2, y2) whose colour passes `test`."""
        x1, y1, x2, y2 = box or (0, 0, self.width, self.height)
        return sum(1 for y in range(y1, y2, step) for x in range(x1, x2, step) if test(self.pixel(x, y)))


def reddish(c):
    return c[0] > 150 and c[1] < 80 and c[2] < 80


def greenish(c):
    return c[1] > 150 and c[0] < 80 and c[2] < 80


def blueish(c):
    return c[2] > 150 and c[0] < 80 and c[1] < 80


class Display:
    """A private Xvfb of 1024x768 whose frame buffer is a file."""

    def __init__(self):
        self.directory = tempfile.mkdtemp(prefix="orvane-display-")
        os.chmod(self.directory, 0o755)

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-fbdir", self.directory,
             "-noreset", "-nolisten", "tcp", "-ac"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.number = f.readline().strip()
        if not self.number:
            self.__exit__()
            raise AssertionError("the X server did not start")
        self.name = ":" + self.number
        return self

    def __exit__(self, *exception):
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.directory, ignore_errors=True)

    def screen(self):
        with open(os.path.join(self.directory, "Xvfb_screen0"), "rb") as f:
            return Screen(f.read())

    def wait_for_screen(self, test, timeout=30, what="the picture"):
        """The first screen that passes `test`."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if test(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError("the screen did not show " + what)
            time.sleep(0.2)

    def environment(self):
        env = dict(os.environ)
        env.update(DISPLAY=self.name, SDL_VIDEODRIVER="x11", LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy",
                   LP_NUM_THREADS="2")
        env.pop("XAUTHORITY", None)
        return env

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *map(str, arguments)], env=self.environment(), check=True,
                              capture_output=True, text=True, timeout=30).stdout


NAMESPACE_SCRIPT = """set -e
mount --make-rprivate /
printf '%s\\n' {kept} | {mount_fresh} /var 755 >/dev/null
{prepare}
exec {run} "$@"
"""


def kept_visible(*directories):
    """Shell words for the directories that stay visible over the fresh /var."""
    return " ".join(shlex.quote(d) for d in directories if d)


def opened_for_others(path):
    """Shell text for the namespace that lets another user reach `path`: the
    outermost directory on its way that others may not enter (a checkout
    made in a private temporary directory) is covered with an open tmpfs that
    holds its entries again, each bound from the original."""
    closed = [d for d in ancestors(path) if not os.stat(d).st_mode & 0o001]
    if not closed:
        return ""
    top = closed[0]
    return ("mkdir /var/.orvane-closed\nmount --bind '{top}' /var/.orvane-closed\n"
            "mount -t tmpfs -o mode=755 tmpfs '{top}'\n"
            "for entry in /var/.orvane-closed/* /var/.orvane-closed/.[!.]*; do\n"
            "  [ -e \"$entry\" ] || continue\n"
            "  target='{top}'/\"${{entry##*/}}\"\n"
            "  if [ -d \"$entry\" ]; then mkdir \"$target\"; else : > \"$target\"; fi\n"
            "  mount --bind \"$entry\" \"$target\"\n"
            "done\n").format(top=top)


def ancestors(path):
    """`path` and the directories above it, outermost first."""
    path = os.path.realpath(path)
    found = []
    while True:
        found.append(path)
        parent = os.path.dirname(path)
        if parent == path:
            return list(reversed(found))
        path = parent


class Viewer:
    def __init__(self, display, args=("localhost",), prepare="", user=None, stdin=None, env=None, cache=None,
                 program="viewer"):
        """`cache`: a directory of this machine that the viewer sees as
        /var/orvane/client-data; `program`: "viewer-test-deadline" for the
        build whose file connections end after the test deadline."""
        self.display = display
        if cache is not None:
            prepare = ("mkdir -m 700 -p /var/orvane/client-data\nmount --bind '%s' /var/orvane/client-data\n" % cache
                       + prepare)
        viewer = programs.find_program(program)
        run = ""
        if user:
            prepare = opened_for_others(os.path.dirname(viewer)) + prepare
            run = "setpriv --reuid=%s --regid=%s --clear-groups" % user
        kept = kept_visible(os.path.dirname(viewer), programs.source_dir(), programs.binary_dir(), cache)
        mount_fresh = shlex.quote(os.path.join(programs.source_dir(), "tests", "mount-fresh-tmpfs"))
        script = NAMESPACE_SCRIPT.format(kept=kept, mount_fresh=mount_fresh, prepare=prepare, run=run)
        environment = display.environment()
        environment.update(env or {})
        self.program = programs.start("/usr/bin/unshare", ["-m", "sh", "-c", script, "viewer", viewer, *args],
                                      env=environment, stdin=stdin)
        self.window = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.program.__exit__(*exception)

    def stderr(self):
        return self.program.stderr().decode("latin-1")

    def wait_for_line(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while text not in self.stderr():
            if not self.program.running() and text not in self.stderr():
                raise AssertionError("the viewer ended without %r:\n%s" % (text, self.stderr()))
            if time.monotonic() > deadline:
                raise AssertionError("the viewer did not write %r:\n%s" % (text, self.stderr()))
            time.sleep(0.05)

    def wait_for_match(self, pattern, timeout=30):
        """Waits until standard error holds a match of the regular expression `pattern`."""
        deadline = time.monotonic() + timeout
        while not re.search(pattern, self.stderr()):
            if time.monotonic() > deadline:
                raise AssertionError("the viewer did not write a match of %r:\n%s" % (pattern, self.stderr()))
            time.sleep(0.2)

    def wait(self, timeout=30):
        return self.program.wait(timeout)

    def find_window(self):
        if self.window is None:
            self.wait_for_line("The default font is")
            self.window = self.display.xdotool("search", "--sync", "--name", WINDOW_TITLE).split()[0]
            self.display.xdotool("windowfocus", "--sync", self.window)
        return self.window

    def key(self, *keys):
        self.find_window()
        self.display.xdotool("key", "--delay", "60", *keys)

    def key_outside_the_keymap(self, key):
        """A key whose keysym the keyboard map lacks: xdotool maps it to a
        spare keycode only while it types, so the viewer must read the event
        before the map is put back."""
        self.find_window()
        self.display.xdotool("key", "--delay", "500", key)

    def key_down(self, key):
        self.find_window()
        self.display.xdotool("keydown", key)

    def key_up(self, key):
        self.find_window()
        self.display.xdotool("keyup", key)

    def click(self, x, y, button=1):
        """A click at x, y from the window's top left."""
        self.find_window()
        self.display.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.1)
        self.display.xdotool("click", button)

    def drag(self, x1, y1, x2, y2):
        self.find_window()
        self.display.xdotool("mousemove", "--sync", x1, y1)
        time.sleep(0.1)
        self.display.xdotool("mousedown", 1)
        time.sleep(0.1)
        self.display.xdotool("mousemove", "--sync", x2, y2)
        time.sleep(0.1)
        self.display.xdotool("mouseup", 1)
