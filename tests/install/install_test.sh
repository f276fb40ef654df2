#!/usr/bin/env bash
# cmake --install puts both programs side by side, their manual pages (with this version's
# footer), the README and the bash completion in place; the installed program finds its
# doscmd and does a whole run, and bash-completion finds the completion of each program.
# The Debian package, built with dpkg-buildpackage from a clean copy of the sources, is
# clean for lintian, is of the project's version, holds the same files (stripped, manual
# pages compressed) and installs, runs and uninstalls cleanly, into a scratch root so that
# the machine's own package database is not touched; built with its tests (which it then
# runs) it is the same bytes as built without them. The package's own tests
# (debian/tests/, for autopkgtest) run there against the installed programs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/clean_copy.sh"
source_dir="$1"
build="$2"
version="$3"
for tool in dpkg-buildpackage dh lintian groff; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (./test.sh installs it through scripts/ensure-deps.sh)"
done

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

# check_manual PAGE NAME: the page renders without a warning, has its sections (named as
# man-pages(7) names them) and the footer of this version.
check_manual() {
  local page="$1" name="$2"
  shift 2
  for section in NAME SYNOPSIS DESCRIPTION "$@" "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    zgrep -qx "\.SH \"\?$section\"\?" "$page" || fail "$name(1) has no $section section"
  done
  zcat -f "$page" | groff -man -Tutf8 -ww -z 2>"$scratch/groff.err" || true
  [ ! -s "$scratch/groff.err" ] || fail "$name(1) has errors: $(cat "$scratch/groff.err")"
  # .TH NAME SECTION "DATE" "SOURCE VERSION" "MANUAL": the same on every page but the name.
  local footer
  footer="$(zcat -f "$page" | sed -n 's/^\.TH [^ ]* //p')"
  [ "$footer" = "$(zcat -f "$first_page" | sed -n 's/^\.TH [^ ]* //p')" ] ||
    fail "$name(1) has another footer than $(basename "$first_page"): $footer"
  [[ "$footer" == *"\"tirloska $version\""* ]] || fail "$name(1): the footer is not of $version: $footer"
}

check_manuals() {
  local dir="$1" suffix="$2"
  first_page="$dir/tirloska.1$suffix"
  check_manual "$dir/tirloska.1$suffix" tirloska DRIVES ENVIRONMENT FILES
  check_manual "$dir/doscmd.1$suffix" doscmd COMMAND REDIRECTION DRIVES DIAGNOSTICS
}

