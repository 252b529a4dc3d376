#!/usr/bin/env python3
"""Writes the font's code page as text, for the browser's page and the desktop.

    make_code_page.py FONT.txt OUT.js
    make_code_page.py FONT.txt OUT.cpp

Screen readers speak the grid's rows as text, one table for every platform: cell
byte n becomes the character that glyph n of assets/font.txt depicts, named
by its header line ("0xNN what it depicts (U+XXXX)", or "0xNN C name" for
printable ASCII).  The blanks are spaces; the placeholder, which stands for
no character, is U+FFFD REPLACEMENT CHARACTER; the checkered patch is U+2591
LIGHT SHADE.  OUT.js sets Module["codePage"] to the 256 characters in index
order, for emcc --pre-js; OUT.cpp defines view::codePageCharacter (see
src/display/include/view/screen_text.h) over the same 256, as UTF-8.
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
    with open(argv[2], "w", encoding="utf-8") as out:
        if argv[2].endswith(".cpp"):
            out.write(cpp(page))
        else:
            text = "".join(page[i] for i in range(256))
            out.write(f'Module["codePage"] = {json.dumps(text)};\n')


def cpp(page):
    """The table as C++: each character's UTF-8 bytes, escaped, so that the
    source stays ASCII whatever the compiler takes its input to be."""
    rows = []
    for index in range(256):
        utf8 = page[index].encode("utf-8")
        escaped = "".join(f"\\x{byte:02X}" if byte >= 0x80 or chr(byte) in '"\\' else chr(byte)
                          for byte in utf8)
        rows.append(f'    {{"{escaped}", {len(utf8)}}},  // 0x{index:02X}')
    return ("// Made by tools/make_code_page.py from assets/font.txt.\n"
            '#include "view/screen_text.h"\n\n'
            "namespace view {\n\n"
            "namespace {\n\n"
            "struct Character {\n"
            "    const char* bytes;\n"
            "    std::size_t length;\n"
            "};\n\n"
            "constexpr Character kCodePage[256] = {\n" + "\n".join(rows) + "\n};\n\n"
            "}  // namespace\n\n"
            "std::string_view codePageCharacter(std::uint8_t cell) {\n"
            "    return {kCodePage[cell].bytes, kCodePage[cell].length};\n"
            "}\n\n"
            "}  // namespace view\n")


if __name__ == "__main__":
    main(sys.argv)
