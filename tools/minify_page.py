#!/usr/bin/env python3
"""Minifies the scripts and the style sheet written into a page: each
inline <script> of the page is given to the closure compiler (simple
optimisations: its local names shortened, its blanks and comments left out;
its global names, which the page's scripts share, kept) and written back in
its place; each <style> loses its comments and the blanks that mean nothing
(around braces, semicolons and commas, and after colons; never in a quoted
string, nor before a colon, where a blank is a selector's descendant).

    minify_page.py CLOSURE IN.html OUT.html

The page is fetched on every visit, and its worker fetches it once more; a
first visit's weight has little room. A <script> with a src, or holding an
Emscripten placeholder ({{{ ... }}}), is left as it is. The closure compiler
failing on a script fails the whole (nothing is written).
"""
import re
import subprocess
import sys
import tempfile


def minify(closure, script):
    """SCRIPT's text as the closure compiler gives it back."""
    with tempfile.NamedTemporaryFile("w", suffix=".js", encoding="utf-8") as source:
        source.write(script)
        source.flush()
        done = subprocess.run(
            [closure, "--compilation_level", "SIMPLE", "--language_out", "NO_TRANSPILE",
             "--warning_level", "QUIET", "--js", source.name],
            capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"minify_page.py: the closure compiler failed:\n{done.stderr}")
    return done.stdout


def minify_style(sheet):
    """SHEET without its comments and meaningless blanks."""
    parts = re.split(r"(\"[^\"]*\"|'[^']*')", sheet)
    for i in range(0, len(parts), 2):
        text = re.sub(r"/\*.*?\*/", "", parts[i], flags=re.S)
        text = re.sub(r"\s+", " ", text)
        text = re.sub(r"\s*([{};,])\s*", r"\1", text)
        parts[i] = re.sub(r":\s+", ":", text).replace(";}", "}")
    return "".join(parts).strip()


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: minify_page.py CLOSURE IN.html OUT.html")
    closure, page, out = argv[1:]
    with open(page, encoding="utf-8") as f:
        text = f.read()

    def replace(match):
        opening, script = match.group(1), match.group(2)
        if " src=" in opening or "{{{" in script:
            return match.group(0)
        return f"{opening}{minify(closure, script).strip()}</script>"

    text = re.sub(r"(<script\b[^>]*>)(.*?)</script>", replace, text, flags=re.S)
    text = re.sub(r"(<style>)(.*?)</style>", lambda m: f"{m.group(1)}{minify_style(m.group(2))}</style>",
                  text, flags=re.S)
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
