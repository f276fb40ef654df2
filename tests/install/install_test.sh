#!/usr/bin/env bash
# cmake --install puts both programs side by side and the manual page in place; the
# installed program finds its doscmd and does a whole run; the Debian package holds the
# same files and installs, runs and uninstalls cleanly (into a scratch root, so that the
# machine's own package database is not touched).
set -euo pipefail
build="$1"
scratch="$(mktemp -d /tmp/tirloska-install-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A whole run of an installed tirloska over a drive holding one backup file.
check_run() {
  local bin="$1" work="$scratch/work-$2" drive="$scratch/drive-$2"
  mkdir -p "$work" "$drive/sub"
  echo x >"$drive/sub/old.bak"
  echo x >"$drive/keep.txt"
  (cd "$work" && env -i PATH=/usr/bin:/bin TZ=UTC DOS_DRIVE_C="$drive" "$bin" c </dev/null >screen.txt)
  [ ! -e "$drive/sub/old.bak" ] || fail "$bin did not delete the backup file"
  [ -e "$drive/keep.txt" ] || fail "$bin deleted a file that is not a backup"
  grep -q 'C:\\sub\\old.bak...............Deleted' "$work/tirloska.log" || fail "no log line"
  grep -q ' 1 Files Processed' "$work/screen.txt" || fail "no summary"
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/tirloska bin/doscmd share/man/man1/tirloska.1; do
  [ -e "$scratch/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$scratch/prefix/bin/tirloska" ] && [ -x "$scratch/prefix/bin/doscmd" ] || fail "not executable"
for section in NAME SYNOPSIS DESCRIPTION DRIVES ENVIRONMENT FILES "EXIT STATUS" EXAMPLE; do
  grep -q "^\.SH \"\?$section" "$scratch/prefix/share/man/man1/tirloska.1" ||
    fail "the manual page has no $section section"
done
if command -v groff >/dev/null; then
  groff -man -Tutf8 -ww -z "$scratch/prefix/share/man/man1/tirloska.1" 2>"$scratch/groff.err" || true
  [ ! -s "$scratch/groff.err" ] || fail "the manual page has errors: $(cat "$scratch/groff.err")"
fi
check_run "$scratch/prefix/bin/tirloska" prefix

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb="$(ls "$scratch"/package/*.deb)"
contents="$(dpkg-deb -c "$deb")"
for file in ./usr/bin/tirloska ./usr/bin/doscmd ./usr/share/man/man1/tirloska.1; do
  grep -q " $file" <<<"$contents" || fail "the package does not hold $file"
done
root="$scratch/root"
admin="$scratch/dpkg"
mkdir -p "$root" "$admin/info" "$admin/updates"
touch "$admin/status"
dpkg --admindir="$admin" --instdir="$root" --force-depends --force-not-root -i "$deb" >/dev/null
check_run "$root/usr/bin/tirloska" package
dpkg --admindir="$admin" --instdir="$root" --force-depends --force-not-root -r tirloska >/dev/null
left="$(find "$root" -type f)"
[ -z "$left" ] || fail "files left after removal: $left"
echo "install and package: ok"
