# Sourced by the checks here. Gives a scratch directory (removed on exit; TMPDIR is in it),
# fail, a job count, and clean_copy: the files git tracks or would track (new files not
# ignored), as they are in the work tree, and nothing else: what a fresh clone holds once
# the work is committed, without any build directory or other leftovers.
scratch="$(mktemp -d /tmp/tirloska-install-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
# What the tools leave in the temporary directory (lintian leaves its databases there) goes
# into the scratch directory, and away with it.
export TMPDIR="$scratch/tmp"
mkdir "$TMPDIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
jobs="${JOBS:-$(nproc)}"
[ "$jobs" -le 6 ] || jobs=6

# clean_copy SOURCE DEST: exits 77 (skipped) where SOURCE is no git checkout.
clean_copy() {
  local source="$1" dest="$2"
  if ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "skipped: $source is not a git checkout, so there is no clean copy to make"
    exit 77
  fi
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/copy-tree.sh" "$source" "$dest"
}
