#!/usr/bin/env bash
# Builds everything and runs every test twice: in the normal build, and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (which also carries the fault injection).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
scripts/ensure-deps.sh clang libclang-rt-14-dev
jobs="$(nproc)"

run_suite() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTIRLOSKA_SANITIZE=ON -DTIRLOSKA_FAULTS=ON

# Each fuzz target briefly over the corpus kept in fuzz/corpus/ (clang, libFuzzer).
fuzz/run.sh 10
