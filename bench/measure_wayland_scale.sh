#!/usr/bin/env bash
# The cost of a high-DPI Wayland output: first frame and idle CPU of
# BUILD_DIR/view on an output at scale 1 and at scale 2 (four times the
# pixels), side by side in one headless sway session (tests/e2e/wayland/session,
# started here when SWAYSOCK is unset), the runs alternating between the two
# scales; the medians are shown. The measuring is bench/wayland_scale.cpp's,
# on the end-to-end harness's window driver (what each figure is, there).
#
#   bench/measure_wayland_scale.sh BUILD_DIR [RUNS]   (RUNS defaults to 5)
#
# BUILD_DIR is a default tree with the tests (scripts/test, scripts/test
# wayland); its view_scale_bench is built here. IDLE_SECONDS (default 10) is
# how long the idle CPU is counted. Sets up what `scripts/test wayland` does.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [RUNS]" >&2
  exit 2
fi
source "$here/scripts/packages"
read -ra purposes <<<"${test_suites[wayland]}"
"$here/scripts/setup" "${purposes[@]}" >/dev/null
[[ ${VIEW_SETUP_ONLY:-} != 1 ]] || exit 0
if [[ -z ${SWAYSOCK:-} ]]; then
  exec "$here/tests/e2e/wayland/session" "$0" "$@"
fi
"$here/scripts/need" "${purposes[@]}"
build=$(cd "$1" && pwd)
cmake --build "$build" --target view view_scale_bench e2e_wayland_keyboard >/dev/null
VIEW_E2E_DISPLAY=wayland VIEW_E2E_PROGRAM=$build/view \
  exec "$build/bench/view_scale_bench" "${2:-5}" "${IDLE_SECONDS:-10}"
