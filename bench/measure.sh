#!/usr/bin/env bash
# Whole-program figures for BUILD_DIR/view against BUILD_DIR/bench/bench_floor:
#
#   bench/measure.sh BUILD_DIR [RUNS]      (RUNS defaults to 5; the median is shown)
#
# With AGAINST=PROGRAM the view is measured against that program in place
# of the floor: another build's view, for a change's before and after.
#
# A program that shows no frame within START_SECONDS (default 20) of being
# started ends the measurement (on a heavily loaded machine, raise it).
# Each run starts the program on a private X server (tests/e2e/x11/session,
# started here unless $MEASURE_DISPLAY names a display to use) and
# measures, from the moment it is started:
#   mapped       its window is viewable (xdotool search --onlyvisible)
#   first frame  a screenshot of the window (xwd) holds the border grey
#                46,46,46 that only a presented frame contains: the view's
#                border, the floor's clear colour. The time is taken when the
#                capture that first shows it starts; the mean time one
#                capture takes is shown as the resolution.
#   idle CPU     user + system time of the process (/proc/PID/stat, all
#                threads) over IDLE_SECONDS (default 10) on the title screen,
#                starting one second after the first frame
#   exit         from sending Escape (xdotool key, keyboard focus on the
#                window) until the process has ended
#   CPU to frame user + system time of the process from its start until the
#                first frame was seen (/proc/PID/stat, 10 ms ticks)
#   exit CPU     user + system time from sending Escape to the end (the
#                total from /usr/bin/time less the time taken until Escape)
#   peak RSS     the maximum resident set size, from /usr/bin/time -f %M;
#                and, just before Escape, how much of the resident set is
#                the GL driver's code (libLLVM and the *_dri.so module, from
#                /proc/PID/smaps) and how much is anonymous memory (RssAnon)
set -euo pipefail

if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [RUNS]" >&2
  exit 2
fi
if [[ -z ${MEASURE_DISPLAY:-} ]]; then
  exec "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/x11/session" \
    bash -c 'MEASURE_DISPLAY=$DISPLAY exec "$0" "$@"' "$0" "$@"
fi
export DISPLAY=$MEASURE_DISPLAY
build=$(cd "$1" && pwd)
runs=${2:-5}
idle_seconds=${IDLE_SECONDS:-10}
start_seconds=${START_SECONDS:-20}
"$(dirname "${BASH_SOURCE[0]}")/../scripts/need" test bench

work=$(mktemp -d)
program_pid=""  # the program being measured, while it runs
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
xdpyinfo >/dev/null || { echo "measure: cannot reach the X server on $DISPLAY" >&2; exit 1; }

now_us() { echo $((${EPOCHREALTIME/./})); }

