#!/usr/bin/env python3
"""Draws the program's icon from the glyph atlas, for the hicolor icon theme.

    make_icon.py ATLAS.bmp OUTDIR NAME SIZE...

The icon is the game's cursor on a mine, "[*]", in the atlas's own glyphs:
white ink on black inside the window's one-pixel dark grey border, on a
24 x 24 canvas, scaled up with whole pixels.  Each SIZE becomes
OUTDIR/SIZExSIZE/apps/NAME.png: a multiple of 24 is filled by the icon, any
other size of at least 24 holds it at the largest whole scale that fits,
centred on black (the web page's 512 x 512 icon).
"""
import argparse
import os
import struct
import sys

from contact_sheet import GLYPH_HEIGHT, GLYPH_WIDTH, BLACK, WHITE, Canvas, read_glyphs

TEXT = "[*]"
SIDE = len(TEXT) * GLYPH_WIDTH  # 24: the text fills the width
BORDER = (46, 46, 46)  # the colour of the window's border ring


def icon(glyphs, size):
    scale = size // SIDE
    side = SIDE * scale
    at = (size - side) // 2
    canvas = Canvas(size, size, BLACK)
    canvas.fill(at, at, side, scale, BORDER)
    canvas.fill(at, at + side - scale, side, scale, BORDER)
    canvas.fill(at, at, scale, side, BORDER)
    canvas.fill(at + side - scale, at, scale, side, BORDER)
    canvas.text(glyphs, TEXT, at, at + (SIDE - GLYPH_HEIGHT) // 2 * scale, scale, WHITE)
    return canvas.png()


def main(argv):
    parser = argparse.ArgumentParser(description="Draws the icon from the glyph atlas.")
    parser.add_argument("atlas", help="the atlas BMP made by make_atlas.py")
    parser.add_argument("outdir", help="the icon theme directory to write into")
    parser.add_argument("name", help="the icon's name, without .png")
    parser.add_argument("sizes", type=int, nargs="+", help=f"icon sizes, at least {SIDE}")
    args = parser.parse_args(argv[1:])
    for size in args.sizes:
        if size < SIDE:
            parser.error(f"size {size} is less than {SIDE}")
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
            out.write(icon(glyphs, size))


if __name__ == "__main__":
    main(sys.argv)
