#!/usr/bin/env bash
# Runs the host-call fuzzer of an already built tree for a while, starting
# from a copy of the seed corpus (the kept corpus is never changed).
#   tests/fuzz/run_fuzz.sh BUILD_DIR SECONDS
# Prints the number of executions. Exits 1 when the fuzzer found a crash, a
# timeout or a leak, naming the file that holds the input; 2 on bad usage or
# a missing fuzzer binary.
set -euo pipefail

if (($# != 2)) || ! [[ $2 =~ ^[0-9]+$ ]] || (($2 == 0)); then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fuzzer="$build/tests/fuzz/host_calls_fuzzer"
if [[ ! -x "$fuzzer" ]]; then
  echo "run_fuzz: no fuzzer at $fuzzer: configure the tree with clang and build host_calls_fuzzer" >&2
  exit 2
fi

# Readable stack traces: the symbolizer of the compiler the tree was built with.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ -n "$compiler" ]]; then
  tools=$(dirname "$(readlink -f "$(command -v "$compiler" || echo "$compiler")")")
  [[ -x "$tools/llvm-symbolizer" ]] && export PATH="$tools:$PATH"
fi
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"

run="$build/fuzz-run"
rm -rf "$run"
mkdir -p "$run/corpus" "$run/findings"
cp "$here"/corpus/* "$run/corpus/"
log="$run/fuzz.log"

echo "run_fuzz: $fuzzer for ${seconds}s over a copy of $here/corpus"
status=0
started=$SECONDS
# -timeout: a getkey that never returns is a finding too.
"$fuzzer" "$run/corpus" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$run/findings/" >"$log" 2>&1 || status=$?

elapsed=$((SECONDS - started))
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "run_fuzz: ${executions:-unknown} executions in ${elapsed}s (log: $log)"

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
echo "run_fuzz: no crash"
