#!/usr/bin/env python3
"""Finishes a linked web page: writes in the names of its builds' files, so
that the page asks for its own files alone, and leaves out what only its
reader needs (comments, indentation).

    finish_page.py PAGE.html SCRIPT.js [JSPI.js]

Each SCRIPT.js is one build of the page's program, its .wasm beside it; the
build's hash is the first 16 hex digits of the SHA-256 of the two files, and
the page asks for them as SCRIPT.js?v=HASH and SCRIPT.wasm?v=HASH. The first
goes into the page's data-hash attribute, the second (the JSPI build) into
data-jspi-hash (src/app/web/shell.html's loader reads them). A page already
finished is finished again: the attributes are replaced, whatever they held.

Left out: HTML comments, CSS comments in <style>, script lines that are a //
comment alone, and every line's leading blanks (the page has no <pre> and no
string across lines). The page is fetched on every visit, and its worker
fetches it once more: that is a fifth of it, gzipped.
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


def shorten(text):
    """The page without its comments and indentation."""
    parts = re.split(r"(<script\b.*?</script>|<style\b.*?</style>)", text, flags=re.S)
    for i, part in enumerate(parts):
        if part.startswith("<script"):
            part = re.sub(r"^[ \t]*//.*\n", "", part, flags=re.M)
        elif part.startswith("<style"):
            part = re.sub(r"/\*.*?\*/", "", part, flags=re.S)
        else:
            part = re.sub(r"<!--.*?-->", "", part, flags=re.S)
        parts[i] = part
    return re.sub(r"^[ \t]+|^\n", "", "".join(parts), flags=re.M)


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit("usage: finish_page.py PAGE.html SCRIPT.js [JSPI.js]")
    page, scripts = argv[1], argv[2:]
    with open(page, encoding="utf-8") as f:
        text = f.read()
    for attribute, script in zip(("data-hash", "data-jspi-hash"), scripts):
        text, count = re.subn(f' {attribute}="[0-9a-f]*"', f' {attribute}="{build_hash(script)}"', text)
        if count != 1:
            sys.exit(f"finish_page.py: {page} has {count} {attribute} attributes, not one")
    with open(page, "w", encoding="utf-8") as f:
        f.write(shorten(text))


if __name__ == "__main__":
    main(sys.argv)
