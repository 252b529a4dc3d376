#!/usr/bin/env python3
"""Draws the glyph atlas image from the font source.

    make_atlas.py FONT.txt OUT.bmp

FONT.txt holds the 256 glyphs as text (its format is described at the top of
assets/font.txt).  OUT.bmp is a 128 x 256 BMP with a BITMAPV5HEADER, 32 bits
per pixel with an alpha mask: glyph n sits at x = (n % 16) * 8, y = (n // 16) * 16
in image coordinates (y = 0 at the top), background pixels are 1D 1D 1D 00 and
ink pixels FF FF FF FF in file order.

A malformed source stops with exit status 1 and one message of the form
`FILE:LINE: glyph 0xNN: what is wrong`.
"""
import re
import struct
import sys

GLYPH_COUNT = 256
GLYPH_WIDTH = 8
GLYPH_HEIGHT = 16
ATLAS_COLUMNS = 16
ATLAS_WIDTH = ATLAS_COLUMNS * GLYPH_WIDTH                          # 128
ATLAS_HEIGHT = GLYPH_COUNT // ATLAS_COLUMNS * GLYPH_HEIGHT         # 256

BACKGROUND = bytes((0x1D, 0x1D, 0x1D, 0x00))   # blue, green, red, alpha
INK = bytes((0xFF, 0xFF, 0xFF, 0xFF))

FILE_HEADER_SIZE = 14
INFO_HEADER_SIZE = 124
PIXEL_OFFSET = FILE_HEADER_SIZE + INFO_HEADER_SIZE                 # 138
PIXEL_BYTES = ATLAS_WIDTH * ATLAS_HEIGHT * 4                       # 131072
FILE_SIZE = PIXEL_OFFSET + PIXEL_BYTES                             # 131210

HEADER_LINE = re.compile(r"0x([0-9A-Fa-f]{2})(?:[ \t]+(\S.*))?")
ROW_CHARS = frozenset(".#")


class FontError(Exception):
    """A fault in the font source, at a line, in a glyph."""

    def __init__(self, line, glyph, what):
        super().__init__(what)
        self.line = line
        self.glyph = glyph
        self.what = what

    def describe(self, path):
        return f"{path}:{self.line}: glyph 0x{self.glyph:02X}: {self.what}"


def parse_font(text):
    """Parses the font source into 256 glyphs of 16 row bytes (MSB = column 0).

    Raises FontError for the first fault found.
    """
    glyphs = []
    header_lines = {}
    rows = None            # rows of the glyph being read, None between glyphs
    header_line = 0
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()         # the newline that ends the last line

    def close_glyph():
        if len(rows) != GLYPH_HEIGHT:
            raise FontError(header_line, len(glyphs),
                            f"has {len(rows)} rows, needs {GLYPH_HEIGHT}")
        glyphs.append(rows)

    for number, line in enumerate(lines, start=1):
        line = line.rstrip("\r")
        header = HEADER_LINE.fullmatch(line)
        is_row = line != "" and set(line) <= ROW_CHARS

        if rows is not None and not header and line != "" and not line.startswith(";"):
            # A row of the glyph being read.
            index = len(glyphs)
            if len(rows) == GLYPH_HEIGHT:
                what = ("has more than 16 rows" if is_row
                        else f"unexpected text after its 16 rows: {line!r}")
                raise FontError(number, index, what)
            for column, char in enumerate(line):
                if char not in ROW_CHARS:
                    raise FontError(number, index,
                                    f"row {len(rows)} column {column}: {char!r} is neither "
                                    "'.' (background) nor '#' (ink)")
            if len(line) != GLYPH_WIDTH:
                raise FontError(number, index,
                                f"row {len(rows)} is {len(line)} characters wide, "
                                f"needs {GLYPH_WIDTH}")
            rows.append(int(line.replace(".", "0").replace("#", "1"), 2))
            continue

        if rows is not None:
            close_glyph()       # a blank line, a comment or the next header ends it
            rows = None

        if line == "" or line.startswith(";"):
            continue
        expected = len(glyphs)
        if not header:
            if expected == GLYPH_COUNT:
                raise FontError(number, GLYPH_COUNT - 1,
                                f"unexpected text after the last glyph: {line!r}")
            if is_row and glyphs:
                raise FontError(number, expected - 1,
                                "a row after the end of its rows (a stray blank line or "
                                "comment inside the glyph?)")
            raise FontError(number, expected,
                            f"expected the header '0x{expected:02X} NAME', found {line!r}")
        index = int(header.group(1), 16)
        if index in header_lines:
            raise FontError(number, index, f"repeated (first at line {header_lines[index]})")
        if index != expected:
            raise FontError(number, expected, f"missing (found glyph 0x{index:02X} in its place)")
        if not header.group(2):
            raise FontError(number, index, "the header does not say what the glyph depicts")
        header_lines[index] = number
        header_line = number
        rows = []

    if rows is not None:
        close_glyph()
    if len(glyphs) != GLYPH_COUNT:
        last = len(lines)
        raise FontError(last, len(glyphs), "missing (the file ends before it)")
    return glyphs


def atlas_bmp(glyphs):
    """Lays 256 glyphs of 16 row bytes (MSB = column 0) out as the atlas BMP."""
    assert len(glyphs) == GLYPH_COUNT and all(len(g) == GLYPH_HEIGHT for g in glyphs)
    file_header = struct.pack("<2sIHHI", b"BM", FILE_SIZE, 0, 0, PIXEL_OFFSET)
    info_header = struct.pack(
        "<IiiHHIIiiII" "IIII" "I36s" "III" "IIII",
        INFO_HEADER_SIZE, ATLAS_WIDTH, ATLAS_HEIGHT,   # positive height: bottom-up
        1, 32, 3,                                      # planes, bits, BI_BITFIELDS
        PIXEL_BYTES, 2835, 2835, 0, 0,                 # 72 dpi, no colour table
        0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,
        0x73524742, bytes(36),                         # LCS_sRGB, no end points
        0, 0, 0,                                       # gammas
        2, 0, 0, 0)                                    # LCS_GM_GRAPHICS, no profile
    pixels = bytearray()
    for y in reversed(range(ATLAS_HEIGHT)):
        glyph_row, row = divmod(y, GLYPH_HEIGHT)
        for column in range(ATLAS_COLUMNS):
            bits = glyphs[glyph_row * ATLAS_COLUMNS + column][row]
            for x in range(GLYPH_WIDTH):
                pixels += INK if bits & (0x80 >> x) else BACKGROUND
    data = file_header + info_header + bytes(pixels)
    assert len(file_header) == FILE_HEADER_SIZE and len(info_header) == INFO_HEADER_SIZE
    assert len(data) == FILE_SIZE
    return data


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: make_atlas.py FONT.txt OUT.bmp")
    source, target = argv[1:]
    with open(source, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    try:
        glyphs = parse_font(text)
    except FontError as error:
        sys.exit(error.describe(source))
    with open(target, "wb") as out:
        out.write(atlas_bmp(glyphs))


if __name__ == "__main__":
    main(sys.argv)
