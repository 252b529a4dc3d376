#!/usr/bin/env bash
# valgrind memcheck over a clean run of the shipped program: the title screen,
# then Escape. Fails on any invalid access outside the libraries under SDL
# (tests/valgrind.supp), and on any block definitely lost whose allocation
# passed through the program's own code.
set -euo pipefail
view=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
"$here/../scripts/need" test

valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=none \
  --suppressions="$here/valgrind.supp" --log-file="$logs/memcheck.%p" \
  "$view" >"$logs/stdout" 2>"$logs/stderr" &
pid=$!

# The title screen is up once the game has resized the window to 154 x 162.
# (SDL may replace its first window with one its renderer can use, so the
# window is looked up afresh each time.)
title_up() {
  local w
  for w in $(xdotool search --pid "$pid" --name '^view$' 2>/dev/null); do
    if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 154x162'; then
      window=$w
      return 0
    fi
  done
  return 1
}
window=""
for _ in $(seq 900); do
  title_up && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [[ -z "$window" ]]; then
  kill -9 "$pid" 2>/dev/null || true
  echo "the title screen never appeared"; cat "$logs"/memcheck.*; exit 1
fi
sleep 2  # a few frames of the waiting title screen
for _ in $(seq 30); do
  xdotool windowfocus "$window" key Escape 2>/dev/null || true
  kill -0 "$pid" 2>/dev/null || break
  sleep 2
done
status=0
wait "$pid" || status=$?

grep -h -E 'ERROR SUMMARY|definitely lost:' "$logs"/memcheck.* || true
if [[ $status -ne 0 ]]; then
  echo "exit status $status"; cat "$logs"/memcheck.*; exit 1
fi
# A loss record is the program's when a frame of its stack is the program's.
ours=$(awk '/definitely lost in loss record/ { record = $0; keep = 0; inside = 1; next }
            inside && /^==[0-9]+== *$/ { if (keep) print record; inside = 0; next }
            inside && (/ view::/ || /\(main\.cpp:/) { keep = 1 }' "$logs"/memcheck.*)
if [[ -n "$ours" ]]; then
  echo "blocks lost through the program's code:"; echo "$ours"; cat "$logs"/memcheck.*; exit 1
fi
if [[ -s "$logs/stdout" || -s "$logs/stderr" ]]; then
  echo "the program printed something:"; cat "$logs/stdout" "$logs/stderr"; exit 1
fi
echo "memcheck: clean run, no invalid access, no lost block of the program's"
