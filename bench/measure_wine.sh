#!/usr/bin/env bash
# bench/measure.sh for a Windows build: BUILD_DIR/view.exe against
# BUILD_DIR/bench/bench_floor.exe, both run under Wine by the build tree's
# runner (BUILD_DIR/wine/run, made by configuring with tests on):
#
#   bench/measure_wine.sh BUILD_DIR [RUNS]
#
# With STRIPPED=1 both programs are measured as the zip ships them, without
# their debug information (x86_64-w64-mingw32-strip): Wine reads a program's
# sections, debug information included, into the process's memory.
#
# Every figure is taken as bench/measure.sh says, of the Wine process that
# runs the program (wineserver and the X server are in neither). One
# wineserver stays up for all runs, so that no run pays for starting it.
set -euo pipefail

if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [RUNS]" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Wine's desktop process keeps the X display it was started on, so the
# server (tests/e2e/x11/session, unless $MEASURE_DISPLAY names a display to
# use) and the desktop start here, on the display the runs use.
if [[ -z ${MEASURE_DISPLAY:-} ]]; then
  exec "$here/../tests/e2e/x11/session" bash -c 'MEASURE_DISPLAY=$DISPLAY exec "$0" "$@"' "$0" "$@"
fi
export DISPLAY=$MEASURE_DISPLAY
build=$(cd "$1" && pwd)
runner=$build/wine/run
for file in "$runner" "$build/view.exe" "$build/bench/bench_floor.exe"; do
  [[ -x "$file" ]] || { echo "measure_wine: $file is not built" >&2; exit 1; }
done

# measure.sh starts BUILD_DIR/view and BUILD_DIR/bench/bench_floor: here,
# scripts that become the Wine process (exec all the way down).
work=$(mktemp -d)
cleanup() {
  "$runner" --wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bench"
view_exe=$build/view.exe
floor_exe=$build/bench/bench_floor.exe
if [[ "${STRIPPED:-0}" == 1 ]]; then
  x86_64-w64-mingw32-strip -o "$work/view.exe" "$view_exe"
  x86_64-w64-mingw32-strip -o "$work/bench_floor.exe" "$floor_exe"
  view_exe=$work/view.exe
  floor_exe=$work/bench_floor.exe
fi
printf '#!/bin/sh\nexec "%s" "%s"\n' "$runner" "$view_exe" >"$work/view"
printf '#!/bin/sh\nexec "%s" "%s"\n' "$runner" "$floor_exe" >"$work/bench/bench_floor"
chmod +x "$work/view" "$work/bench/bench_floor"

"$runner" --wineserver -k 2>/dev/null || true  # a server of earlier runs, perhaps on another display
"$runner" --wineserver -p
"$runner" wineboot >/dev/null 2>&1  # makes or updates the prefix, starts the desktop
MEASURE_DISPLAY=$DISPLAY "$here/measure.sh" "$work" "${2:-5}"
