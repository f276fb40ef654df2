#!/usr/bin/env bash
# Builds tirloska when needed, then runs it in the caller's directory with the arguments given.
# Standard output is the program's alone: the build's output is kept back, and shown on
# standard error only when the build fails. Standard error gets one line when a build is
# due (the first run, or a source changed since the last build through this script), so
# that a long first build is not taken for a hang.
# It needs only the compiler and CMake, and builds the two programs alone (no tests, no
# warnings as errors) in build-run/, a directory of its own: ./test.sh's build/ is left as
# it is, and this one is never configured by it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/build-run"
stamp="$build/.run-sh-built"
"$here/scripts/ensure-deps.sh" >&2

# Any C++ source or CMake file newer than the last build made here.
sources_changed() {
  [ -n "$(find "$here" \( -name .git -o -path "$here/build*" \) -prune -o -type f \
           \( -name '*.cpp' -o -name '*.h' -o -name 'CMakeLists.txt' -o -name '*.cmake' \) \
           -newer "$stamp" -print -quit)" ]
}

# Runs a build step with its output kept back; on failure, shows it and stops.
quietly() {
  local log
  if ! log="$("$@" 2>&1)"; then
    printf '%s\n' "$log" >&2
    rm -f "$stamp.new"
    exit 1
  fi
}

mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ] || [ ! -x "$build/tirloska" ] || [ ! -f "$stamp" ] ||
   sources_changed; then
  echo "run.sh: building tirloska (first run, or the sources changed)..." >&2
fi
# Taken before the build, so that a source saved during it counts as a change next time.
touch "$stamp.new"
[ -f "$build/CMakeCache.txt" ] ||
  quietly cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTIRLOSKA_TESTS=OFF \
    -DTIRLOSKA_WERROR=OFF
# Also when nothing changed: it costs a fraction of a second and catches what the check
# above cannot see, such as a build directory reconfigured by hand.
quietly cmake --build "$build" -j "$(nproc)" --target tirloska doscmd
mv "$stamp.new" "$stamp"
exec "$build/tirloska" "$@"
