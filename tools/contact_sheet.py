#!/usr/bin/env python3
"""Renders the glyph atlas as a labelled 16 x 16 contact sheet.

    contact_sheet.py ATLAS.bmp OUT.png [--scale N]

Every glyph is drawn white on black, scaled up N times (default 4), in a grid
of thin grey lines.  The rows are labelled 0x0_ .. 0xF_ down the left and the
columns _0 .. _F along the top, in the atlas's own glyphs at half the scale.
"""
import argparse
import struct
import sys
import zlib

GLYPH_WIDTH = 8
GLYPH_HEIGHT = 16
COLUMNS = 16
ROWS = 16

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (96, 96, 96)
LABEL = (200, 200, 200)


def read_glyphs(data):
    """Returns the 256 glyphs of an atlas BMP as lists of 16 row bytes (MSB = column 0)."""
    if data[:2] != b"BM":
        raise ValueError("not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if (width, height, bits) != (COLUMNS * GLYPH_WIDTH, ROWS * GLYPH_HEIGHT, 32):
        raise ValueError(f"expected a 128 x 256 image of 32-bit pixels, got "
                         f"{width} x {height} of {bits} bits")
    glyphs = [[0] * GLYPH_HEIGHT for _ in range(COLUMNS * ROWS)]
    for y in range(height):
        stored = offset + (height - 1 - y) * width * 4
        glyph_row, row = divmod(y, GLYPH_HEIGHT)
        for x in range(width):
            alpha = data[stored + x * 4 + 3]
            if alpha:
                glyph = glyph_row * COLUMNS + x // GLYPH_WIDTH
                glyphs[glyph][row] |= 0x80 >> (x % GLYPH_WIDTH)
    return glyphs


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [bytearray(bytes(colour) * width) for _ in range(height)]

    def fill(self, x, y, w, h, colour):
        run = bytes(colour) * w
        for row in self.pixels[y:y + h]:
            row[x * 3:(x + w) * 3] = run

    def glyph(self, bits, x, y, scale, colour):
        for row, byte in enumerate(bits):
            for column in range(GLYPH_WIDTH):
                if byte & (0x80 >> column):
                    self.fill(x + column * scale, y + row * scale, scale, scale, colour)

    def text(self, glyphs, string, x, y, scale, colour):
        for i, char in enumerate(string):
            self.glyph(glyphs[ord(char)], x + i * GLYPH_WIDTH * scale, y, scale, colour)

    def png(self):
        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body)))
        raw = b"".join(b"\0" + bytes(row) for row in self.pixels)
        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def contact_sheet(glyphs, scale):
    label_scale = max(1, scale // 2)
    cell_w = GLYPH_WIDTH * scale
    cell_h = GLYPH_HEIGHT * scale
    pitch_x = cell_w + 1
    pitch_y = cell_h + 1
    margin = GLYPH_WIDTH * label_scale
    label_w = 4 * GLYPH_WIDTH * label_scale
    label_h = GLYPH_HEIGHT * label_scale
    left = margin + label_w + margin
    top = margin + label_h + margin // 2
    canvas = Canvas(left + COLUMNS * pitch_x + 1 + margin, top + ROWS * pitch_y + 1 + margin, BLACK)

    # Column labels "_0".."_F" centred over the cells, just the digit if "_0" does not fit.
    wide = 2 * GLYPH_WIDTH * label_scale <= cell_w
    for column in range(COLUMNS):
        label = f"_{column:X}" if wide else f"{column:X}"
        text_w = len(label) * GLYPH_WIDTH * label_scale
        x = left + 1 + column * pitch_x + (cell_w - text_w) // 2
        canvas.text(glyphs, label, x, margin, label_scale, LABEL)
    for row in range(ROWS):
        y = top + 1 + row * pitch_y + (cell_h - label_h) // 2
        canvas.text(glyphs, f"0x{row:X}_", margin, y, label_scale, LABEL)

    # The grid, then the glyphs inside its cells.
    grid_w = COLUMNS * pitch_x + 1
    grid_h = ROWS * pitch_y + 1
    for i in range(COLUMNS + 1):
        canvas.fill(left + i * pitch_x, top, 1, grid_h, GREY)
    for i in range(ROWS + 1):
        canvas.fill(left, top + i * pitch_y, grid_w, 1, GREY)
    for index, bits in enumerate(glyphs):
        row, column = divmod(index, COLUMNS)
        canvas.glyph(bits, left + 1 + column * pitch_x, top + 1 + row * pitch_y, scale, WHITE)
    return canvas.png()


def main(argv):
    parser = argparse.ArgumentParser(description="Renders the glyph atlas as a contact sheet.")
    parser.add_argument("atlas", help="the atlas BMP made by make_atlas.py")
    parser.add_argument("output", help="the PNG to write")
    parser.add_argument("--scale", type=int, default=4, help="pixels per glyph pixel (default 4)")
    args = parser.parse_args(argv[1:])
    if args.scale < 1:
        parser.error("--scale must be at least 1")
    with open(args.atlas, "rb") as f:
        data = f.read()
    try:
        glyphs = read_glyphs(data)
    except (ValueError, struct.error, IndexError) as error:
        sys.exit(f"{args.atlas}: {error}")
    with open(args.output, "wb") as out:
        out.write(contact_sheet(glyphs, args.scale))


if __name__ == "__main__":
    main(sys.argv)
