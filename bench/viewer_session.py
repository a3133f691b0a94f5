#!/usr/bin/env python3
"""Benchmarks of the viewer against the real world host, each in a network
namespace of its own (run it through tests/run-in-network-namespace) with a
private virtual display and Mesa's software renderer.

    tests/run-in-network-namespace python3 bench/viewer_session.py BUILD_DIRECTORY [--seconds S]

frames     1,000 moving box models in view: the viewer's own frame-rate
           line over S seconds (default 30; target 50 frames a second, late
           in under 2% of cycles). LP_NUM_THREADS is fixed at 2.
downloads  one 50 MB file, then 1,000 small files, at the first start:
           the viewer's time from its first progress line to its last,
           beside a plain TCP copy of the same bytes in the same run
           (target: at least 70% of the copy's speed).
"""

import argparse
import os
import re
import socket
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(SOURCE, "tests", "fixtures"), os.path.join(SOURCE, "tests", "system", "harness")]
import archives  # noqa: E402
import worlds  # noqa: E402
from crowd import write_crowd_world  # noqa: E402
from hosting import WorldHost  # noqa: E402
from viewing import Display, Viewer  # noqa: E402

# The whole crowd in view: every object is drawn in every frame.
CAMERA = ("(lambda (role) (send-to-current-client '(begin (set-far-plane-distance 1000.0) "
          "(set-fixed-camera 200.0 45.0 0.5 1.5707964 -0.35))))")


def box_archive(directory):
    path = os.path.join(directory, "box-source.ar")
    archives.box_model_archive(path, colour=(200, 40, 40, 255), width=4.0, height=4.0, depth=4.0)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def crowd_world(directory):
    world = os.path.join(directory, "crowd")
    write_crowd_world(world, (4, 4, 4), 50,
                      roles=[worlds.Role("player", commands=[worlds.Command("start", code=CAMERA)])],
                      objects=[("light", 200, 45, 100)], files={"mover.ar": box_archive(directory)})
    return world


SCREENSHOT = None


def frames(seconds):
    with tempfile.TemporaryDirectory(prefix="orvane-bench-") as directory:
        world = crowd_world(directory)
        os.environ["ORVANE_BINARY_DIR"] = BUILD
        with Display() as display, WorldHost(world), Viewer(display) as viewer:
            viewer.wait_for_line("The default font is")
            time.sleep(seconds + 1.5)
            if SCREENSHOT:
                with open(SCREENSHOT, "wb") as f, open(os.path.join(display.directory, "Xvfb_screen0"), "rb") as s:
                    f.write(s.read())
            lines = re.findall(r"([\d.]+) FPS: client late in ([\d.]+)% of cycles \(([\d.]+)% in the last 15 seconds\)",
                               viewer.stderr())
    print("frames, 1,000 moving box models, llvmpipe with LP_NUM_THREADS=2:")
    for fps, overall, sample in lines:
        print("  %s frames a second; late in %s%% of cycles so far, %s%% in the last 15 s" % (fps, overall, sample))


def plain_copy(files, target):
    """Seconds to send the files over one loopback TCP connection and write them."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)

    def serve():
        connection, _ = listener.accept()
        with connection:
            for path in files:
                with open(path, "rb") as f:
                    connection.sendall(b"\x08")
                    connection.sendall(os.path.getsize(path).to_bytes(8, "little"))
                    connection.sendfile(f)

    thread = threading.Thread(target=serve)
    thread.start()
    start = time.monotonic()
    with socket.create_connection(listener.getsockname()) as s:
        stream = s.makefile("rb")
        for i, _ in enumerate(files):
            stream.read(1)
            size = int.from_bytes(stream.read(8), "little")
            with open(os.path.join(target, "copy-%d" % i), "wb") as out:
                left = size
                while left:
                    piece = stream.read(min(left, 1 << 20))
                    out.write(piece)
                    left -= len(piece)
    elapsed = time.monotonic() - start
    thread.join()
    listener.close()
    return elapsed


def timed_downloads(display, world, names):
    """Seconds from the first progress line to the last "... done"."""
    with tempfile.TemporaryDirectory(prefix="orvane-cache-") as cache, WorldHost(world):
        os.chmod(cache, 0o700)
        with Viewer(display, cache=cache) as viewer:
            first = last = None
            deadline = time.monotonic() + 300
            while time.monotonic() < deadline:
                text = viewer.stderr()
                if first is None and "Downloading the file" in text:
                    first = time.monotonic()
                if "Downloading the file %s... done" % names[-1] in text:
                    last = time.monotonic()
                    break
                time.sleep(0.002)
            return last - first


def downloads():
    os.environ["ORVANE_BINARY_DIR"] = BUILD
    with tempfile.TemporaryDirectory(prefix="orvane-bench-") as directory, Display() as display:
        for what, sizes in [("one 50 MB file", [50 * 1024 * 1024]), ("1,000 files of 4 KB", [4096] * 1000)]:
            world = os.path.join(directory, "world-%d" % len(sizes))
            names = ["file-%04d.bin" % i for i in range(len(sizes))]
            payload = {name: os.urandom(size) for name, size in zip(names, sizes)}
            worlds.write_world(world, roles=[worlds.plain_role()], files=payload)
            viewer_seconds = timed_downloads(display, world, sorted(names))
            copies = os.path.join(directory, "copies")
            os.makedirs(copies, exist_ok=True)
            copy_seconds = plain_copy([os.path.join(world, n) for n in sorted(names)], copies)
            total = sum(sizes)
            print("downloads, %s: viewer %.3f s (%.1f MB/s), plain TCP copy %.3f s (%.1f MB/s): %.0f%% of the copy"
                  % (what, viewer_seconds, total / viewer_seconds / 1e6, copy_seconds, total / copy_seconds / 1e6,
                     100 * copy_seconds / viewer_seconds))


def main():
    global BUILD, SCREENSHOT
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--screenshot", help="an XWD file of the crowd's last frame")
    parser.add_argument("which", nargs="*", default=["frames", "downloads"])
    options = parser.parse_args()
    BUILD = os.path.abspath(options.build)
    SCREENSHOT = options.screenshot
    if "frames" in options.which:
        frames(options.seconds)
    if "downloads" in options.which:
        downloads()


if __name__ == "__main__":
    main()
