#!/usr/bin/env bash
# Every repository path that a comment, a build file or a document names must exist, so that
# a reader sent to a file finds it. A path is a word that starts with one of the tree's
# top-level folders and a slash (`platform/files/delete_files.cpp`, `tests/support/`). A name
# that ends in `.*` or stands for several files (`run_state.*`, `fuzz/corpus/NAME`) counts
# when some file starts with it; a name in capitals after a slash is a placeholder.
#   named_paths_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tree_files.sh"
cd "$1"
tops='main|run|start|endings|state|deletion|log|platform|doscmd|tests|bench|fuzz|scripts|debian|docs|man|completion'
missing=0
# The tracked text files, without the fuzz corpora (their bytes are inputs, not prose).
while IFS= read -r file; do
  while IFS=: read -r line path; do
    path="${path%%[.,;:)]}"        # sentence punctuation after the name
    path="${path%.\*}"             # run_state.* : any file of that stem
    if [[ "$path" =~ /[A-Z_]+(\.[a-z]+)?(/|$) ]]; then continue; fi  # placeholders: NAME
    if [ -e "$path" ] || compgen -G "$path*" >/dev/null; then continue; fi
    echo "$file:$line: names $path, which does not exist"
    missing=1
  done < <(grep -noE "(^|[^A-Za-z0-9_./-])($tops)/[A-Za-z0-9_./*-]*" "$file" |
           sed -E "s/^([0-9]+):[^A-Za-z]*/\1:/")
done < <(tree_files | grep -vE '^fuzz/corpus/' |
         grep -E '\.(cpp|h|md|sh|py|txt|1)$|CMakeLists\.txt$|^debian/|^\.ci/')
if [ "$missing" -ne 0 ]; then exit 1; fi
echo "every named path exists"
