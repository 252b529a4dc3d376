#!/usr/bin/env bash
# How much of src/ each fuzzer reaches, by clang's source-based coverage.
# Runs each fuzzer for SECONDS (default 60) from its kept corpus in the fuzz
# tree (build-sanitize, as scripts/fuzz builds it), replays the corpus that run
# grew in a tree built for coverage (build-coverage: clang-19,
# -fprofile-instr-generate -fcoverage-mapping, no sanitizers), and prints
# llvm-cov's line and branch figures for src/, twice per fuzzer: over the
# src/ files linked into the fuzzer, and over all of src/ as linked into the
# program (the files a fuzzer never links count as not reached).
#   tests/fuzz/coverage.sh [SECONDS]
# Reports go to build-coverage/coverage/.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${1:-60}
cargo=$("$here/scripts/setup" fuzz)
cd "$here"

cmake --preset fuzz -DCARGO_EXECUTABLE="$cargo" >/dev/null
cmake --build --preset fuzz

flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B build-coverage -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCARGO_EXECUTABLE="$cargo" \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" \
  -DVIEW_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-coverage --target view host_calls_fuzzer grid_ops_fuzzer

out="$here/build-coverage/coverage"
rm -rf "$out"
mkdir -p "$out"
for name in host_calls grid_ops; do
  tests/fuzz/run_fuzz.sh "$here/build-sanitize" "$seconds" "$name"
  corpus="$here/build-sanitize/fuzz-run/$name/corpus"
  binary="$here/build-coverage/tests/fuzz/${name}_fuzzer"
  # -runs=0: run every input of the corpus once, then stop.
  LLVM_PROFILE_FILE="$out/$name-%p.profraw" "$binary" -runs=0 "$corpus" >"$out/$name-replay.log" 2>&1
  llvm-profdata-19 merge -sparse "$out/$name"-*.profraw -o "$out/$name.profdata"
  llvm-cov-19 report "$binary" -instr-profile="$out/$name.profdata" "$here/src" \
    >"$out/$name-linked.txt"
  llvm-cov-19 report "$here/build-coverage/view" -object "$binary" \
    -instr-profile="$out/$name.profdata" "$here/src" >"$out/$name-program.txt"
  inputs=$(find "$corpus" -type f | wc -l)
  for scope in linked program; do
    # TOTAL: regions, missed, cover, functions, missed, executed, lines,
    # missed, cover, branches, missed, cover.
    awk -v name="$name" -v scope="$scope" -v inputs="$inputs" '$1 == "TOTAL" {
      printf "coverage: %-10s %-7s src/ (%d inputs): lines %s of %d, branches %s of %d\n",
        name, scope, inputs, $10, $8, $13, $11 }' "$out/$name-$scope.txt"
  done
done
