#!/usr/bin/env bash
# One check of the Debian package or of its unpacked files (tests/package):
#   check.sh lintian DEB            no error and no warning from lintian
#   check.sh depends DEB ARCH       under sdl2-compat, Depends asks for a
#                                   libsdl3-0 at least as new as this
#                                   machine's; with SDL 2's own, for none;
#                                   the screen readers' module's libraries
#                                   (ATK, its bridge, GLib) are recommended
#   check.sh unpack DEB ROOT        ROOT emptied, then the package's files in it
#   check.sh hardening PROGRAM [UNSTRIPPED]
#                                   hardening-check passes on the program (an
#                                   arm64 one: and it has branch protection)
#   check.sh menu ROOT NAME         the menu entry validates, its command is
#                                   the packaged program, its icons exist
#   check.sh manual ROOT NAME       man renders the page without a warning
#   check.sh metainfo ROOT NAME     the AppStream metainfo validates with its
#                                   menu entry, its releases are the packaged
#                                   changelog's, its screenshots are in docs/
#   check.sh sums DIR FILE...       DIR/SHA256SUMS lists FILEs (names in
#                                   DIR), and they match it
set -euo pipefail
step=$1
shift
# Every step calls one of the package purpose's programs (lintian...).
"$(dirname "${BASH_SOURCE[0]}")/../../scripts/need" package

