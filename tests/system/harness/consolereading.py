"""Reading the viewer's console off the screen: its text is drawn with the
default font (scripts/make-default-font.py) in pure colours, so each 8 x 13
cell of a line is matched against the font's glyphs.

    lines = console_lines(display.screen())      # [(text, colour), ...]
    input_line(display.screen())                 # the prompt and typed text

Lines are numbered from the top of the fully shown console (8 lines kept);
empty slots read as ("", None).
"""

import importlib.util
import os

WIDTH, HEIGHT = 8, 13
SCREEN_HEIGHT = 768
LINES_NO = 8
CHARACTERS = (1024 - 20) // WIDTH
COLOURS = {(255, 255, 255): "white", (255, 0, 0): "red", (0, 255, 0): "green", (255, 255, 0): "yellow",
           (0, 0, 255): "blue"}


def _load_font():
    path = os.path.join(os.environ.get("ORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..")),
                        "scripts", "make-default-font.py")
    spec = importlib.util.spec_from_file_location("make_default_font", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    glyphs = {}
    for character, entry in module.GLYPHS.items():
        rows = module.glyph_rows(entry)
        mask = tuple(tuple(pixel == "x" for pixel in row) for row in rows)
        glyphs.setdefault(mask, character)
    return glyphs


GLYPHS = _load_font()


def _cell_mask(screen, x, bottom, colour):
    """The cell whose lower left pixel is (x, bottom) from the window's
    bottom left, as rows from the top: True where the pixel is `colour`."""
    return tuple(tuple(screen.pixel(x + i, SCREEN_HEIGHT - 1 - (bottom + HEIGHT - 1 - row)) == colour
                       for i in range(WIDTH)) for row in range(HEIGHT))


def _colour_of(screen, bottom):
    counts = {}
    for y in range(bottom, bottom + HEIGHT):
        for x in range(10, 10 + CHARACTERS * WIDTH, 2):
            c = screen.pixel(x, SCREEN_HEIGHT - 1 - y)
            if c in COLOURS:
                counts[c] = counts.get(c, 0) + 1
    return max(counts, key=counts.get) if counts else None


def read_text(screen, x, bottom, colour, characters=CHARACTERS):
    """The characters drawn in `colour` from (x, bottom); '?' for a cell that
    is no glyph of the font, trailing blanks dropped."""
    text = ""
    for i in range(characters):
        text += GLYPHS.get(_cell_mask(screen, x + i * WIDTH, bottom, colour), "?")
    return text.rstrip()


def line_bottom(i, lines_no=LINES_NO):
    """Where line i (from 1) of the shown console stands."""
    position = (lines_no + 1) * HEIGHT + 20
    return position - i * HEIGHT - 10


def console_lines(screen, lines_no=LINES_NO):
    lines = []
    for i in range(1, lines_no + 1):
        bottom = line_bottom(i, lines_no)
        colour = _colour_of(screen, bottom)
        lines.append((read_text(screen, 10, bottom, colour), COLOURS[colour]) if colour else ("", None))
    return lines


def texts(screen, lines_no=LINES_NO):
    return [text for text, _ in console_lines(screen, lines_no)]


def input_line(screen):
    """The input line in white, without the blinking cursor."""
    return read_text(screen, 10, 10, (255, 255, 255)).replace(chr(1), "").rstrip()
