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
build=$(cd "$1" && pwd)
runner=$build/wine/run
for file in "$runner" "$build/view.exe" "$build/bench/bench_floor.exe"; do
  [[ -x "$file" ]] || { echo "measure_wine: $file is not built" >&2; exit 1; }
done

# measure.sh starts BUILD_DIR/view and BUILD_DIR/bench/bench_floor: here,
# scripts that become the Wine process (exec all the way down).
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  "$runner" --wineserver -k 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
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

# Wine's desktop process keeps the X display it was started on, so the
# server and the desktop start here, on the Xvfb the runs use.
if [[ -n "${MEASURE_DISPLAY:-}" ]]; then
  export DISPLAY=$MEASURE_DISPLAY
else
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.05; done
  [[ -s "$work/display" ]] || { echo "measure_wine: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
fi
"$runner" --wineserver -k 2>/dev/null || true  # a server of earlier runs, perhaps on another display
"$runner" --wineserver -p
"$runner" wineboot >/dev/null 2>&1  # makes or updates the prefix, starts the desktop
MEASURE_DISPLAY=$DISPLAY "$here/measure.sh" "$work" "${2:-5}"
