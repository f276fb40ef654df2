#!/usr/bin/env bash
# The tests are built only where asked for. Configured with no option, on a machine where
# GoogleTest and libvterm cannot be found (hidden from CMake's find commands), the project
# configures, looks for neither and has no test in it. Asked for there, the configure
# stops with a message that names the Debian package to install. Configures only, so it is
# cheap.
#   test_option_test.sh SOURCE_DIR VTERM_LIBRARY VTERM_INCLUDE_DIR
set -euo pipefail
source_dir="$1"
vterm_library="$2"
vterm_include="$3"
scratch="$(mktemp -d /tmp/tirloska-test-option-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# libvterm hidden: the directories of its header and its library, under both names that
# a merged /usr gives a library directory.
lib_dir="$(dirname "$vterm_library")"
hide_vterm="-DCMAKE_IGNORE_PATH=$vterm_include;$lib_dir;${lib_dir#/usr};/usr${lib_dir#/usr}"
hide_gtest="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"

# name | options | configure succeeds | text the configure output must hold
cases=(
  "no option, neither library|$hide_gtest $hide_vterm|yes|"
  "tests asked for, no GoogleTest|-DTIRLOSKA_TESTS=ON $hide_gtest|no|missing here: libgtest-dev."
  "tests asked for, no libvterm|-DTIRLOSKA_TESTS=ON $hide_vterm|no|missing here: libvterm-dev."
)
for row in "${cases[@]}"; do
  IFS='|' read -r name options succeeds text <<<"$row"
  build="$scratch/build"
  rm -rf "$build"
  read -r -a args <<<"$options"
  if cmake -S "$source_dir" -B "$build" "${args[@]}" >"$scratch/out" 2>&1; then got=yes; else got=no; fi
  [ "$got" = "$succeeds" ] || fail "$name: configure succeeded: $got: $(cat "$scratch/out")"
  # CMake wraps long messages: compare with the line breaks and indents folded.
  if [ -n "$text" ]; then
    tr -s ' \n' '  ' <"$scratch/out" | grep -qF "$text" ||
      fail "$name: the configure does not say \"$text\": $(cat "$scratch/out")"
    tr -s ' \n' '  ' <"$scratch/out" | grep -qF "libgtest-dev and libvterm-dev" ||
      fail "$name: the configure does not name both packages: $(cat "$scratch/out")"
  fi
  if [ "$succeeds" = yes ]; then
    ! grep -E '^(GTest_DIR|GTEST_[A-Z_]*|VTERM_[A-Z_]*)[:=]' "$build/CMakeCache.txt" ||
      fail "$name: the configure looked for a test library"
    grep -qx 'TIRLOSKA_TESTS:BOOL=OFF' "$build/CMakeCache.txt" || fail "$name: the tests are on"
    [ ! -e "$build/tests" ] && [ ! -e "$build/bench" ] || fail "$name: tests or benchmarks configured"
    [ -f "$build/compile_commands.json" ] || fail "$name: no compile_commands.json for editors"
  fi
  echo "ok: $name"
done
