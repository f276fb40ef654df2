#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over the program's and the platform's own
# sources (not tests/, fuzz/ or bench/), as the build compiles them (its
# compile_commands.json), and the headers they include: fails on any finding, and names each
# once. In parallel, JOBS at a time (else one a processor); it says how long it took.
# clang-tidy 14, the version the checks were chosen with, where it is installed: a newer one
# brings new checks under the same names. Skips (77) without clang-tidy.
#   clang_tidy_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"

tidy="$(command -v clang-tidy-14 || command -v clang-tidy || true)"
if [ -z "$tidy" ]; then
  echo "skipped: no clang-tidy (Debian's clang-tidy package)"
  exit 77
fi
"$tidy" --version | grep -i version
database="$build_dir/compile_commands.json"
if [ ! -f "$database" ]; then
  echo "no $database: the build writes it (CMAKE_EXPORT_COMPILE_COMMANDS)"
  exit 1
fi

# CMake writes one entry a line: "file": "/absolute/path".
files=()
while IFS= read -r file; do
  case "$file" in
    "$source_dir"/tests/* | "$source_dir"/fuzz/* | "$source_dir"/bench/*) ;;
    "$source_dir"/*) files+=("$file") ;;
  esac
done < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "no source of $source_dir in $database"
  exit 1
fi

jobs="${JOBS:-$(nproc)}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tirloska-tidy-XXXXXX")"
trap 'rm -rf "$work"' EXIT
start=$SECONDS
# One clang-tidy a file, its output kept apart so that parallel runs do not mix. The
# compiler's own warnings are the build's to judge (-Werror there); here they do not fail.
check_one() {
  if ! "$tidy" -p "$build_dir" --quiet --extra-arg=-Wno-error "$2" >"$work/$1" 2>&1; then
    touch "$work/$1.failed"
  fi
}
export -f check_one
export tidy build_dir work
for i in "${!files[@]}"; do printf '%s\0%s\0' "$i" "${files[$i]}"; done |
  xargs -0 -n 2 -P "$jobs" bash -c 'check_one "$@"' _
took=$((SECONDS - start))

failed=()
for i in "${!files[@]}"; do
  [ ! -e "$work/$i.failed" ] || failed+=("$i")
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "clang-tidy found nothing in ${#files[@]} files (${took}s, $jobs at a time)"
  exit 0
fi
# A finding in a header comes once for every file that includes it: each is shown once,
# with the lines that follow it (the source line, the notes).
for i in "${failed[@]}"; do cat "$work/$i"; done |
  awk '/^[^ ].*:[0-9]+:[0-9]+: (warning|error): / { skip = ($0 in seen); seen[$0] = 1 }
       /^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$/ { next }
       !skip'
echo "clang-tidy failed on ${#failed[@]} of ${#files[@]} files (${took}s, $jobs at a time)"
exit 1
