#!/usr/bin/env bash
# Builds tirloska when needed, then runs it in the caller's directory with the arguments given.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/ensure-deps.sh"
if [ ! -f "$here/build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! log="$(cmake --build "$here/build" -j "$(nproc)" --target tirloska doscmd 2>&1)"; then
  printf '%s\n' "$log" >&2
  exit 1
fi
exec "$here/build/tirloska" "$@"
