#!/usr/bin/env python3
"""The README's table of platforms, read from the tables that own its lists:
the Debian suites and their display systems (scripts/lib/debian-roots.sh),
the browser engines and the page's builds each runs (tests/web/engines.mjs),
the scales the end-to-end rows try (tests/e2e/high_dpi_test.cpp, the dense
screen's server in tests/e2e/CMakeLists.txt, tests/e2e/wine/wine_game_test.cpp),
the page's pixel ratios (tests/web/page.test.mjs), the Windows build's pinned
SDL (deps/sdl/Cargo.lock) and CI's steps (.ci/run), each of which must be
there.

  tools/platforms_table.py [ROOT]               prints the table
  tools/platforms_table.py --check README.md    fails, with a diff, unless the
                                                README's table is the one printed
  tools/platforms_table.py --write README.md    puts it there

The table stands between the README's lines BEGIN and END (below). A file
that no longer has what is read here fails with a line naming it.
"""
import difflib
import re
import sys
from pathlib import Path

BEGIN = "<!-- The platforms: tools/platforms_table.py writes this table. -->"
END = "<!-- End of the platforms. -->"

# What SDL each Debian release gives; a release new to the suites' table
# needs its line here.
DEBIAN_SDL = {
    "Debian 12": "SDL 2's own library, 2.26",
    "Debian 13": "SDL 2's own library, 2.32",
    "Debian 14": "sdl2-compat 2.32 over SDL 3.4",
}
# The display systems of the suites' table, as a reader knows them.
DISPLAYS = {"x11": "X11 (Xvfb)", "wayland": "Wayland (headless sway)"}
# The engines of tests/web/engines.mjs, and the page's builds.
ENGINES = {"chromium": "Chromium", "firefox": "Firefox ESR", "webkit": "WebKitGTK (MiniBrowser)"}
BUILDS = {"jspi": "JSPI", "asyncify": "ASYNCIFY"}


class Missing(Exception):
    pass


def found(pattern, text, where, flags=0):
    match = re.search(pattern, text, flags)
    if not match:
        raise Missing(f"{where}: no {pattern!r} there")
    return match


def numbers(text):
    return [n.strip() for n in text.split(",") if n.strip()]


def shown(values):
    """1.0, 2.0 -> 1, 2 (as a person writes scales)."""
    return ", ".join(re.sub(r"\.0$", "", v) for v in values)


def code(text):
    return f"`{text}`"


def read(root):
    def file(name):
        path = root / name
        if not path.is_file():
            raise Missing(f"{name}: not there")
        return name, path.read_text(encoding="utf-8")

    name, roots = file("scripts/lib/debian-roots.sh")
    table = found(r"^distro_table=\((.*?)^\)", roots, name, re.M | re.S).group(1)
    suites = [dict(zip(("suite", "release", "displays", "roles"), row.split("|")[:4]))
              for row in re.findall(r"^\s*'([^']*)'", table, re.M)]
    if not suites:
        raise Missing(f"{name}: no suites in distro_table")

    name, engines_file = file("tests/web/engines.mjs")
    block = found(r"^export const engines = \{(.*?)^\};", engines_file, name, re.M | re.S).group(1)
    engines = [(engine, re.findall(r'"(\w+)"', builds))
               for engine, builds in re.findall(r"^  (\w+): \{\s*builds: \[([^\]]*)\]", block, re.M)]
    if not engines:
        raise Missing(f"{name}: no engines with their builds")

    name, high_dpi = file("tests/e2e/high_dpi_test.cpp")
    values = lambda suite: numbers(found(
        rf"INSTANTIATE_TEST_SUITE_P\(\s*Window,\s*{suite},\s*testing::Values\(([^)]*)\)", high_dpi, name).group(1))
    output_scales, xft_dpis = values("OutputScale"), values("XftDpiScale")
    change = numbers(found(r"TEST\(Window, FollowsAChangeOfTheOutputsScaleWhileRunning\).*?"
                           r"for \(const double scale : \{([^}]*)\}\)", high_dpi, name, re.S).group(1))
    name, e2e = file("tests/e2e/CMakeLists.txt")
    dense = found(r"x11/session.*?--dpi (\d+)|--dpi (\d+)", e2e, name, re.S)
    dense = dense.group(1) or dense.group(2)
    name, wine = file("tests/e2e/wine/wine_game_test.cpp")
    wine_dpis = numbers(found(r"INSTANTIATE_TEST_SUITE_P\(\s*WineView,\s*Dpi,\s*testing::Values\(([^)]*)\)",
                              wine, name).group(1))
    name, page = file("tests/web/page.test.mjs")
    ratios = numbers(found(r"^\s*const ratios = \[([^\]]*)\];", page, name, re.M).group(1))
    name, lock = file("deps/sdl/Cargo.lock")
    sdl_crate = found(r'name = "sdl2-sys"\nversion = "([^"]+)"', lock, name).group(1)

    name, ci = file(".ci/run")
    steps = set(re.findall(r"^\s*step (?:env \S+ )?(.+?)\s*$", ci, re.M))

    def step(command):
        """A step of .ci/run; a step for each suite of a role is one of its
        loops over distro_suites ROLE."""
        loop = re.fullmatch(r"(\S+) (\S+) ROLE:(\w+)", command)
        if loop:
            program, suite, role = loop.groups()
            found(rf"for suite in \$\(distro_suites {role}\); do\s*step {re.escape(program)} \"\$suite\"",
                  ci, name)
            return code(f"{program} {suite}")
        if command not in steps:
            raise Missing(f"{name}: no step {command!r}")
        return code(command)

    return dict(suites=suites, engines=engines, output_scales=output_scales, xft_dpis=xft_dpis,
                change=change, dense=dense, wine_dpis=wine_dpis, ratios=ratios, sdl_crate=sdl_crate,
                step=step)


