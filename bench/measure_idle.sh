#!/usr/bin/env bash
# Idle cost of a program waiting for a key, shown and hidden, side by side:
#
#   bench/measure_idle.sh RUNS NAME=COMMAND...
#
# e.g. bench/measure_idle.sh 3 view=build/view floor=build/bench/bench_floor \
#        "love=love bench/love"
# Each run starts every program in turn on the display the script is given
# (on X11 a private Xvfb, tests/e2e/x11/session, unless $MEASURE_DISPLAY names
# one), waits for its window and WARM_SECONDS (default 2), then over
# IDLE_SECONDS (default 5) takes, from /proc/PID:
#   cpu          user + system time, all threads, in ms a second
#   wake-ups     voluntary context switches a second, all threads, and of
#                the main thread alone (each sleep, each wait that blocks)
# with the window shown, then again after it is hidden (X11: unmapped with
# xdotool windowunmap, as a window manager does with a minimised window; in a
# sway session, SWAYSOCK set, such as tests/e2e/wayland/session: moved to the
# scratchpad), and ends it. Prints one line a run and program, then the
# medians.
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 RUNS NAME=COMMAND..." >&2
  exit 2
fi
if [[ -n ${SWAYSOCK:-} ]]; then
  # The window of PID in sway's tree, waited for.
  find_window() {
    local _
    for _ in $(seq 300); do
      swaymsg -r -t get_tree | jq -e ".. | objects | select(.pid == $1)" >/dev/null && { echo "$1"; return; }
      sleep 0.1
    done
  }
  hide_window() { swaymsg -q "[pid=$1] move scratchpad"; }
else
  if [[ -z ${MEASURE_DISPLAY:-} ]]; then
    exec "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/x11/session" \
      bash -c 'MEASURE_DISPLAY=$DISPLAY exec "$0" "$@"' "$0" "$@"
  fi
  export DISPLAY=$MEASURE_DISPLAY
  find_window() { timeout 30 xdotool search --sync --onlyvisible --pid "$1" | head -n1; }
  hide_window() { xdotool windowunmap "$2"; }
fi
runs=$1
shift
warm=${WARM_SECONDS:-2}
idle=${IDLE_SECONDS:-5}

ticks_ms() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' "/proc/$1/stat"; }
switches() { cat "/proc/$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s + 0}'; }
main_switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status"; }

# sample PID: "cpu all main" a second over IDLE_SECONDS
sample() {
  local c0 w0 m0 c1 w1 m1
  c0=$(ticks_ms "$1") w0=$(switches "$1") m0=$(main_switches "$1")
  sleep "$idle"
  c1=$(ticks_ms "$1") w1=$(switches "$1") m1=$(main_switches "$1")
  awk -v c="$((c1 - c0))" -v w="$((w1 - w0))" -v m="$((m1 - m0))" -v s="$idle" \
    'BEGIN {printf "%.1f %.1f %.1f", c / s, w / s, m / s}'
}

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((run = 1; run <= runs; run++)); do
  for spec in "$@"; do
    name=${spec%%=*}
    read -ra command <<<"${spec#*=}"
    "${command[@]}" >/dev/null 2>&1 &
    pid=$!
    window=$(find_window "$pid")
    sleep "$warm"
    shown=$(sample "$pid")
    hide_window "$pid" "$window"
    sleep 1
    hidden=$(sample "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$name $shown $hidden" | tee -a "$results"
  done
done
echo
printf '%-8s %12s %14s %14s %12s %14s %14s\n' program "shown cpu" "shown wakes" "shown main" \
  "hidden cpu" "hidden wakes" "hidden main"
for spec in "$@"; do
  name=${spec%%=*}
  awk -v n="$name" '$1 == n' "$results" | python3 -c '
import sys, statistics
rows = [list(map(float, l.split()[1:])) for l in sys.stdin]
med = [statistics.median(c) for c in zip(*rows)]
print("%-8s %12.1f %14.1f %14.1f %12.1f %14.1f %14.1f" % (sys.argv[1], *med))' "$name"
done
echo "(cpu: ms a second, all threads; wakes: voluntary context switches a second, all threads / main thread)"
