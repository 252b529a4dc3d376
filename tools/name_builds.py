#!/usr/bin/env python3
"""Writes into a web page the names of its builds' files, so that the page
asks for its own files alone.

    name_builds.py PAGE.html SCRIPT.js [JSPI.js]

Each SCRIPT.js is one build of the page's program, its .wasm beside it; the
build's hash is the first 16 hex digits of the SHA-256 of the two files, and
the page asks for them as SCRIPT.js?v=HASH and SCRIPT.wasm?v=HASH. The first
goes into the page's data-hash attribute, the second (the JSPI build) into
data-jspi-hash (src/app/web/shell.html's loader reads them). A page already
named is named again: the attributes are replaced, whatever they held.
"""
import hashlib
import re
import sys


def build_hash(script):
    """The hash of the build whose script is SCRIPT (a .js, its .wasm beside it)."""
    digest = hashlib.sha256()
    for name in (script, re.sub(r"\.js$", ".wasm", script)):
        with open(name, "rb") as f:
            digest.update(f.read())
        digest.update(b"\0")
    return digest.hexdigest()[:16]


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit("usage: name_builds.py PAGE.html SCRIPT.js [JSPI.js]")
    page, scripts = argv[1], argv[2:]
    with open(page, encoding="utf-8") as f:
        text = f.read()
    for attribute, script in zip(("data-hash", "data-jspi-hash"), scripts):
        text, count = re.subn(f' {attribute}="[0-9a-f]*"', f' {attribute}="{build_hash(script)}"', text)
        if count != 1:
            sys.exit(f"name_builds.py: {page} has {count} {attribute} attributes, not one")
    with open(page, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
