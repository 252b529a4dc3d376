#!/usr/bin/env bash
# The cost of a high-DPI Wayland output: first frame and idle CPU of
# BUILD_DIR/view on an output at scale 1 and at scale 2 (four times the
# pixels), side by side in one headless sway session (tests/e2e/wayland/session,
# started here when SWAYSOCK is unset), the runs alternating between the two
# scales; the medians are shown.
#
#   bench/measure_wayland_scale.sh BUILD_DIR [RUNS]   (RUNS defaults to 5)
#
# Each run starts the program and measures, from the moment it is started:
#   first frame  a capture of its window (grim, at the output's pixels)
#                holds the border grey 46,46,46 that only a presented frame
#                contains; the time is taken when that capture starts
#   idle CPU     user + system time of the process (/proc/PID/stat, all
#                threads) over IDLE_SECONDS (default 10) on the title screen,
#                one second after the first frame, as a share of one core
#   pixels       the size of that capture: the frame's real pixels
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [RUNS]" >&2
  exit 2
fi
if [[ -z ${SWAYSOCK:-} ]]; then
  exec "$here/tests/e2e/wayland/session" "$0" "$@"
fi
"$here/scripts/need" wayland
build=$(cd "$1" && pwd)
runs=${2:-5}
idle_seconds=${IDLE_SECONDS:-10}
ticks_per_second=$(getconf CLK_TCK)
work=$(mktemp -d)
program_pid=""
trap '[[ -n $program_pid ]] && kill $program_pid 2>/dev/null; swaymsg -q "output * scale 1" || true; rm -rf "$work"' EXIT

now_us() { echo $((${EPOCHREALTIME/./})); }
cpu_ticks() {
  local -a stat
  read -r -a stat <"/proc/$1/stat"
  echo $((stat[13] + stat[14]))
}
# The window of process $1 as grim's region, "X,Y WxH", or nothing.
region() {
  swaymsg -r -t get_tree | jq -r ".. | objects | select(.pid == $1 and .window_rect.width > 0)
    | \"\(.rect.x + .window_rect.x),\(.rect.y + .window_rect.y) \(.window_rect.width)x\(.window_rect.height)\"" |
    head -n 1
}

# One run at scale $1: prints first_frame_ms idle_cpu_percent width height
measure_once() {
  swaymsg -q "output * scale $1"
  local start pid place="" frame=0 poll
  start=$(now_us)
  "$build/view" >"$work/out.log" 2>&1 &
  pid=$!
  program_pid=$pid
  local deadline=$((start + 20000000))
  while :; do
    poll=$(now_us)
    ((poll < deadline)) || { echo "measure: no frame from view: $(cat "$work/out.log")" >&2; return 1; }
    [[ -n $place ]] || place=$(region "$pid")
    [[ -n $place ]] || continue
    # Three lines of P6 header, then the pixels: three bytes 0x2e in a row
    # are the grey.
    grim -t ppm -g "$place" "$work/shot.ppm" 2>/dev/null || continue
    local header
    header=$(head -n 3 "$work/shot.ppm" | wc -c)
    if tail -c +$((header + 1)) "$work/shot.ppm" | LC_ALL=C grep -qaF '...'; then
      frame=$poll
      break
    fi
  done
  local size
  size=$(head -c 20 "$work/shot.ppm" | sed -n 2p)
  sleep 1
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$idle_seconds"
  after=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  program_pid=""
  echo "$(((frame - start) / 1000)) $(((after - before) * 10000 / (ticks_per_second * idle_seconds))) $size"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for ((run = 1; run <= runs; run++)); do
  for scale in 1 2; do
    measure_once "$scale" >>"$work/scale-$scale"
  done
done
printf '%-6s %-10s %-16s %s\n' scale pixels "first frame ms" "idle CPU % of a core"
for scale in 1 2; do
  read -r _ _ width height <"$work/scale-$scale"
  frame=$(cut -d' ' -f1 "$work/scale-$scale" | median)
  idle=$(cut -d' ' -f2 "$work/scale-$scale" | median)
  printf '%-6s %-10s %-16s %d.%02d\n' "$scale" "${width}x$height" "$frame" $((idle / 100)) $((idle % 100))
done
