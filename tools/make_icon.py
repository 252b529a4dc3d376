#!/usr/bin/env python3
"""Draws the program's icon from the glyph atlas, for the hicolor icon theme.

    make_icon.py ATLAS.bmp OUTDIR NAME SIZE...

The icon is the game's cursor on a mine, "[*]", in the atlas's own glyphs:
white ink on black inside the window's one-pixel dark grey border, on a
24 x 24 canvas, scaled up with whole pixels.  Each SIZE (a multiple of 24)
becomes OUTDIR/SIZExSIZE/apps/NAME.png.
"""
import argparse
import os
import struct
import sys

from contact_sheet import GLYPH_HEIGHT, GLYPH_WIDTH, BLACK, WHITE, Canvas, read_glyphs

TEXT = "[*]"
SIDE = len(TEXT) * GLYPH_WIDTH  # 24: the text fills the width
BORDER = (46, 46, 46)  # the colour of the window's border ring


def icon(glyphs, scale):
    side = SIDE * scale
    canvas = Canvas(side, side, BLACK)
    canvas.fill(0, 0, side, scale, BORDER)
    canvas.fill(0, side - scale, side, scale, BORDER)
    canvas.fill(0, 0, scale, side, BORDER)
    canvas.fill(side - scale, 0, scale, side, BORDER)
    canvas.text(glyphs, TEXT, 0, (SIDE - GLYPH_HEIGHT) // 2 * scale, scale, WHITE)
    return canvas.png()


def main(argv):
    parser = argparse.ArgumentParser(description="Draws the icon from the glyph atlas.")
    parser.add_argument("atlas", help="the atlas BMP made by make_atlas.py")
    parser.add_argument("outdir", help="the icon theme directory to write into")
    parser.add_argument("name", help="the icon's name, without .png")
    parser.add_argument("sizes", type=int, nargs="+", help=f"icon sizes, multiples of {SIDE}")
    args = parser.parse_args(argv[1:])
    for size in args.sizes:
        if size < SIDE or size % SIDE:
            parser.error(f"size {size} is not a multiple of {SIDE}")
    with open(args.atlas, "rb") as f:
        data = f.read()
    try:
        glyphs = read_glyphs(data)
    except (ValueError, struct.error, IndexError) as error:
        sys.exit(f"{args.atlas}: {error}")
    for size in args.sizes:
        folder = os.path.join(args.outdir, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, args.name + ".png"), "wb") as out:
            out.write(icon(glyphs, size // SIDE))


if __name__ == "__main__":
    main(sys.argv)
