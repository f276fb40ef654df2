#!/usr/bin/env bash
# Copies the tree's files as they are in the work tree, without the build directories or
# anything else a build or a run left there: in a git checkout, the files git tracks or
# would track (new files not ignored; a file deleted but not yet in git is left out, as the
# commit will); elsewhere (a source package has no .git), every file outside the build
# directories.
#   scripts/copy-tree.sh SOURCE DEST
set -euo pipefail
source="$1"
dest="$2"
mkdir -p "$dest"
cd "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | sort -zu |
    while IFS= read -r -d '' file; do [ ! -f "$file" ] || printf '%s\0' "$file"; done
else
  find . \( -path ./.git -o -path './build*' -o -path './obj-*' -o -path ./debian/tirloska \) \
    -prune -o -type f -print0
fi | tar --null -T - -cf - | tar -xf - -C "$dest"
