"""A small scene for the viewer's picture tests: a red box type (id 3) in
the fake world host's files, a white light, and a fixed camera at
(10, 2, 2) looking along +z, so a box at (10, 0, 10) stands in the middle
of the picture.

    with Scene() as scene:
        scene.host.send("(update-objects (5 10.0 0.0 10.0 0.0 1 #t))")
        scene.red_pixels()
"""

import contextlib
import os
import tempfile
import time

import archives
import png
from fakehost import FakeWorldHost
from viewing import Display, Viewer

def red(c):
    """The box's red, lit or not by the world's light (not the faint ambient)."""
    return c[0] > 40 and c[0] > 3 * max(c[1], c[2])


CAMERA = "(set-fixed-camera 10.0 2.0 2.0 1.5707964 0.0)"


def box_files(directory, frames=1):
    """The box grows by a tenth at each of its `frames` animation frames."""
    archives.box_model_archive(os.path.join(directory, "box.ar"), colour=(255, 0, 0, 255), frames=frames,
                               height_step=0.1)
    with open(os.path.join(directory, "box.ar"), "rb") as f:
        box = f.read()
    return {"box.ar": box, "floor.png": png.solid_png(4, 4, (0, 0, 255, 255)),
            "wall.png": png.solid_png(4, 4, (0, 255, 0, 255))}


class Scene:
    def __init__(self, objects=((5, 3, 10, 0, 10),), textures=("",) * 6, roles=None, light=True, frames=1,
                 files=None, game=("test-world", "Test world"), **viewer_options):
        """`files`: more files on the fake world host, name to bytes; `game`:
        the (name, pretty name) of the welcome."""
        self.extra_files = files or {}
        self.game = game
        self.objects = objects
        self.textures = textures
        self.roles = roles
        self.light = light
        self.frames = frames
        self.viewer_options = viewer_options

    def __enter__(self):
        # What is up when a step fails is taken down again.
        with contextlib.ExitStack() as parts:
            work = parts.enter_context(tempfile.TemporaryDirectory(prefix="orvane-scene-"))
            self.display = parts.enter_context(Display())
            files = box_files(work, self.frames)
            files.update(self.extra_files)
            self.host = parts.enter_context(FakeWorldHost(files=files))
            self.viewer = parts.enter_context(Viewer(self.display, **self.viewer_options))
            self.host.accept_viewer()
            self.host.send_welcome(types=[(3, "box", "box.ar", 1.0)], roles=self.roles, textures=self.textures,
                                   objects=self.objects, game=self.game)
            if self.light:
                self.host.send("(begin (create-lights (1 1)) (update-lights (1 10.0 5.0 0.5 1.0 1.0 1.0)))")
            self.host.send(CAMERA)
            self.sync()
            self.viewer.find_window()
            self.parts = parts.pop_all()
        return self

    def __exit__(self, *exception):
        self.parts.__exit__(*exception)

    def sync(self, tag="synced", frames=3):
        """Waits until the viewer has handled every message sent so far, and
        for `frames` - 1 more frames on the screen. The viewer answers an echo
        after the frame of the cycle that handled it is swapped, so each round
        trip is one more frame."""
        for _ in range(frames):
            self.host.send("(echo %s)" % tag)
            self.host.wait_for("(%s)" % tag)

    def sync_choices(self, timeout=10):
        """Waits until a choices dialog asked for by the messages sent so far
        takes clicks. It slides in from when the viewer handles the request
        and takes none before it stands in its place, where one frame shows
        it as the frame before did; then two more frames."""
        self.sync()
        deadline = time.monotonic() + timeout
        shown = self.dialog_rows()
        while True:
            self.sync(frames=1)
            before, shown = shown, self.dialog_rows()
            if shown == before:
                break
            if time.monotonic() > deadline:
                raise AssertionError("the choices dialog did not come to rest")
        self.sync()

    def dialog_rows(self):
        """The top of the screen, where a choices dialog stands."""
        return self.display.screen().rows(0, 200)

    def red_pixels(self, box=(0, 60, 1024, 620)):
        """Red pixels in the 3D view (between the dialog and the console)."""
        return self.display.screen().count(red, box)

    def red_centre_x(self, box=(0, 60, 1024, 620)):
        screen = self.display.screen()
        xs = [x for y in range(box[1], box[3], 4) for x in range(box[0], box[2], 4) if red(screen.pixel(x, y))]
        return sum(xs) / len(xs) if xs else None
