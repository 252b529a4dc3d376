#!/usr/bin/env bash
# Runs one fuzzer of an already built tree for a while, starting from a copy
# of its seed corpus (the kept corpus is never changed).
#   tests/fuzz/run_fuzz.sh BUILD_DIR SECONDS [FUZZER]
# FUZZER is host_calls (the default: the host functions through the VM, with
# frames and key waits) or grid_ops (the grid operations and argument readers
# called directly). Prints the number of executions. Exits 1 when the fuzzer
# found a crash, a timeout or a leak, naming the file that holds the input; 2
# on bad usage or a missing fuzzer binary. The run is kept under
# BUILD_DIR/fuzz-run/FUZZER/ (corpus/ holds the seeds and what the run added).
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR SECONDS [host_calls|grid_ops]" >&2
  exit 2
}
if (($# < 2 || $# > 3)) || ! [[ $2 =~ ^[0-9]+$ ]] || (($2 == 0)); then
  usage
fi
build=$(cd "$1" && pwd)
seconds=$2
name=${3:-host_calls}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

case $name in
  # -timeout: a getkey that never returns is a finding too.
  host_calls) seeds="$here/corpus"; options=(-timeout=10 -max_len=4096) ;;
  # Short inputs keep it fast: 256 bytes hold dozens of operations.
  grid_ops) seeds="$here/grid_ops_corpus"; options=(-timeout=5 -max_len=256) ;;
  *) usage ;;
esac

fuzzer="$build/tests/fuzz/${name}_fuzzer"
if [[ ! -x "$fuzzer" ]]; then
  echo "run_fuzz: no fuzzer at $fuzzer: configure the tree with clang and build ${name}_fuzzer" >&2
  exit 2
fi

# Readable stack traces: the symbolizer of the compiler the tree was built with.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ -n "$compiler" ]]; then
  tools=$(dirname "$(readlink -f "$(command -v "$compiler" || echo "$compiler")")")
  [[ -x "$tools/llvm-symbolizer" ]] && export PATH="$tools:$PATH"
fi
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"

run="$build/fuzz-run/$name"
rm -rf "$run"
mkdir -p "$run/corpus" "$run/findings"
cp "$seeds"/* "$run/corpus/"
log="$run/fuzz.log"

echo "run_fuzz: $fuzzer for ${seconds}s over a copy of $seeds"
status=0
started=$SECONDS
# The CPU time of this shell's children, before and after (the times builtin,
# run in this shell: a subshell's children start from 0).
times >"$run/times.before"
"$fuzzer" "$run/corpus" \
  -max_total_time="$seconds" "${options[@]}" -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$run/findings/" >"$log" 2>&1 || status=$?

elapsed=$((SECONDS - started))
times >"$run/times.after"
cpu=$(awk 'function s(t, p) { split(t, p, "m"); sub("s", "", p[2]); return p[1] * 60 + p[2] }
           FNR == 2 { total[FILENAME] = s($1) + s($2) }
           END { printf "%.1f", total[ARGV[2]] - total[ARGV[1]] }' "$run/times.before" "$run/times.after")
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
per_cpu=$(awk -v n="${executions:-0}" -v t="$cpu" 'BEGIN { printf "%d", (t > 0 ? n / t : 0) }')
# Executions per CPU second hold up on a busy machine; per second of wall
# clock is what CI gets.
echo "run_fuzz: $name: ${executions:-unknown} executions in ${elapsed}s" \
  "(${rate:-unknown}/s), ${cpu}s of CPU (${per_cpu} per CPU second); log: $log"

shopt -s nullglob
findings=("$run"/findings/*)
if ((status != 0)) || ((${#findings[@]} > 0)); then
  echo "run_fuzz: the fuzzer stopped with status $status; the end of its log:" >&2
  tail -n 60 "$log" >&2
  for finding in "${findings[@]}"; do
    echo "run_fuzz: input kept at $finding" >&2
  done
  echo "run_fuzz: replay one with: $fuzzer FILE" >&2
  exit 1
fi
echo "run_fuzz: $name: no crash"
