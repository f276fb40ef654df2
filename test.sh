#!/usr/bin/env bash
# Builds everything and runs every test twice: in the Release build that users and
# packagers get, with warnings as errors, and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (which also carries the fault injection). The install and
# package checks run in the first only: they build the project again, and the sanitizers
# add nothing to them.
#   JOBS=N ./test.sh    builds and tests with N jobs (default: every processor)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
# clang for the fuzz targets; the Debian tools, lintian and groff for the package check.
scripts/ensure-deps.sh clang libclang-rt-14-dev build-essential dpkg-dev debhelper lintian groff
jobs="${JOBS:-$(nproc)}"
export JOBS="$jobs"

run_suite() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" -DTIRLOSKA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build -DCMAKE_BUILD_TYPE=Release -DTIRLOSKA_PACKAGE_CHECK=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTIRLOSKA_SANITIZE=ON -DTIRLOSKA_FAULTS=ON \
  -DTIRLOSKA_PACKAGE_CHECK=OFF

# Each fuzz target briefly over the corpus kept in fuzz/corpus/ (clang, libFuzzer).
fuzz/run.sh 10
