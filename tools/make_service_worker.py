#!/usr/bin/env python3
"""Writes the web page's service worker for one build.

    make_service_worker.py TEMPLATE OUT.js FILE...

TEMPLATE is src/app/web/service_worker.js; in it BUILD becomes the first 16
hex digits of the SHA-256 of the FILEs (each one's name and bytes, in the
order given) and FILES the list of their names, which the worker keeps,
but for a .html FILE: the page, kept under the address it gives (in the
zip it is index.html).  The FILEs are the page's own files in OUT.js's
folder; a new build of any of them gives a new worker, which the browsers
then install.
"""
import hashlib
import json
import os
import sys


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: make_service_worker.py TEMPLATE OUT.js FILE...")
    template, out, files = argv[1], argv[2], argv[3:]
    digest = hashlib.sha256()
    for name in files:
        digest.update(os.path.basename(name).encode() + b"\0")
        with open(name, "rb") as f:
            digest.update(f.read())
        digest.update(b"\0")
    with open(template, encoding="utf-8") as f:
        text = f.read()
    names = json.dumps([os.path.basename(name) for name in files if not name.endswith(".html")])
    text = text.replace('"view-BUILD"', json.dumps("view-" + digest.hexdigest()[:16]))
    text = text.replace("const files = FILES;", f"const files = {names};")
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
