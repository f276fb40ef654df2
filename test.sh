#!/usr/bin/env bash
# Builds everything and runs every test, phase by phase, each under a heading of its own:
#   release     the Release build that users and packagers get, with warnings as errors
#               and the tests on, in build/; every test but the package checks
#   package     the install and package checks in that build: a Release build of a clean
#               copy of the sources, and the Debian package built from it, installed, run
#               and removed (they build the project again; the sanitizers add nothing)
#   sanitizers  a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, which
#               also carries the fault injection, in build-asan/; every test
#   fuzzing     each fuzz target for a few seconds over fuzz/corpus/ (clang, libFuzzer)
# It ends with one line saying whether everything passed, with the time of each phase. A
# failed phase does not stop the ones after it (each has a build of its own; the package
# checks, which use the Release build, are not run when that failed), and the script then
# exits 1.
#   ./test.sh [PHASE...]   these phases only, in the order above (default: all of them)
#   JOBS=N ./test.sh       builds and tests with N jobs (default: every processor)
#   TESTS=REGEX ./test.sh  only the tests whose name matches REGEX (ctest -R)
# The builds' own output goes to build*/build-output.log, shown when a build fails; ctest's
# output is shown as it comes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
all_phases=(release package sanitizers fuzzing)
phases=("$@")
[ ${#phases[@]} -gt 0 ] || phases=("${all_phases[@]}")
for phase in "${phases[@]}"; do
  case " ${all_phases[*]} " in
    *" $phase "*) ;;
    *) echo "test.sh: no phase \"$phase\"; the phases are: ${all_phases[*]}" >&2; exit 2 ;;
  esac
done

# What the tests need, and clang for the fuzz targets; the Debian tools, lintian and groff
# for the package check.
scripts/ensure-deps.sh --tests clang libclang-rt-14-dev build-essential dpkg-dev debhelper \
  lintian groff
jobs="${JOBS:-$(nproc)}"
export JOBS="$jobs"
filter=()
[ -z "${TESTS:-}" ] || filter=(-R "$TESTS")

rule="================================================================================"
# minutes and seconds: 3m07s
duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# build DIR OPTION...: configures and builds DIR, its output kept in a log file.
build() {
  local dir="$1"
  shift
  mkdir -p "$dir"
  local log="$dir/build-output.log"
  echo "-- building in $dir/ (output in $log)"
  if ! { cmake -S . -B "$dir" -DTIRLOSKA_WERROR=ON -DTIRLOSKA_TESTS=ON "$@" &&
         cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; then
    # The compiler's, the linker's or CMake's complaints, or else the end of the log.
    local complaint=': (fatal )?error:|: warning:|undefined reference|CMake Error'
    if grep -qE "$complaint" "$log"; then
      grep -E -A8 "$complaint" "$log" | head -n 150
    else
      tail -n 60 "$log"
    fi
    echo "-- the build in $dir/ failed (the whole output is in $log)"
    return 1
  fi
}

run_ctest() {
  local dir="$1"
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "${filter[@]}" "$@"
}

phase_release() {
  build build -DCMAKE_BUILD_TYPE=Release -DTIRLOSKA_PACKAGE_CHECK=ON && run_ctest build -LE package
}
phase_package() {
  if [ "${result[release]:-}" = FAILED ]; then
    echo "-- not run: the Release build they use failed"
    return "$NOT_RUN"
  fi
  # Run on its own, this phase builds the Release build first.
  [ -n "${result[release]:-}" ] ||
    build build -DCMAKE_BUILD_TYPE=Release -DTIRLOSKA_PACKAGE_CHECK=ON || return 1
  run_ctest build -L package
}
phase_sanitizers() {
  build build-asan -DCMAKE_BUILD_TYPE=Debug -DTIRLOSKA_SANITIZE=ON -DTIRLOSKA_FAULTS=ON \
    -DTIRLOSKA_PACKAGE_CHECK=OFF &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_ctest build-asan
}
phase_fuzzing() { fuzz/run.sh 10; }

declare -A title=(
  [release]="Release build, warnings as errors: every test but the package checks (build/)"
  [package]="install and Debian package checks (build/)"
  [sanitizers]="ASan and UBSan build with fault injection: every test (build-asan/)"
  [fuzzing]="each fuzz target for 10 seconds (build-fuzz/)"
)
NOT_RUN=3
declare -A result=()
summary=()
failed=()
start=$SECONDS
number=0
for phase in "${phases[@]}"; do
  number=$((number + 1))
  printf '\n%s\n== test.sh %d/%d %s: %s\n%s\n' "$rule" "$number" "${#phases[@]}" "$phase" \
    "${title[$phase]}" "$rule"
  phase_start=$SECONDS
  # A failed phase is recorded, not fatal: set -e is off while it runs, and its steps
  # above are chained with && so that the first failure is its status.
  set +e
  "phase_$phase"
  status=$?
  set -e
  took="$(duration $((SECONDS - phase_start)))"
  case "$status" in
    0) result[$phase]=passed ;;
    "$NOT_RUN") result[$phase]="NOT RUN" ;;
    *) result[$phase]=FAILED ;;
  esac
  [ "$status" -eq 0 ] || failed+=("$phase")
  if [ "$status" -eq "$NOT_RUN" ]; then
    summary+=("$phase NOT RUN")
  else
    echo "== $phase: ${result[$phase]} in $took"
    summary+=("$phase ${result[$phase]} $took")
  fi
done

total="$(duration $((SECONDS - start)))"
joined="$(printf '%s, ' "${summary[@]}")"
joined="${joined%, }"
printf '\n%s\n' "$rule"
if [ ${#failed[@]} -eq 0 ]; then
  echo "test.sh: ALL PASSED in $total: $joined"
else
  echo "test.sh: FAILED in $total: $joined"
  exit 1
fi
