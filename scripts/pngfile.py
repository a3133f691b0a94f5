"""PNG files with the Python standard library, for the build's picture
generators (scripts/, worlds/) and the tests alike.

    import pngfile
    data = pngfile.encode_png(2, 1, pngfile.RGBA, 8, [[(255, 0, 0, 255), (0, 0, 255, 255)]])
    width, height, rows = pngfile.read_rgba8(data)
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"

GRAY, RGB, PALETTE, GRAY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GRAY: 1, RGB: 3, PALETTE: 1, GRAY_ALPHA: 2, RGBA: 4}

# Adam7: (first column, first row, column step, row step) of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
         (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def from_scanlines(width, height, color_type, bit_depth, scanlines, palette=None, trns=None,
                   interlaced=False, gamma=None, level=6):
    """The bytes of a PNG whose image data, before compression, is
    `scanlines` (each row with its filter byte in front)."""
    header = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0,
                         1 if interlaced else 0)
    chunks = chunk(b"IHDR", header)
    if gamma is not None:
        chunks += chunk(b"gAMA", struct.pack(">I", round(gamma * 100000)))
    if palette is not None:
        chunks += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        chunks += chunk(b"tRNS", trns)
    return SIGNATURE + chunks + chunk(b"IDAT", zlib.compress(bytes(scanlines), level)) + chunk(b"IEND", b"")


def _pack_row(samples, bit_depth):
    """One row of samples (ints) as bytes, filter type 0 in front."""
    if bit_depth == 16:
        data = b"".join(struct.pack(">H", s) for s in samples)
    elif bit_depth == 8:
        data = bytes(samples)
    else:
        per_byte = 8 // bit_depth
        out = bytearray()
        for start in range(0, len(samples), per_byte):
            byte = 0
            group = samples[start:start + per_byte]
            for i, s in enumerate(group):
                byte |= s << (8 - bit_depth * (i + 1))
            out.append(byte)
        data = bytes(out)
    return b"\0" + data


def encode_png(width, height, color_type, bit_depth, pixels, palette=None, trns=None,
               interlaced=False, gamma=None, level=6):
    """The bytes of a PNG. `pixels[y][x]` is a tuple of the kind's samples
    (a palette index alone for palette pictures)."""
    channels = CHANNELS[color_type]
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        columns = range(x0, width, dx)
        if not columns:
            continue
        for y in range(y0, height, dy):
            samples = []
            for x in columns:
                samples.extend(pixels[y][x][:channels])
            raw += _pack_row(samples, bit_depth)
    return from_scanlines(width, height, color_type, bit_depth, raw, palette, trns, interlaced, gamma, level)


def read_rgba8(data):
    """(width, height, RGBA rows) of an unfiltered, not interlaced 8-bit
    RGBA PNG, as the generators write them."""
    data = data[len(SIGNATURE):]
    chunks, idat = {}, b""
    while data:
        length, kind = struct.unpack(">I4s", data[:8])
        body, data = data[8:8 + length], data[12 + length:]
        chunks[kind] = body
        if kind == b"IDAT":
            idat += body
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour_type) == (8, RGBA)
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]
