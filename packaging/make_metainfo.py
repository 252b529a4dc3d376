#!/usr/bin/env python3
"""Writes the AppStream metainfo file: TEMPLATE (packaging/metainfo.xml.in,
configured by CMake) with its RELEASES line made the releases of the Debian
CHANGELOG, newest first, each with its version (without an epoch), its date
and its items.

    make_metainfo.py TEMPLATE CHANGELOG OUT.xml
"""
import email.utils
import re
import sys
from html import escape

HEADER = re.compile(r"^(\S+) \(([^)\s]+)\) ")
TRAILER = re.compile(r"^ -- .+ <[^>]*>  (.+)$")


def releases(path):
    """The changelog's entries as (version, YYYY-MM-DD, [item, ...])."""
    entries, entry, item = [], None, None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if HEADER.match(line):
                if entry is not None:
                    sys.exit(f"{path}:{number}: an entry begins before the last one's trailer")
                entry = (HEADER.match(line).group(2).split(":")[-1], [])
                continue
            trailer = TRAILER.match(line)
            if trailer:
                if entry is None:
                    sys.exit(f"{path}:{number}: a trailer without its entry")
                date = email.utils.parsedate_to_datetime(trailer.group(1))
                if not entry[1]:
                    sys.exit(f"{path}:{number}: version {entry[0]} has no items")
                entries.append((entry[0], date.date().isoformat(), entry[1]))
                entry = None
            elif line.startswith("  * ") and entry is not None:
                entry[1].append(line[4:].strip())
            elif line.startswith("    ") and entry is not None and entry[1]:
                entry[1][-1] += " " + line.strip()
            elif line.strip() and entry is not None:
                sys.exit(f"{path}:{number}: not an item of version {entry[0]}: {line}")
    if entry is not None:
        sys.exit(f"{path}: version {entry[0]} has no trailer")
    if not entries:
        sys.exit(f"{path}: no entries")
    return entries


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: make_metainfo.py TEMPLATE CHANGELOG OUT.xml")
    template, changelog, out = argv[1:]
    lines = []
    for version, date, items in releases(changelog):
        lines.append(f'    <release version="{escape(version)}" date="{date}">')
        lines.append("      <description>")
        lines.append("        <ul>")
        lines += [f"          <li>{escape(item, quote=False)}</li>" for item in items]
        lines.append("        </ul>")
        lines.append("      </description>")
        lines.append("    </release>")
    with open(template, encoding="utf-8") as f:
        text = f.read()
    if text.count("    RELEASES\n") != 1:
        sys.exit(f"{template}: no RELEASES line")
    with open(out, "w", encoding="utf-8") as f:
        f.write(text.replace("    RELEASES\n", "\n".join(lines) + "\n"))


if __name__ == "__main__":
    main(sys.argv)
