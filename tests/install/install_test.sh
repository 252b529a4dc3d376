#!/usr/bin/env bash
# What `cmake --install` and `cpack -G DEB` make of a build tree of the suite
# (configured as by hand, for /usr/local), on the suite's X server:
#   install_test.sh BUILD NAME GAMESDIR TITLE_CHECK
#   - an install from a tree that lacks what only the full build makes (the
#     icons moved away, as in a tree where scripts/run built the program
#     alone) still installs every file: it builds them first;
#   - for prefixes with a space, with quotes, $, ` and &, and a relative one,
#     the installed menu entry's command, read as desktop entries are read
#     (desktop_exec.py), is the installed program by its absolute path, and
#     it starts: with no display it ends with "error: SdlError", status 1;
#     on the X server it shows the title screen and Escape ends it, 0, with
#     no output (TITLE_CHECK: tests/package/title_check.cpp);
#   - the Debian package made from that tree installs under /usr only.
set -euo pipefail
build=$(cd "$1" && pwd) name=$2 gamesdir=$3 title_check=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
icons="$build/packaging/icons"
restore_icons() {
  if [[ ! -d "$icons" && -d "$work/icons-kept" ]]; then
    mv "$work/icons-kept" "$icons"
  fi
}
trap 'restore_icons; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: the suite runs this on its Xvfb"; exit 1; }
# cpack's Debian generator runs file and dpkg-shlibdeps on the program.
"$here/../../scripts/need" test

# Every file an install puts under its prefix.
expected=("$gamesdir/$name" "share/applications/$name.desktop" "share/man/man6/$name.6.gz"
  "share/doc/$name/README.md" "share/doc/$name/LICENSE" "share/doc/$name/copyright"
  "share/doc/$name/changelog.gz" "share/doc/$name/licenses/luau.txt")
for size in 24 48 72 96 192; do
  expected+=("share/icons/hicolor/${size}x$size/apps/$name.png")
done

# starts PROGRAM...: with no display, SdlError and 1; on the X server, the
# title screen, then Escape, 0 and no output. (A cross build's program, and
# its title check, are started through its emulator, named by
# VIEW_TEST_EMULATOR: the tree's CMAKE_CROSSCOMPILING_EMULATOR.)
starts() {
  local status=0 out
  local -a emulator
  read -ra emulator <<<"${VIEW_TEST_EMULATOR:-}"
  set -- "${emulator[@]}" "$@"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" 2>&1) || status=$?
  [[ $status == 1 && "$out" == *"error: SdlError"* ]] ||
    { echo "with no display: status $status, $out"; return 1; }
  out=$("${emulator[@]}" "$title_check" "$@" 2>&1) || { echo "$out"; return 1; }
}

# prefix as given to --prefix | where the install runs | the prefix's absolute path
mkdir -p "$work/cwd"
cases=(
  "$work/my games|$work|$work/my games"
  "$work/it's \"odd\" \$HOME (\`x\`) & more|$work|$work/it's \"odd\" \$HOME (\`x\`) & more"
  "relstage|$work/cwd|$work/cwd/relstage"
)
# The first install is from a tree without its icons.
mv "$icons" "$work/icons-kept"
for case in "${cases[@]}"; do
  IFS='|' read -r prefix cwd absolute <<<"$case"
  if ! out=$(cd "$cwd" && cmake --install "$build" --prefix "$prefix" 2>&1); then
    fail "install to $prefix: $out"
    restore_icons
    continue
  fi
  [[ -d "$icons" ]] || fail "the install did not build the icons it lacked"
  for file in "${expected[@]}"; do
    [[ -f "$absolute/$file" ]] || fail "install to $prefix: no $file"
  done
  entry="$absolute/share/applications/$name.desktop"
  [[ -f "$entry" ]] || continue
  if ! mapfile -t command < <(python3 -B "$here/desktop_exec.py" "$entry" 2>&1; echo "status $?"); then
    fail "$entry unread"
    continue
  fi
  if [[ "${command[-1]}" != "status 0" ]]; then
    fail "$prefix: the menu entry's Exec is not a command: ${command[*]} ($(grep '^Exec=' "$entry"))"
    continue
  fi
  unset 'command[-1]'
  [[ "${command[0]}" == "$absolute/$gamesdir/$name" ]] ||
    fail "$prefix: the menu entry runs ${command[0]}, not $absolute/$gamesdir/$name ($(grep '^Exec=' "$entry"))"
  why=$(starts "${command[@]}") || fail "$prefix: the menu entry's command did not start the game: $why"
done

# The Debian package of this tree, whose own prefix is /usr/local.
if ! out=$(cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" 2>&1); then
  fail "cpack: $out"
else
  deb=$(ls "$work"/package/*.deb)
  paths=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
  outside=$(grep -v -x -E '\./|\./usr/|\./usr/.+' <<<"$paths" || true)
  local_files=$(grep -E '^\./usr/local(/|$)' <<<"$paths" || true)
  [[ -z "$outside$local_files" ]] || fail "the package installs outside /usr or in /usr/local: $outside $local_files"
  grep -q -x "\./usr/$gamesdir/$name" <<<"$paths" || fail "the package lacks /usr/$gamesdir/$name: $paths"
fi

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "installed from a tree without icons; menu entries launched from ${#cases[@]} prefixes; the package under /usr"
