#!/usr/bin/env python3
"""Draws Orvane's emblem, a ringed planet, into the pictures that the programs
show: the window icon orvane-icon-new.png (64 x 64, RGBA) and the launcher's
picture orvane-icon-72x72.xpm (72 x 72).

    make-pictures.py OUTPUT-DIRECTORY
"""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "worlds", "tools"))
from media import write_png  # noqa: E402

SAMPLES = 4  # per side of a pixel, for smooth edges
PLANET_RADIUS = 0.6
PLANET_COLOUR = (40, 120, 210)
RING_COLOUR = (245, 190, 60)
RING_TILT = math.radians(-22)
RING_AXES = (0.98, 0.3)  # outer half-axes of the ring's ellipse
RING_WIDTH = 0.2  # the inner ellipse is this much smaller, as a ratio
LIGHT = (-0.45, -0.55, 0.7)


def normalised(vector):
    length = math.sqrt(sum(c * c for c in vector))
    return [c / length for c in vector]


LIGHT_DIRECTION = normalised(LIGHT)


def planet(x, y):
    """The planet's colour at (x, y) or None outside it: a lit sphere with a
    highlight and a few bands."""
    distance = math.hypot(x, y)
    if distance > PLANET_RADIUS:
        return None
    nx, ny = x / PLANET_RADIUS, y / PLANET_RADIUS
    nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
    lit = max(0.0, nx * LIGHT_DIRECTION[0] + ny * LIGHT_DIRECTION[1] + nz * LIGHT_DIRECTION[2])
    band = 0.88 + 0.12 * math.cos(ny * 9)
    shine = lit ** 24
    return [min(255.0, c * (0.25 + 0.85 * lit) * band + 255 * 0.6 * shine) for c in PLANET_COLOUR]


def ring(x, y):
    """(colour, in front of the planet) at (x, y), or None off the ring."""
    rx = x * math.cos(RING_TILT) + y * math.sin(RING_TILT)
    ry = -x * math.sin(RING_TILT) + y * math.cos(RING_TILT)
    reach = math.hypot(rx / RING_AXES[0], ry / RING_AXES[1])
    inner = 1 - RING_WIDTH
    if not inner <= reach <= 1:
        return None
    across = (reach - inner) / RING_WIDTH  # 0 at the inner edge, 1 at the outer
    shade = 0.65 + 0.35 * math.sin(across * math.pi)
    return [c * shade for c in RING_COLOUR], ry > 0


def sample(x, y):
    """RGBA (floats, alpha 0..1) of the emblem at (x, y) in [-1, 1]^2."""
    ring_here = ring(x, y)
    planet_here = planet(x, y)
    if ring_here and (ring_here[1] or not planet_here):
        return ring_here[0] + [1.0]
    if planet_here:
        return planet_here + [1.0]
    return [0.0, 0.0, 0.0, 0.0]


def emblem(size):
    """pixel(x, y) -> (r, g, b, a) bytes of the emblem drawn size x size."""
    def pixel(px, py):
        total = [0.0, 0.0, 0.0, 0.0]
        for i in range(SAMPLES):
            for j in range(SAMPLES):
                x = (px + (i + 0.5) / SAMPLES) / size * 2 - 1
                y = (py + (j + 0.5) / SAMPLES) / size * 2 - 1
                r, g, b, a = sample(x, y)
                total = [total[0] + r * a, total[1] + g * a, total[2] + b * a, total[3] + a]
        alpha = total[3] / (SAMPLES * SAMPLES)
        if alpha == 0:
            return (0, 0, 0, 0)
        return tuple(round(c / total[3]) for c in total[:3]) + (round(alpha * 255),)
    return pixel


XPM_CHARACTERS = "".join(chr(c) for c in range(35, 127) if chr(c) != "\\")


def xpm_code(index):
    return XPM_CHARACTERS[index // len(XPM_CHARACTERS)] + XPM_CHARACTERS[index % len(XPM_CHARACTERS)]


def write_xpm(path, name, size, pixel):
    """An XPM of two characters a pixel: half-transparent pixels become None,
    colours are rounded to 16 levels a channel."""
    codes = {None: "  "}
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r, g, b, a = pixel(x, y)
            colour = None if a < 128 else "#%02X%02X%02X" % tuple(min(255, round(c / 17) * 17) for c in (r, g, b))
            if colour not in codes:
                codes[colour] = xpm_code(len(codes) - 1)
            row.append(codes[colour])
        rows.append("".join(row))
    lines = ["/* XPM */", "static char *%s[] = {" % name, '"%d %d %d 2",' % (size, size, len(codes))]
    lines += ['"%s c %s",' % (code, colour or "None") for colour, code in codes.items()]
    lines += ['"%s",' % row for row in rows[:-1]] + ['"%s"' % rows[-1], "};"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main(output_directory):
    os.makedirs(output_directory, exist_ok=True)
    write_png(os.path.join(output_directory, "orvane-icon-new.png"), 64, 64, emblem(64), alpha=True)
    write_xpm(os.path.join(output_directory, "orvane-icon-72x72.xpm"), "orvane_icon_72x72", 72, emblem(72))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("Syntax: make-pictures.py OUTPUT-DIRECTORY")
    main(sys.argv[1])
