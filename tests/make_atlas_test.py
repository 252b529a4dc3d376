"""tools/make_atlas.py: the font source's faults are reported by glyph and line,
a well-formed source becomes the atlas BMP.

    python3 -m unittest tests/make_atlas_test.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(ROOT, "tools", "make_atlas.py")
FONT = os.path.join(ROOT, "assets", "font.txt")

BLANK_ROW = "........"


def source_lines():
    """A well-formed source: a comment, then 256 blank glyphs with a blank line after each."""
    lines = ["; test font"]
    for n in range(256):
        lines.append(f"0x{n:02X} glyph {n}")
        lines.extend([BLANK_ROW] * 16)
        lines.append("")
    return lines


def header(lines, n):
    """Index into lines of glyph n's header."""
    return lines.index(f"0x{n:02X} glyph {n}")


def run_tool(text, directory):
    path = os.path.join(directory, "font.txt")
    with open(path, "w") as f:
        f.write(text)
    out = os.path.join(directory, "atlas.bmp")
    result = subprocess.run([sys.executable, TOOL, path, out], capture_output=True, text=True)
    return result, out


# Each fault: what it does to the lines, and the glyph and (1-based) line the
# message must name.
def short_glyph(lines):
    del lines[header(lines, 0x41) + 16]
    return 0x41, header(lines, 0x41) + 1


def long_glyph(lines):
    at = header(lines, 0x10) + 17
    lines.insert(at, BLANK_ROW)
    return 0x10, at + 1


def long_row(lines):
    at = header(lines, 0x7A) + 5
    lines[at] = BLANK_ROW + "."
    return 0x7A, at + 1


def short_row(lines):
    at = header(lines, 0x00) + 1
    lines[at] = "......."
    return 0x00, at + 1


def bad_character(lines):
    at = header(lines, 0xC9) + 9
    lines[at] = "...x...."
    return 0xC9, at + 1


def missing_index(lines):
    start = header(lines, 0x42)
    del lines[start:start + 18]
    return 0x42, header(lines, 0x43) + 1


def repeated_index(lines):
    at = header(lines, 0x42)
    lines[at] = "0x41 glyph 65 again"
    return 0x41, at + 1


def out_of_order(lines):
    first, second = header(lines, 0x30), header(lines, 0x31)
    lines[first], lines[second] = lines[second], lines[first]
    return 0x30, first + 1


def missing_at_end(lines):
    start = header(lines, 0xFF)
    del lines[start:]
    return 0xFF, len(lines)


def trailing_garbage(lines):
    lines.append("garbage")
    return 0xFF, len(lines)


def text_after_rows(lines):
    at = header(lines, 0x21) - 1       # the blank line after glyph 0x20
    lines[at] = "stray text"
    return 0x20, at + 1


def text_between_glyphs(lines):
    at = header(lines, 0x21)
    lines.insert(at, "stray text")
    return 0x21, at + 1


def blank_line_inside(lines):
    at = header(lines, 0x80) + 8
    lines.insert(at, "")
    return 0x80, header(lines, 0x80) + 1


def header_without_name(lines):
    at = header(lines, 0x55)
    lines[at] = "0x55"
    return 0x55, at + 1


FAULTS = [
    short_glyph, long_glyph, long_row, short_row, bad_character, missing_index,
    repeated_index, out_of_order, missing_at_end, trailing_garbage,
    text_after_rows, text_between_glyphs, blank_line_inside, header_without_name,
]


class MalformedSource(unittest.TestCase):
    def test_each_fault_names_the_glyph_and_the_line(self):
        for fault in FAULTS:
            with self.subTest(fault.__name__), tempfile.TemporaryDirectory() as directory:
                lines = source_lines()
                glyph, line = fault(lines)
                result, out = run_tool("\n".join(lines) + "\n", directory)
                self.assertNotEqual(result.returncode, 0)
                message = result.stderr.strip()
                self.assertIn(f"font.txt:{line}: glyph 0x{glyph:02X}: ", message)
                self.assertEqual(message.count("\n"), 0, message)
                self.assertFalse(os.path.exists(out), "no image is written")


class WellFormedSource(unittest.TestCase):
    def test_one_ink_pixel_lands_at_its_place_in_the_image(self):
        # Glyph 0x5B row 2 column 6: image x = 11 * 8 + 6, y = 5 * 16 + 2, rows stored bottom-up.
        lines = source_lines()
        lines[header(lines, 0x5B) + 3] = "......#."
        with tempfile.TemporaryDirectory() as directory:
            result, out = run_tool("\n".join(lines) + "\n", directory)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, "rb") as f:
                data = f.read()
        self.assertEqual(len(data), 131210)
        pixels = [data[i:i + 4] for i in range(138, len(data), 4)]
        ink = [i for i, p in enumerate(pixels) if p == b"\xff\xff\xff\xff"]
        self.assertEqual(ink, [(255 - (5 * 16 + 2)) * 128 + 11 * 8 + 6])
        self.assertEqual(set(pixels) - {b"\xff\xff\xff\xff"}, {b"\x1d\x1d\x1d\x00"})

    def test_the_real_font_converts(self):
        with tempfile.TemporaryDirectory() as directory:
            out = os.path.join(directory, "atlas.bmp")
            result = subprocess.run([sys.executable, TOOL, FONT, out],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, "rb") as f:
                data = f.read()
        self.assertEqual(len(data), 131210)
        self.assertEqual(data[:2], b"BM")


if __name__ == "__main__":
    unittest.main()
