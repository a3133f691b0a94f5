#!/usr/bin/env python3
"""Converts an X window dump (the XWD file that Xvfb keeps with -fbdir, 32
bits a pixel, as at depth 24) into a PNG file.

    xwd-to-png.py Xvfb_screen0 screenshot.png
"""

import struct
import sys

from pngfile import RGB, from_scanlines


def read_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise SystemExit("only 32 bits a pixel are supported, not %d" % bits_per_pixel)
    pixels = data[header_size + 12 * ncolors:]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
        row = bytearray(3 * width)
        # LSBFirst (0): B, G, R, unused; MSBFirst: unused, R, G, B.
        if byte_order == 0:
            row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]
        else:
            row[0::3], row[1::3], row[2::3] = line[1::4], line[2::4], line[3::4]
        rows.append(bytes(row))
    return width, height, rows


def png(width, height, rows):
    return from_scanlines(width, height, RGB, 8, b"".join(b"\0" + row for row in rows))


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: xwd-to-png.py INPUT.xwd OUTPUT.png")
    with open(sys.argv[1], "rb") as f:
        width, height, rows = read_xwd(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(png(width, height, rows))


if __name__ == "__main__":
    main()
