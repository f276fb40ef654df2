# Sourced by the checks of the tree. tree_files [PATTERN...]: the tree's files, relative to
# the current directory: git's list in a clone, else every file outside the build
# directories (a source package has no .git).
tree_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files "$@"
  else
    local names=()
    for pattern in "$@"; do names+=(-o -name "$pattern"); done
    if [ "$#" -eq 0 ]; then names=(-o -name '*'); fi
    find . \( -name .git -o -name 'build*' -o -name 'obj-*' -o -path ./debian/tirloska \) -prune \
      -o -type f \( -false "${names[@]}" \) -print | sed 's|^\./||'
  fi
}