# check_completion SHARE: bash-completion, looking in SHARE (as in XDG_DATA_DIRS) for the
# first completion of a program, loads ours for each of the two.
check_completion() {
  local loader=/usr/share/bash-completion/bash_completion
  if [ ! -r "$loader" ]; then
    echo "bash-completion is not installed: its loading of the completion is not checked"
    return
  fi
  # The completion function that bash-completion loaded, and the file it came from (a copy
  # installed on this machine must not stand in for ours).
  local program script='source "$1" && __load_completion "$2" && compspec="$(complete -p "$2")" &&
    function="${compspec#*-F }" && shopt -s extdebug && declare -F "${function%% *}"'
  for program in tirloska doscmd; do
    env -i HOME="$scratch" XDG_DATA_DIRS="$1" BASH_COMPLETION_USER_DIR="$scratch/none" \
      bash --norc --noprofile -c "$script" bash "$loader" "$program" >"$scratch/completion.out" 2>&1 &&
      grep -q " $1/bash-completion/completions/$program\$" "$scratch/completion.out" ||
      fail "bash-completion does not load the completion of $program from $1: $(cat "$scratch/completion.out")"
  done
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/tirloska bin/doscmd share/man/man1/tirloska.1 share/man/man1/doscmd.1 \
            share/doc/tirloska/README.md share/bash-completion/completions/tirloska \
            share/bash-completion/completions/doscmd; do
  [ -e "$scratch/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$scratch/prefix/bin/tirloska" ] && [ -x "$scratch/prefix/bin/doscmd" ] || fail "not executable"
check_manuals "$scratch/prefix/share/man/man1" ""
check_completion "$scratch/prefix/share"
check_run "$scratch/prefix/bin/tirloska" prefix

# The package as a packager builds it, with Debian's flags (-O2, hardening), source and
# binary, so that lintian sees debian/ as an archive would. First with nocheck, the two
# programs alone, which the checks below take; then again with its tests, to compare.
clean_copy "$source_dir" "$scratch/sources"
mkdir "$scratch/package"
cp -a "$scratch/sources" "$scratch/package/src"
(cd "$scratch/package/src" &&
   DEB_BUILD_OPTIONS="nocheck parallel=$jobs" DEB_BUILD_PROFILES=nocheck \
     dpkg-buildpackage -us -uc >"$scratch/package.log" 2>&1) ||
  fail "dpkg-buildpackage failed: $(tail -40 "$scratch/package.log")"
! grep -En ':[0-9]+(:[0-9]+)?: warning:|ld: warning:' "$scratch/package.log" || fail "the package build gives compiler warnings"
debs=("$scratch"/package/tirloska_*.deb)
deb="${debs[0]}"
[ -f "$deb" ] || fail "dpkg-buildpackage made no tirloska_*.deb"
dbgsyms=("$scratch"/package/tirloska-dbgsym_*.deb)
[ -f "${dbgsyms[0]}" ] || fail "no -dbgsym package with the debug symbols"

# The package is the same whether its tests are built and run or not (DEB_BUILD_OPTIONS=
# nocheck): the tests' hooks are a library that only the tests link. Built again with its
# tests, in the same directory and from the same sources (the build path is in the debug
# information, which the build id covers; dpkg-buildpackage takes SOURCE_DATE_EPOCH from
# debian/changelog for both), its programs and all its files must be the same bytes.
mkdir "$scratch/nocheck"
mv "$scratch"/package/tirloska* "$scratch/nocheck/"
rm -rf "$scratch/package/src"
cp -a "$scratch/sources" "$scratch/package/src"
(cd "$scratch/package/src" &&
   DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b >"$scratch/package-tests.log" 2>&1) ||
  fail "dpkg-buildpackage with the tests failed: $(tail -60 "$scratch/package-tests.log")"
! grep -En ':[0-9]+(:[0-9]+)?: warning:|ld: warning:' "$scratch/package-tests.log" ||
  fail "the package build with its tests gives compiler warnings"
tested=("$scratch"/package/tirloska_*.deb)
[ -f "${tested[0]}" ] || fail "dpkg-buildpackage with the tests made no tirloska_*.deb"
mkdir "$scratch/unpacked-nocheck" "$scratch/unpacked-tests"
dpkg-deb -x "$scratch/nocheck/$(basename "$deb")" "$scratch/unpacked-nocheck"
dpkg-deb -x "${tested[0]}" "$scratch/unpacked-tests"
for program in tirloska doscmd; do
  cmp "$scratch/unpacked-nocheck/usr/bin/$program" "$scratch/unpacked-tests/usr/bin/$program" ||
    fail "$program differs between the package built with its tests and the nocheck one"
done
diff -r "$scratch/unpacked-nocheck" "$scratch/unpacked-tests" ||
  fail "the package built with its tests holds other files than the nocheck one"
cmp "$scratch/nocheck/$(basename "$deb")" "${tested[0]}" ||
  fail "the package built with its tests is not the same bytes as the nocheck one"
echo "package with its tests and without (nocheck): the same bytes ($(sha256sum <"${tested[0]}" | cut -c1-16))"
# The rest of the checks take the nocheck build (lintian its source package too).
mkdir "$scratch/tested"
mv "$scratch"/package/tirloska* "$scratch/tested/"
mv "$scratch"/nocheck/* "$scratch/package/"

# Every tag, down to the pedantic ones, is looked at; errors and warnings fail the check,
# the informational and pedantic tags are left to judgement. Its notes on standard error
# (such as that it runs as root) are no finding.
lintian -I --pedantic "$scratch"/package/tirloska_*.changes >"$scratch/lintian.out" 2>"$scratch/lintian.err" ||
  fail "lintian: $(cat "$scratch/lintian.out" "$scratch/lintian.err")"
! grep -qE '^[EW]: ' "$scratch/lintian.out" ||
  fail "lintian reports: $(grep -E '^[EW]: ' "$scratch/lintian.out")"
[ "$(dpkg-deb -f "$deb" Multi-Arch)" = foreign ] || fail "the package is not Multi-Arch: foreign"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "the package is version $(dpkg-deb -f "$deb" Version) (debian/changelog), the project $version"

contents="$(dpkg-deb -c "$deb")"
for file in ./usr/bin/tirloska ./usr/bin/doscmd ./usr/share/man/man1/tirloska.1.gz \
            ./usr/share/man/man1/doscmd.1.gz ./usr/share/doc/tirloska/copyright \
            ./usr/share/doc/tirloska/changelog.gz ./usr/share/doc/tirloska/README.md.gz \
            ./usr/share/bash-completion/completions/tirloska \
            "./usr/share/bash-completion/completions/doscmd -> tirloska"; do
  grep -q " $file\$" <<<"$contents" || fail "the package does not hold $file"
done
root="$scratch/root"
admin="$scratch/dpkg"
mkdir -p "$root" "$admin/info" "$admin/updates"
touch "$admin/status"
# dpkg wants ldconfig and start-stop-daemon on the PATH, which an ordinary user's PATH
# often lacks (/sbin).
scratch_dpkg() {
  PATH="$PATH:/usr/sbin:/sbin" dpkg --admindir="$admin" --instdir="$root" --force-depends \
    --force-not-root "$@" >/dev/null
}
scratch_dpkg -i "$deb"
for program in tirloska doscmd; do
  ! readelf -S "$root/usr/bin/$program" | grep -q '\.symtab' || fail "$program is not stripped"
done
check_manuals "$root/usr/share/man/man1" .gz
check_completion "$root/usr/share"
check_run "$root/usr/bin/tirloska" package
# Each test debian/tests/control names, as autopkgtest would run it: the installed
# programs first on the PATH, a scratch directory of its own.
tests="$(sed -n 's/^Tests: *//p' "$scratch/package/src/debian/tests/control" | tr ',' ' ')"
[ -n "$tests" ] || fail "debian/tests/control names no test"
for test in $tests; do
  mkdir -p "$scratch/autopkgtest-$test"
  (cd "$scratch/package/src" &&
     env -i PATH="$root/usr/bin:/usr/bin:/bin" AUTOPKGTEST_TMP="$scratch/autopkgtest-$test" \
       "debian/tests/$test" >"$scratch/autopkgtest-$test.out" 2>"$scratch/autopkgtest-$test.err") ||
    fail "debian/tests/$test: $(cat "$scratch/autopkgtest-$test.out" "$scratch/autopkgtest-$test.err")"
  [ ! -s "$scratch/autopkgtest-$test.err" ] ||
    fail "debian/tests/$test wrote to standard error: $(cat "$scratch/autopkgtest-$test.err")"
done
scratch_dpkg -r tirloska
left="$(find "$root" -type f)"
[ -z "$left" ] || fail "files left after removal: $left"
echo "install and package: ok ($(stat -c %s "$deb") bytes)"