def rows(facts):
    step = facts["step"]
    x11_scales = f"`Xft.dpi` {shown(facts['xft_dpis'])}; a screen of {facts['dense']} DPI at 100 %"
    wayland_scales = (f"outputs at {shown(facts['output_scales'])}, and one changed to "
                      f"{shown(facts['change'])} under the running game")
    host = None
    for suite in facts["suites"]:
        release = suite["release"]
        sdl = next((s for r, s in DEBIAN_SDL.items() if release.startswith(r)), None)
        if sdl is None:
            raise Missing(f"tools/platforms_table.py: no SDL for {release} in DEBIAN_SDL")
        displays = ["x11"] + suite["displays"].split()
        scales = [x11_scales] + ([wayland_scales] if "wayland" in displays else [])
        roles = suite["roles"].split()
        if "tried" in roles:
            ci = [step(f"tests/distro/run {suite['suite']} ROLE:tried")]
            where = f"{release} \"{suite['suite']}\", amd64"
        else:
            # The suite no root is tried on is the host's: CI runs there.
            host = suite
            ci = [step(s) for s in ("scripts/test", "scripts/test sanitize", "scripts/fuzz 60",
                                    "scripts/package")]
            where = f"{release} \"{suite['suite']}\", amd64: where CI runs"
        yield [where, sdl, ", ".join(DISPLAYS[d] for d in displays), "; ".join(scales), ", ".join(ci)]
    if host is None:
        raise Missing("scripts/lib/debian-roots.sh: no suite without the tried role (CI's host)")
    host_sdl = next(s for r, s in DEBIAN_SDL.items() if host["release"].startswith(r))
    yield [f"{host['release']} arm64 (64-bit Raspberry Pi OS), under qemu", host_sdl, DISPLAYS["x11"],
           x11_scales, step("scripts/test arm64")]
    built_in = f"SDL 2 built in, from the pinned `sdl2-sys` {facts['sdl_crate']}"
    yield ["Windows x86_64 (`view.exe`), under Wine", built_in, "Wine's, on X11 (Xvfb)",
           f"{shown(facts['wine_dpis'])} DPI (Wine's `LogPixels`)", step("scripts/test windows")]
    for engine, builds in facts["engines"]:
        if engine not in ENGINES or any(b not in BUILDS for b in builds):
            raise Missing(f"tools/platforms_table.py: no name for the engine {engine} or its builds {builds}")
        yield [f"a browser: {ENGINES[engine]}", built_in + ", for Emscripten",
               "WebGL; the page's " + " and ".join(BUILDS[b] for b in builds) + " build" +
               ("s" if len(builds) > 1 else ""),
               f"pixel ratios {shown(facts['ratios'])}, each its driver can set", step("scripts/test web")]


def table(root):
    head = ["platform", "SDL", "display systems", "scales tried", "CI's step"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    lines += ["| " + " | ".join(row) + " |" for row in rows(read(root))]
    return "\n".join(lines) + "\n"


def main(argv):
    mode = argv[1] if len(argv) > 1 and argv[1] in ("--check", "--write") else None
    if mode and len(argv) != 3 or not mode and len(argv) > 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    readme = Path(argv[2]) if mode else None
    root = readme.resolve().parent if mode else Path(argv[1] if len(argv) > 1 else ".")
    try:
        made = table(root)
    except Missing as missing:
        print(f"platforms_table: {missing}", file=sys.stderr)
        return 1
    if not mode:
        sys.stdout.write(made)
        return 0
    text = readme.read_text(encoding="utf-8")
    parts = re.fullmatch(rf"(.*?^{re.escape(BEGIN)}\n)(.*?)(^{re.escape(END)}\n.*)", text, re.M | re.S)
    if not parts:
        print(f"platforms_table: {readme} has no lines {BEGIN} and {END}", file=sys.stderr)
        return 1
    if parts.group(2) == made:
        return 0
    if mode == "--write":
        readme.write_text(parts.group(1) + made + parts.group(3), encoding="utf-8")
        return 0
    sys.stderr.writelines(difflib.unified_diff(parts.group(2).splitlines(True), made.splitlines(True),
                                               f"{readme} (its table)", "tools/platforms_table.py"))
    print(f"platforms_table: {readme}'s table is not the one the tables give: "
          f"tools/platforms_table.py --write {readme}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
