#!/usr/bin/env python3
"""Writes a machine-readable Debian copyright file from licence notices.

    debian_copyright.py OUT NAME SOURCE-URL FILES=NOTICE[=COMMENT]...

Each NOTICE is an MIT licence as the project keeps them (LICENSE,
licenses/luau.txt): a title line, "Copyright (c) ..." lines, then the
permission text.  Each becomes one Files paragraph, with FILES (a pattern
such as "*" or "luau/*") as its Files field, its copyright lines, and the
licence text under the short name Expat, indented as the format wants it,
and COMMENT, when given, as its Comment field.
"""
import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
COPYRIGHT = re.compile(r"^Copyright \(c\) (.+)$")


def paragraph(files, notice_path, comment):
    with open(notice_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    holders = [m.group(1) for m in map(COPYRIGHT.match, lines) if m]
    if not holders:
        raise ValueError(f"{notice_path}: no Copyright (c) line")
    start = next(i for i, line in enumerate(lines) if line.startswith("Permission is hereby granted"))
    text = lines[start:]
    while text and not text[-1].strip():
        text.pop()
    out = [f"Files: {files}", "Copyright: " + holders[0]]
    out += [" " + holder for holder in holders[1:]]
    if comment:
        out.append("Comment: " + comment)
    out.append("License: Expat")
    out += [" " + line if line.strip() else " ." for line in text]
    return "\n".join(out)


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    out_path, name, source = argv[1:4]
    header = f"Format: {FORMAT}\nUpstream-Name: {name}\nSource: {source}"
    paragraphs = [header]
    try:
        for spec in argv[4:]:
            files, notice, comment = (spec.split("=", 2) + [""])[:3]
            paragraphs.append(paragraph(files, notice, comment))
    except (OSError, ValueError, StopIteration) as error:
        sys.exit(f"debian_copyright.py: {error}")
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("\n\n".join(paragraphs) + "\n")


if __name__ == "__main__":
    main(sys.argv)
