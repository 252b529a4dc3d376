#!/usr/bin/env bash
# valgrind memcheck over a clean run of the shipped program, started by the
# title check: the title screen, then Escape, exit status 0 and no output.
# Fails on any invalid access outside the libraries under SDL
# (tests/valgrind.supp), and on any block definitely lost whose allocation
# passed through the program's own code.
#   valgrind_run.sh VIEW TITLE_CHECK
set -euo pipefail
view=$1 title_check=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
"$here/../scripts/need" test

# Under memcheck the program takes some tens of times longer to show its
# first frame and to end than on its own.
status=0
VIEW_PATIENCE=${VIEW_PATIENCE:-12} "$title_check" \
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=none \
  --suppressions="$here/valgrind.supp" --log-file="$logs/memcheck.%p" \
  "$view" || status=$?

grep -h -E 'ERROR SUMMARY|definitely lost:' "$logs"/memcheck.* || true
if [[ $status -ne 0 ]]; then
  echo "the title check failed (a memcheck error makes the exit status 99)"
  cat "$logs"/memcheck.*; exit 1
fi
# A loss record is the program's when a frame of its stack is the program's.
ours=$(awk '/definitely lost in loss record/ { record = $0; keep = 0; inside = 1; next }
            inside && /^==[0-9]+== *$/ { if (keep) print record; inside = 0; next }
            inside && (/ view::/ || /\(main\.cpp:/) { keep = 1 }' "$logs"/memcheck.*)
if [[ -n "$ours" ]]; then
  echo "blocks lost through the program's code:"; echo "$ours"; cat "$logs"/memcheck.*; exit 1
fi
echo "memcheck: clean run, no invalid access, no lost block of the program's"
