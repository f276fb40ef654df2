#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while.
#   fuzz/run.sh [SECONDS_PER_TARGET [TARGET...]]
# New inputs go to build-fuzz/corpus/<target>/; the seeds in fuzz/corpus/ stay as they are.
# A crash leaves its input in build-fuzz/artifacts/ and makes the script fail.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/ensure-deps.sh clang libclang-rt-14-dev
seconds="${1:-60}"
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTIRLOSKA_FUZZ=ON \
  -DTIRLOSKA_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
mkdir -p build-fuzz/artifacts
# The targets' scratch files go to a directory of this run's own, removed at the end even
# when a target crashed (a crash skips the target's own clean-up).
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tirloska-fuzz-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target" "fuzz/corpus/$target"
  log="build-fuzz/$target.log"
  if TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-fuzz/artifacts/$target-" -print_final_stats=1 \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    echo "fuzz $target: ${seconds}s, $runs executions, no failure"
  else
    echo "fuzz $target: FAILED (see $log)" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
