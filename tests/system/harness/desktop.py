"""The X server as a user and a window manager would act on it, for system
tests that run under tests/run-with-display (there is no window manager).

    window = find_window("Title")                 # xdotool search --name
    click(window, x, y)                           # pointer moved, then button 1
    type_text(window, "text")                     # keys into the focused widget
    close_as_window_manager(window)               # a WM_DELETE_WINDOW message
    close_as_window_manager(window, ":5")         # the same on another display
    window_property(window, "_NET_WM_ICON")       # 32-bit items, or None
"""

import ctypes
import ctypes.util
import subprocess
import time

CLIENT_MESSAGE = 33
ANY_PROPERTY_TYPE = 0


def xdotool(*arguments):
    return subprocess.run(["xdotool", *map(str, arguments)], check=True, capture_output=True,
                          text=True, timeout=30).stdout


def find_window(title, timeout=20):
    """The id of the window whose name is `title`, waiting until it exists."""
    deadline = time.monotonic() + timeout
    while True:
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title],
                               capture_output=True, text=True).stdout.split()
        if found:
            return int(found[0])
        if time.monotonic() > deadline:
            raise AssertionError("no window named %r" % title)
        time.sleep(0.05)


def click(window, x, y):
    """Button 1 at (x, y) in the window. The pointer enters first: a GTK
    button takes a click only after the pointer entered it."""
    xdotool("windowfocus", "--sync", window)
    xdotool("mousemove", "--window", window, x, y)
    time.sleep(0.2)
    xdotool("click", "1")


def type_text(window, text):
    xdotool("windowfocus", "--sync", window)
    xdotool("type", "--window", window, "--delay", 20, text)


def press(window, keys):
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "--window", window, keys)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    library = ctypes.CDLL(ctypes.util.find_library("X11"))
    library.XOpenDisplay.restype = ctypes.c_void_p
    library.XOpenDisplay.argtypes = [ctypes.c_char_p]
    library.XInternAtom.restype = ctypes.c_ulong
    library.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    library.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_Event)]
    library.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
        ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_void_p)]
    library.XFlush.argtypes = [ctypes.c_void_p]
    library.XFree.argtypes = [ctypes.c_void_p]
    library.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return library


class _Display:
    def __init__(self, name=None):
        self.name = name

    def __enter__(self):
        self.xlib = _xlib()
        self.display = self.xlib.XOpenDisplay(self.name.encode() if self.name else None)
        if not self.display:
            raise AssertionError("cannot open the X display")
        return self

    def atom(self, name):
        return self.xlib.XInternAtom(self.display, name.encode(), 0)

    def __exit__(self, *exception):
        self.xlib.XCloseDisplay(self.display)


def close_as_window_manager(window, display=None):
    """Asks the window to close as a window manager does: a WM_PROTOCOLS
    client message carrying WM_DELETE_WINDOW. `display`: the name of the X
    display, else $DISPLAY's."""
    with _Display(display) as x:
        event = _Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = x.atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = 0  # CurrentTime
        if not x.xlib.XSendEvent(x.display, window, 0, 0, ctypes.byref(event)):
            raise AssertionError("the client message was not sent")
        x.xlib.XFlush(x.display)


def window_property(window, name):
    """The items of a 32-bit property of the window, or None without it."""
    with _Display() as x:
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        x.xlib.XGetWindowProperty(x.display, window, x.atom(name), 0, 1 << 24, 0, ANY_PROPERTY_TYPE,
                                  ctypes.byref(actual_type), ctypes.byref(actual_format),
                                  ctypes.byref(count), ctypes.byref(remaining), ctypes.byref(data))
        if not data.value:
            return None
        try:
            if actual_format.value != 32:
                raise AssertionError("%s is not a 32-bit property" % name)
            # Xlib hands 32-bit items over as C longs, some sign-extended.
            items = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value]
            return [item & 0xFFFFFFFF for item in items]
        finally:
            x.xlib.XFree(data)