case $step in
  lintian)
    # Info tags are shown too, so that they can be read; only errors and
    # warnings fail.
    lintian --info --display-info --fail-on error,warning --tag-display-limit 0 "$1"
    ;;

  depends)
    depends=$(dpkg-deb --field "$1" Depends)
    source=$(dpkg-query -W -f='${source:Package}' "libsdl2-2.0-0:$2")
    if [[ $source == sdl2-compat ]]; then
      version=$(dpkg-query -W -f='${Version}' "libsdl3-0:$2")
      version=${version#*:}
      version=${version%%[!0-9.]*}
      [[ ", $depends," == *", libsdl3-0 (>= $version),"* ]] ||
        { echo "libSDL2 is sdl2-compat, and Depends ($depends) lacks libsdl3-0 (>= $version)"; exit 1; }
    else
      [[ $depends != *libsdl3-0* ]] || { echo "SDL 2's own library, and Depends names libsdl3-0: $depends"; exit 1; }
    fi
    # The screen readers' module's libraries are recommended, not needed:
    # the program plays without them.
    recommends=$(dpkg-deb --field "$1" Recommends)
    for library in libatk-bridge2.0-0 libatk1.0-0 libglib2.0-0; do
      # (Named with a suffix where the release renamed them: libglib2.0-0t64.)
      [[ ", $recommends" == *", $library"* ]] || { echo "Recommends ($recommends) lacks $library"; exit 1; }
      [[ $depends != *"$library"* ]] || { echo "Depends names $library: $depends"; exit 1; }
    done
    echo "Depends: $depends"
    echo "Recommends: $recommends"
    ;;

  unpack)
    rm -rf "$2"
    mkdir -p "$2"
    dpkg-deb --extract "$1" "$2"
    find "$2" -type f | sort
    ;;

  hardening)
    # Debian 12's hardening-check knows only x86's control-flow marking
    # (IBT, SHSTK). An arm64 program's counterpart is branch protection
    # (return addresses signed with PAC, BTI landing pads), checked here when
    # hardening-check does not know it: by the ELF marking (BTI, PAC), which
    # the linker gives only when every input has it, and Debian 12's arm64
    # start files (glibc's crt1.o, crti.o; GCC's crtbegin.o) do not; else in
    # the code, in UNSTRIPPED (the program before stripping, same code): every
    # function other objects can call starts with PACIASP or BTI.
    program=$1 unstripped=${2:-}
    if LC_ALL=C readelf -h "$program" | grep -q 'Machine:.*AArch64' &&
       ! grep -q 'AArch64 feature' "$(command -v hardening-check)"; then
      hardening-check --nocfprotection "$program" 2> >(grep -v "can't disassemble" >&2)
      if LC_ALL=C readelf -n "$program" | grep -qE '^\s+Properties: AArch64 feature: BTI, PAC'; then
        echo " Branch protection: yes (marked: AArch64 feature: BTI, PAC)"
        exit 0
      fi
      [[ -n "$unstripped" ]] || { echo "$program: no branch protection marking, and no unstripped program to look into"; exit 1; }
      # Global functions defined in the program, but the start files' own, by
      # address (aliases, such as a class's two destructors, share one).
      LC_ALL=C readelf -sW "$unstripped" |
        awk '$4 == "FUNC" && ($5 == "GLOBAL" || $5 == "WEAK") && $7 != "UND" && $8 !~ /^(_start|_init|_fini)$/ { print $2, $8 }' |
        LC_ALL=C sort -u -k1,1 >"${TMPDIR:-/tmp}/functions.$$"
      # The first instruction at every function's address.
      aarch64-linux-gnu-objdump -d --no-show-raw-insn "$unstripped" |
        awk '/^[0-9a-f]+ <[^>]+>:$/ { address = $1; getline; split($0, a, "\t"); print address, a[2] }' |
        LC_ALL=C sort -u -k1,1 >"${TMPDIR:-/tmp}/firsts.$$"
      unprotected=$(LC_ALL=C join -a 1 "${TMPDIR:-/tmp}/functions.$$" "${TMPDIR:-/tmp}/firsts.$$" |
        awk '$3 != "paciasp" && $3 != "bti" { print $2 }')
      total=$(wc -l <"${TMPDIR:-/tmp}/functions.$$")
      rm -f "${TMPDIR:-/tmp}/functions.$$" "${TMPDIR:-/tmp}/firsts.$$"
      if ((total == 0)) || [[ -n "$unprotected" ]]; then
        echo "$program: no branch protection (BTI, PAC): of $total global functions these start with neither PACIASP nor BTI:"
        echo "$unprotected"
        exit 1
      fi
      echo " Branch protection: yes, in the code ($total global functions start with PACIASP or BTI); not marked (Debian 12's start files are not)"
    else
      # hardening-check (devscripts 2.25 and later) asks for both kinds of
      # branch protection on every binary: x86's (-fcf-protection, its IBT and
      # SHSTK notes, "Control flow integrity") and AArch64's
      # (-mbranch-protection=standard, its BTI and PAC notes, "Branch
      # Protection"). Each exists on its own architecture only; dpkg-buildflags'
      # "branch" feature gives -fcf-protection on amd64 and
      # -mbranch-protection=standard on arm64. So the other architecture's is
      # not asked for, where this hardening-check knows how to leave it out
      # (devscripts 2.23 has no --nobranchprotection and does not check it).
      skip=()
      machine=$(od -An -tx1 -j18 -N2 "$program" | tr -d ' \n')
      help=$(hardening-check --help 2>&1 || true)
      case $machine in
        3e00) [[ $help == *--nobranchprotection* ]] && skip+=(--nobranchprotection) ;;  # x86-64
        b700) [[ $help == *--nocfprotection* ]] && skip+=(--nocfprotection) ;;  # AArch64
      esac
      hardening-check "${skip[@]}" "$program"
    fi
    ;;

  menu)
    root=$1 name=$2
    entry="$root/usr/share/applications/$name.desktop"
    out=$(desktop-file-validate "$entry" 2>&1) || { echo "$out"; exit 1; }
    if [[ -n "$out" ]]; then
      echo "desktop-file-validate: $out"; exit 1
    fi
    grep -qx 'Terminal=false' "$entry" || { echo "$entry: no Terminal=false"; exit 1; }
    grep -qE '^Categories=(.*;)?Game;' "$entry" || { echo "$entry: not in the Game category"; exit 1; }
    # The command as a desktop reads it: the packaged program, by its path.
    exec_line=$(python3 -B "$(dirname "${BASH_SOURCE[0]}")/../install/desktop_exec.py" "$entry")
    [[ $exec_line == /* && -x "$root$exec_line" && -f "$root$exec_line" ]] ||
      { echo "Exec=$exec_line is not the packaged program"; exit 1; }
    icon=$(sed -n 's/^Icon=//p' "$entry")
    icons=("$root"/usr/share/icons/hicolor/*/apps/"$icon.png")
    ((${#icons[@]} >= 3)) && [[ -f "${icons[0]}" ]] || { echo "icon $icon: only ${icons[*]}"; exit 1; }
    # Every icon is a PNG of the size its folder names.
    python3 - "${icons[@]}" <<'PY'
import os, struct, sys
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        head = f.read(24)
    size = os.path.basename(os.path.dirname(os.path.dirname(path)))
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    width, height = struct.unpack(">II", head[16:24])
    if f"{width}x{height}" != size:
        sys.exit(f"{path}: {width} x {height} in {size}")
    print(f"{path}: {width} x {height}")
PY
    echo "Exec=$exec_line; Icon=$icon: ${#icons[@]} sizes"
    ;;

  manual)
    root=$1 name=$2
    page="$root/usr/share/man/man6/$name.6.gz"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"${TMPDIR:-/tmp}/man-warnings.$$")
    warnings=$(cat "${TMPDIR:-/tmp}/man-warnings.$$"); rm -f "${TMPDIR:-/tmp}/man-warnings.$$"
    if [[ -n "$warnings" ]]; then
      echo "man: $warnings"; exit 1
    fi
    for part in NAME SYNOPSIS CONTROLS "EXIT STATUS" ENVIRONMENT SdlError LuaMsgHandler SDL_VIDEODRIVER Escape; do
      grep -q "$part" <<<"$text" || { echo "the rendered page lacks \"$part\":"; echo "$text"; exit 1; }
    done
    echo "$text" | head -n 5
    ;;

  metainfo)
    root=$1 name=$2
    files=("$root"/usr/share/metainfo/*.metainfo.xml)
    [[ ${#files[@]} == 1 && -f ${files[0]} ]] || { echo "not one metainfo file: ${files[*]}"; exit 1; }
    # Errors and warnings fail validate; of its notes only these two are
    # allowed: the id's top-level domain is the homepage's, .example, which
    # the validator does not know, and AppStream before 1.0 (Debian 12) does
    # not know the developer tag, which 1.0 asks for.
    # validate-tree reads the file with the root's menu entry, which the
    # file names as its launchable.
    for what in "validate ${files[0]}" "validate-tree $root"; do
      out=$(appstreamcli "${what%% *}" --no-net "${what#* }" 2>&1) || { echo "appstreamcli $what:"; echo "$out"; exit 1; }
      echo "$out"
      notes=$(grep -E '^ *[EWI]: ' <<<"$out" |
        grep -vE ': cid-maybe-not-rdns example\.[a-z0-9_.]+$|: unknown-tag developer$' || true)
      [[ -z $notes ]] || { echo "appstreamcli $what: $notes"; exit 1; }
    done
    # The releases are the changelog's, newest first: versions (without an
    # epoch) and dates; the screenshots, files of docs/ in the source tree.
    zcat "$root/usr/share/doc/$name/changelog.gz" >"${TMPDIR:-/tmp}/changelog.$$"
    changelog=$(dpkg-parsechangelog -l "${TMPDIR:-/tmp}/changelog.$$" --all --format rfc822); rm -f "${TMPDIR:-/tmp}/changelog.$$"
    python3 - "${files[0]}" "$(dirname "${BASH_SOURCE[0]}")/../../docs" "$changelog" <<'PY'
import email.utils, os, sys, xml.etree.ElementTree as ET
path, docs, changelog = sys.argv[1:]
changelog = changelog.splitlines()
component = ET.parse(path).getroot()
versions = [line.split(": ", 1)[1].split(":")[-1] for line in changelog if line.startswith("Version: ")]
dates = [email.utils.parsedate_to_datetime(line.split(": ", 1)[1]).date().isoformat()
         for line in changelog if line.startswith("Date: ")]
releases = [(r.get("version"), r.get("date")) for r in component.iter("release")]
if releases != list(zip(versions, dates)):
    sys.exit(f"{path}: releases {releases}, the changelog's {list(zip(versions, dates))}")
images = [image.text for image in component.iter("image")]
if len(images) < 2:
    sys.exit(f"{path}: {len(images)} screenshots")
for url in images:
    shown = os.path.join(docs, os.path.basename(url))
    if not url.startswith("https://") or "/docs/" not in url or not os.path.isfile(shown):
        sys.exit(f"{path}: screenshot {url} is no file of docs/")
print(f"{path}: releases {releases}; screenshots {images}")
PY
    ;;

  sums)
    dir=$1
    shift
    listed=$(cd "$dir" && sha256sum --strict --check SHA256SUMS) || { echo "$listed"; exit 1; }
    echo "$listed"
    names=$(awk '{ print $2 }' "$dir/SHA256SUMS" | sort)
    wanted=$(for file in "$@"; do basename "$file"; done | sort)
    [[ $names == "$wanted" ]] || { echo "$dir/SHA256SUMS lists $names, not $wanted"; exit 1; }
    ;;

  *)
    echo "check.sh: no such check: $step" >&2
    exit 2
    ;;
esac