# True when the window's pixels hold three bytes 0x2e in a row, which in a
# 32-bit XWD image only the grey 46,46,46 gives. The header and colour map
# (which lists every grey) are skipped; their length, fixed for a window, is
# read from the first capture of each run (pixel_offset).
pixel_offset=""
shows_frame() {
  if [[ -z "$pixel_offset" ]]; then
    local shot=$work/shot.xwd
    xwd -silent -id "$1" -out "$shot" 2>/dev/null || return 1
    local -a h
    read -r -a h < <(od -An -v -tu1 -N80 "$shot" | tr -s ' \n' ' ')
    ((${#h[@]} == 80)) || return 1
    local header=$(((h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3]))
    local ncolors=$(((h[76] << 24) | (h[77] << 16) | (h[78] << 8) | h[79]))
    pixel_offset=$((header + ncolors * 12))
    tail -c +$((pixel_offset + 1)) "$shot" | LC_ALL=C grep -qaF '...'
    return
  fi
  xwd -silent -id "$1" 2>/dev/null | tail -c +$((pixel_offset + 1)) | LC_ALL=C grep -qaF '...'
}

cpu_ticks() {
  local -a stat
  read -r -a stat <"/proc/$1/stat"
  echo $((stat[13] + stat[14]))
}

ticks_per_second=$(getconf CLK_TCK)

# One run of program $1, whose window is titled $2: prints
# mapped_ms first_frame_ms mapped_to_frame_ms capture_ms idle_cpu_ms exit_ms
# peak_rss_kib driver_code_rss_kib anonymous_rss_kib cpu_to_frame_ms exit_cpu_ms
measure_once() {
  local exe=$1 title=$2
  pixel_offset=""
  local start pid window="" mapped=0 frame=0 polls=0 poll_start
  start=$(now_us)
  /usr/bin/time -f '%M %U %S' -o "$work/time.out" "$exe" >"$work/out.log" 2>&1 &
  local time_pid=$!
  local deadline=$((start + start_seconds * 1000000))
  until pid=$(cat "/proc/$time_pid/task/$time_pid/children" 2>/dev/null) && [[ -n "$pid" ]]; do
    (($(now_us) < deadline)) || { echo "measure: $exe did not start" >&2; return 1; }
  done
  pid=${pid%% *}
  program_pid=$pid
  while [[ -z "$window" ]]; do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    (($(now_us) < deadline)) || { echo "measure: no window for $exe: $(cat "$work/out.log"; xwininfo -root -tree)" >&2; return 1; }
  done
  mapped=$(now_us)
  while :; do
    poll_start=$(now_us)
    polls=$((polls + 1))
    shows_frame "$window" && break
    ((poll_start < deadline)) || { echo "measure: no frame from $exe (window $window, pixel offset $pixel_offset)" >&2; xwininfo -root -tree >&2; return 1; }
  done
  frame=$poll_start
  local ticks_frame
  ticks_frame=$(cpu_ticks "$pid")
  local poll_us=$((($(now_us) - mapped) / polls))

  sleep 1
  local ticks_before ticks_after
  ticks_before=$(cpu_ticks "$pid")
  sleep "$idle_seconds"
  ticks_after=$(cpu_ticks "$pid")

  local driver_rss anonymous_rss
  driver_rss=$(awk '/^[0-9a-f]+-[0-9a-f]+ / { driver = ($6 ~ /libLLVM|_dri\.so/) }
                    /^Rss:/ && driver { sum += $2 } END { print sum + 0 }' "/proc/$pid/smaps")
  anonymous_rss=$(awk '/^RssAnon:/ { print $2 }' "/proc/$pid/status")

  xdotool windowfocus --sync "$window" 2>/dev/null || true
  local ticks_escape
  ticks_escape=$(cpu_ticks "$pid")
  local escape
  escape=$(now_us)
  xdotool key Escape
  wait "$time_pid" || { echo "measure: $exe did not exit cleanly: $(cat "$work/out.log")" >&2; return 1; }
  local exited
  exited=$(now_us)
  program_pid=""

  local rss user system
  read -r rss user system < <(tail -n 1 "$work/time.out")
  local exit_cpu_ms
  exit_cpu_ms=$(awk -v u="$user" -v s="$system" -v t="$ticks_escape" -v hz="$ticks_per_second" \
                'BEGIN { printf "%d", (u + s) * 1000 - t * 1000 / hz }')
  ms() { echo "$(($1 / 1000)).$(($1 / 100 % 10))"; }
  echo "$(ms $((mapped - start))) $(ms $((frame - start))) $(ms $((frame - mapped))) $(ms "$poll_us")" \
       "$(((ticks_after - ticks_before) * 1000 / ticks_per_second)) $(ms $((exited - escape)))" \
       "$rss $driver_rss $anonymous_rss $((ticks_frame * 1000 / ticks_per_second)) $exit_cpu_ms"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The two programs take turns, so that a change in the machine's load
# affects both alike.
declare -A programs=([view]=$build/view [floor]=${AGAINST:-$build/bench/bench_floor})
declare -A titles=([view]=view [floor]=floor)
floor_column=floor
if [[ -n ${AGAINST:-} ]]; then
  titles[floor]=view
  floor_column="against"
fi
for name in view floor; do
  [[ -x "${programs[$name]}" ]] || { echo "measure: ${programs[$name]} is not built" >&2; exit 1; }
  : >"$work/$name.runs"
done
for ((i = 1; i <= runs; i++)); do
  for name in view floor; do
    measure_once "${programs[$name]}" "${titles[$name]}" >>"$work/$name.runs"
    echo "measure: $name run $i: $(tail -n 1 "$work/$name.runs")" >&2
  done
done
declare -A result spread
range() { sort -g | awk 'NR == 1 {low = $1} {high = $1} END {print low "-" high}'; }
for name in view floor; do
  for column in 1 2 3 4 5 6 7 8 9 10 11; do
    result[$name.$column]=$(cut -d ' ' -f "$column" "$work/$name.runs" | median)
    spread[$name.$column]=$(cut -d ' ' -f "$column" "$work/$name.runs" | range)
  done
done
# Run i of the view and run i of the floor were taken one after the other,
# under much the same load: the ratio of each such pair, its median and range.
pair_ratios() {
  paste -d ' ' <(cut -d ' ' -f "$1" "$work/view.runs") <(cut -d ' ' -f "$1" "$work/floor.runs") |
    awk '$2 > 0 {printf "%.3f\n", $1 / $2}'
}

labels=("start to window mapped (ms)" "start to first frame on screen (ms)" "window mapped to first frame (ms)"
        "screenshot capture time (resolution, ms)" "CPU (user+sys) over ${idle_seconds} s idle (ms)"
        "Escape to process end (ms)" "peak RSS (KiB)" "resident GL driver code (KiB)" "resident anonymous memory (KiB)"
        "CPU (user+sys) start to first frame (ms)" "CPU (user+sys) Escape to end (ms)")
echo
echo "$(nproc) CPUs ($(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), load average $(cut -d ' ' -f 1-3 /proc/loadavg), $runs runs each, medians (range)"
echo
printf '| %-42s | %22s | %22s | %8s | %20s |\n' "figure" "view" "$floor_column" "ratio" "pair ratios"
printf '|%s|%s|%s|%s|%s|\n' "--------------------------------------------" "-----------------------:" \
  "-----------------------:" "---------:" "---------------------:"
for column in 1 2 3 4 5 6 7 8 9 10 11; do
  view_value=${result[view.$column]}
  floor_value=${result[floor.$column]}
  ratio=$(awk -v a="$view_value" -v b="$floor_value" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  pairs="$(pair_ratios "$column" | median) ($(pair_ratios "$column" | range))"
  if [[ $column == 4 ]]; then
    ratio="-"
    pairs="-"
  fi
  printf '| %-42s | %22s | %22s | %8s | %20s |\n' "${labels[column - 1]}" \
    "$view_value (${spread[view.$column]})" "$floor_value (${spread[floor.$column]})" "$ratio" "$pairs"
done
