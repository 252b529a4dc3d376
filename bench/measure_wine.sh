#!/usr/bin/env bash
# bench/measure.sh for a Windows build: BUILD_DIR/view.exe against
# BUILD_DIR/bench/bench_floor.exe, both run under Wine by the build tree's
# runner (BUILD_DIR/wine/run, made by configuring with tests on):
#
#   bench/measure_wine.sh BUILD_DIR [RUNS]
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
shim=$(mktemp -d)
trap '"$runner" --wineserver -k 2>/dev/null || true; rm -rf "$shim"' EXIT
mkdir -p "$shim/bench"
printf '#!/bin/sh\nexec "%s" "%s"\n' "$runner" "$build/view.exe" >"$shim/view"
printf '#!/bin/sh\nexec "%s" "%s"\n' "$runner" "$build/bench/bench_floor.exe" >"$shim/bench/bench_floor"
chmod +x "$shim/view" "$shim/bench/bench_floor"

"$runner" wineboot >/dev/null 2>&1  # makes or updates the prefix before the clock runs
"$runner" --wineserver -p
"$here/measure.sh" "$shim" "${2:-5}"
