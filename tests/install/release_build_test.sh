#!/usr/bin/env bash
# The build a user makes: a clean copy of the sources configured Release with no option
# given builds the two programs, without a single compiler warning and without the tests
# (which would need libgtest-dev and libvterm-dev), and warnings are not errors there (a
# newer compiler's new warning must not stop anyone's build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/clean_copy.sh"
clean_copy "$1" "$scratch/src"

cmake -S "$scratch/src" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release >"$scratch/configure.log" 2>&1 ||
  fail "configure failed: $(cat "$scratch/configure.log")"
grep -q '^TIRLOSKA_WERROR:BOOL=OFF$' "$scratch/build/CMakeCache.txt" ||
  fail "warnings are errors by default"
grep -qx 'TIRLOSKA_TESTS:BOOL=OFF' "$scratch/build/CMakeCache.txt" || fail "the tests are on by default"
cmake --build "$scratch/build" -j "$jobs" >"$scratch/build.log" 2>&1 ||
  fail "the Release build failed: $(grep -B2 -A8 'error' "$scratch/build.log" | head -60)"
! grep -En ':[0-9]+(:[0-9]+)?: warning:|ld: warning:' "$scratch/build.log" ||
  fail "the Release build gives compiler warnings"
for program in tirloska doscmd; do
  [ -x "$scratch/build/$program" ] || fail "no $program in the build"
done
[ ! -e "$scratch/build/tests" ] || fail "the default build holds the tests"
echo "clean Release build: ok"
