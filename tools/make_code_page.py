#!/usr/bin/env python3
"""Writes the font's code page as text for the browser's page.

    make_code_page.py FONT.txt OUT.js

The page copies the grid's rows into text that screen readers speak: cell
byte n becomes the character that glyph n of assets/font.txt depicts, named
by its header line ("0xNN what it depicts (U+XXXX)", or "0xNN C name" for
printable ASCII).  The blanks are spaces; the placeholder, which stands for
no character, is U+FFFD REPLACEMENT CHARACTER; the checkered patch is U+2591
LIGHT SHADE.  OUT.js sets Module["codePage"] to the 256 characters in index
order, for emcc --pre-js.
"""
import json
import re
import sys

HEADER = re.compile(r"^0x([0-9A-Fa-f]{2}) (.*)$")
NAMED = {"space": " ", "blank": " ", "placeholder": "\ufffd", "checkered patch": "\u2591"}


def character(index, text):
    code = re.search(r"\(U\+([0-9A-Fa-f]{4,6})\)$", text)
    if code:
        return chr(int(code.group(1), 16))
    if text in NAMED:
        return NAMED[text]
    if 0x21 <= index <= 0x7E and text[:1] == chr(index):
        return chr(index)
    raise ValueError(f"glyph 0x{index:02X} ({text}) names no character")


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    page = {}
    with open(argv[1], encoding="utf-8") as font:
        for line in font:
            match = HEADER.match(line.rstrip("\n"))
            if match:
                index = int(match.group(1), 16)
                try:
                    page[index] = character(index, match.group(2).strip())
                except ValueError as error:
                    sys.exit(f"{argv[1]}: {error}")
    if sorted(page) != list(range(256)):
        sys.exit(f"{argv[1]}: not the 256 glyphs 0x00 to 0xFF")
    text = "".join(page[i] for i in range(256))
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write(f'Module["codePage"] = {json.dumps(text)};\n')


if __name__ == "__main__":
    main(sys.argv)
