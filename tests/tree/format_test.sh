#!/usr/bin/env bash
# Fails on any C or C++ file of the tree that the repository's .clang-format would change,
# and names each with the first lines clang-format would write otherwise. clang-format 14,
# the version the tree is formatted with, where it is installed: another version may wrap
# some lines differently. Skips (77) without clang-format.
#   format_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tree_files.sh"
cd "$1"

format="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$format" ]; then
  echo "skipped: no clang-format (Debian's clang-format package)"
  exit 77
fi
"$format" --version

files=()
while IFS= read -r file; do files+=("$file"); done < <(tree_files '*.cpp' '*.h' '*.c')
if [ ${#files[@]} -eq 0 ]; then
  echo "no C or C++ file found in $PWD"
  exit 1
fi
status=0
for file in "${files[@]}"; do
  # --dry-run --Werror fails on the first change, which it names with the line and column.
  if ! "$format" --dry-run --Werror "$file" 2>/dev/null; then
    echo "$file: not formatted; clang-format -i $file would change:"
    diff -u "$file" <("$format" "$file") | sed -n '3,20p'
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "all ${#files[@]} C and C++ files are formatted"; fi
exit "$status"
