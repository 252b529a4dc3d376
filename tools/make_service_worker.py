#!/usr/bin/env python3
"""Writes the web page's service worker for one build.

    make_service_worker.py TEMPLATE OUT.js MANIFEST FILE...

TEMPLATE is src/app/web/service_worker.js. In it BUILD becomes the first 16
hex digits of the SHA-256 of the MANIFEST and the FILEs (each one's name and
bytes, in the order given, a build's .wasm after its .js), START the page's
start address as MANIFEST's start_url gives it, relative to the worker, and
FILES and BUILDS what the worker keeps:
  - a .js FILE is one build of the program, its .wasm beside it: BUILDS maps
    the build's name (the script's, without .js) to the two files as the
    page asks for them, with the build's hash (tools/finish_page.py); the
    worker keeps the one build the page runs;
  - a .html FILE is the page, already finished (finish_page.py): in the hash
    alone, since the worker keeps the page under the address it was visited
    by (in the zip it is index.html);
  - any other FILE is kept as it is (FILES).
The files are in OUT.js's folder, as is MANIFEST; a new build of any of them
gives a new worker, which the browsers then install.
"""
import hashlib
import json
import os
import re
import sys
from urllib.parse import urljoin

from finish_page import build_hash


def main(argv):
    if len(argv) < 5:
        sys.exit("usage: make_service_worker.py TEMPLATE OUT.js MANIFEST FILE...")
    template, out, manifest, files = argv[1], argv[2], argv[3], argv[4:]
    hashed = [manifest]
    for name in files:
        hashed.append(name)
        if name.endswith(".js"):
            hashed.append(re.sub(r"\.js$", ".wasm", name))
    digest = hashlib.sha256()
    for name in hashed:
        digest.update(os.path.basename(name).encode() + b"\0")
        with open(name, "rb") as f:
            digest.update(f.read())
        digest.update(b"\0")
    with open(manifest, encoding="utf-8") as f:
        # Resolved beside the manifest, then written relative to the worker
        # (they are in one folder).
        folder = "https://page.invalid/folder/"
        start = urljoin(folder + os.path.basename(manifest), json.load(f).get("start_url", "."))
        start = "./" + start[len(folder):] if start.startswith(folder) else start
    builds = {}
    for name in files:
        if name.endswith(".js"):
            base = os.path.basename(name)[:-len(".js")]
            version = build_hash(name)
            builds[base] = [f"{base}.js?v={version}", f"{base}.wasm?v={version}"]
    kept = [os.path.basename(name) for name in files if not name.endswith((".js", ".html"))]
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for name, value in (("BUILD", "view-" + digest.hexdigest()[:16]), ("START", start), ("FILES", kept),
                        ("BUILDS", builds)):
        placeholder = re.compile(rf"(= |\(){name}([;,])")
        if len(placeholder.findall(text)) != 1:
            sys.exit(f"make_service_worker.py: {template} has not one {name} to write")
        text = placeholder.sub(lambda m: m.group(1) + json.dumps(value) + m.group(2), text)
    # The comments are the template's reader's; each browser fetches the worker.
    text = re.sub(r"^[ \t]*//.*\n", "", text, flags=re.M)
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
