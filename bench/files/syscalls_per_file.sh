#!/bin/sh
# System calls of the program per deleted file: one run of `tirloska c` (piped input and
# output, so page mode) over a tree of N .bak files among as many other files, counted by
# `strace -c`, the command interpreter's calls left out. The whole count is divided by N:
# the fixed start and end of the run are a rounding error at N = 10,000.
#
#   bench/files/syscalls_per_file.sh [BUILD_DIR [N [PER_DIRECTORY]]]   (build 10000 100)
set -eu
build=$(cd "${1:-build}" && pwd)
files=${2:-10000}
per=${3:-100}
work=$(mktemp -d /tmp/tirloska-syscalls-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive" "$work/cwd"
d=0
while [ $((d * per)) -lt "$files" ]; do
  dir="$work/drive/d$d"
  mkdir "$dir"
  f=0
  while [ $f -lt "$per" ] && [ $((d * per + f)) -lt "$files" ]; do
    : > "$dir/f$f.bak"
    : > "$dir/g$f.txt"
    f=$((f + 1))
  done
  d=$((d + 1))
done
cd "$work/cwd"
DOS_DRIVE_C="$work/drive" strace -c -o "$work/counts" "$build/tirloska" c < /dev/null > /dev/null
left=$(find "$work/drive" -name '*.bak' | wc -l)
[ "$left" -eq 0 ] || { echo "$left .bak files left" >&2; exit 1; }
awk -v n="$files" '
  $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" { calls[$NF] = $4 }
  $NF == "total" { total = $4 }
  END {
    for (c in calls) if (calls[c] >= n / 10) printf "%-12s %6.2f per file\n", c, calls[c] / n
    printf "%-12s %6.2f per file (%d calls, %d files)\n", "all", total / n, total, n
  }' "$work/counts" | sort -k2 -nr
