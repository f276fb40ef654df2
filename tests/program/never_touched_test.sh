#!/usr/bin/env bash
# What a run never touches, as tirloska(1) lists it under WHAT A RUN NEVER TOUCHES, with the
# find command the page gives for each kind: on a drive holding files of each kind beside
# files that a run deletes, the *.bak left after a run are exactly the ones those commands
# find, and each command finds its own kind. (Another mount needs root to make, and its way
# is a drive of its own, not a command: it is left to the tests of the walk.)
#   never_touched_test.sh PAGE BINARY
set -euo pipefail
page="$1"
binary="$2"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tirloska-never-touched-XXXXXX")"
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

drive="$scratch/drive"
mkdir -p "$drive/.cache/sub" "$drive/sub" "$drive/w*d" "$scratch/outside" "$scratch/work"
cd "$drive"
touch a.bak sub/b.BAK .hidden.bak .cache/sub/c.bak $'tab\tx.bak' 'quote"x.bak' 'back\x.bak' \
  'w*d/in.bak' sub/Image.Bak read-only.bak "$scratch/outside/target.bak"
chmod a-w read-only.bak
mkfifo fifo.bak
ln -s ../outside link
ln -s a-target link.bak
cd "$scratch/work"

# The page's commands: its lines ".B find ~ ..." in that section, the roff taken off.
mapfile -t commands < <(
  awk '/^\.SH/ { inside = ($0 ~ /NEVER TOUCHES/) } inside && /^\.B find ~ / { sub(/^\.B /, ""); print }' "$page" |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g')
[ "${#commands[@]}" -ge 5 ] || fail "the page gives ${#commands[@]} find commands, not one for each kind"

env -i PATH=/usr/bin:/bin TZ=UTC DOS_DRIVE_C="$drive" "$binary" c </dev/null >screen.txt 2>errors.txt
[ ! -e "$drive/a.bak" ] && [ ! -e "$drive/sub/b.BAK" ] && [ ! -L "$drive/link.bak" ] ||
  fail "the run did not delete what it may: $(ls -A "$drive" "$drive/sub")"
[ -e "$scratch/outside/target.bak" ] || fail "the run deleted a file that a link leads to"

found=""
for command in "${commands[@]}"; do
  # "find ~" on the drive's root; the rest as the page writes it, quotes and all.
  output="$(eval "find \"\$drive\"${command#find \~}")" || fail "the page's command fails: $command"
  [ -n "$output" ] || fail "the page's command finds nothing left by the run: $command"
  found+="$output"$'\n'
done
expected="$(printf '%s' "$found" | sort -u)"
left="$(find "$drive" -xdev -iname '*.bak' ! -type d ! -type l -print | sort)"
[ "$left" = "$expected" ] ||
  fail "the run left $(printf '\n%s' "$left")
the page's commands find $(printf '\n%s' "$expected")"
echo "the ${#commands[@]} find commands of tirloska(1) find exactly what a run leaves"
