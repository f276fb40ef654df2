#!/usr/bin/env bash
# Builds everything and runs every test, phase by phase, each under a heading of its own:
#   release     the Release build that users and packagers get, with warnings as errors,
#               the Debian package's compiler flags and the tests on, in build/; every test but the package checks, with the
#               checks of the sources themselves (clang-format, and clang-tidy over this
#               build's compile_commands.json: ctest label "source"). Run as root, it runs
#               the others once more as an ordinary user (see user_pass)
#   package     the install and package checks in that build: a Release build of a clean
#               copy of the sources, and the Debian package built from it, installed, run
#               and removed (they build the project again; the sanitizers add nothing)
#   sanitizers  a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, which
#               also carries the fault injection, in build-asan/; every test but the
#               checks of the sources, which the release phase ran
#   fuzzing     each fuzz target for a few seconds over fuzz/corpus/ (clang, libFuzzer)
# A phase that fails says whether its build failed or which of its tests did. It ends with
# one line saying whether everything passed, with the time of each phase, after the names
# of the tests that failed; that line and each phase's own count the tests skipped, by
# reason ("ALL PASSED in 9m12s (31 skipped: 18 need root to make accounts, ...)"). A failed phase does not stop the ones after it (each has a
# build of its own; the package checks, which use the Release build, are not run when the
# release phase failed), and the script then exits 1.
#   ./test.sh [PHASE...]   these phases only, in the order above (default: all of them)
#   JOBS=N ./test.sh       builds and tests with N jobs (default: every processor)
#   TESTS=REGEX ./test.sh  only the tests whose name matches REGEX (ctest -R)
# The builds' own output goes to build*/build-output.log, shown when a build fails; ctest's
# output is shown as it comes and kept in build*/ctest-output.log.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
all_phases=(release package sanitizers fuzzing)
phases=("$@")
[ ${#phases[@]} -gt 0 ] || phases=("${all_phases[@]}")
for phase in "${phases[@]}"; do
  case " ${all_phases[*]} " in
    *" $phase "*) ;;
    *) echo "test.sh: no phase \"$phase\"; the phases are: ${all_phases[*]}" >&2; exit 2 ;;
  esac
done

# What the tests need, and clang for the fuzz targets; clang-format and clang-tidy for the
# checks of the sources; the Debian tools, lintian, groff and bash-completion for the
# package check.
scripts/ensure-deps.sh --tests clang libclang-rt-14-dev clang-format clang-tidy build-essential \
  dpkg-dev debhelper lintian groff bash-completion
jobs="${JOBS:-$(nproc)}"
export JOBS="$jobs"
filter=()
[ -z "${TESTS:-}" ] || filter=(-R "$TESTS")

# A phase's status: passed, its build failed, its tests failed, another failure, not run.
BUILD_FAILED=4
TESTS_FAILED=2
NOT_RUN=3

rule="================================================================================"
# minutes and seconds: 3m07s
duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# The compiler's and linker's flags of the Debian package build (dpkg-buildflags, with the
# hardening debian/rules asks for: -O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong
# -Wformat -Werror=format-security, -z relro -z now...), for the release phase: where a
# packager's compiler warns (-Wunused-result comes with the fortified declarations), this
# one does first, with warnings as errors. Left out: -g and the map of the build path,
# which change no warning (and the path is another in the ordinary user's copy). The
# sanitizers' Debug build takes none: the fortified calls want optimisation.
package_flags() {
  local variable cmake
  for variable in CFLAGS CXXFLAGS LDFLAGS; do
    local flags
    flags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$variable" |
               sed -E 's/(^| )-g( |$)/ /; s/(^| )-ffile-prefix-map=[^ ]*/ /g')"
    case "$variable" in
      CFLAGS) cmake=CMAKE_C_FLAGS ;;
      CXXFLAGS) cmake=CMAKE_CXX_FLAGS ;;
      LDFLAGS) cmake=CMAKE_EXE_LINKER_FLAGS ;;
    esac
    # CPPFLAGS go with the compilers' own, as debhelper passes them to CMake.
    [ "$variable" = LDFLAGS ] ||
      flags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) $flags"
    echo "-D$cmake=$(echo $flags)"
  done
}
release_flags=()
while IFS= read -r flag; do release_flags+=("$flag"); done <<<"$(package_flags)"

# The command that the builds and ctest run under, and the sources the builds take: as it
# is, and this tree; or the build user's and its copy (user_pass).
as_user=()
source_dir=.

# build DIR OPTION...: configures and builds DIR, its output kept in a log file.
build() {
  local dir="$1"
  shift
  "${as_user[@]}" mkdir -p "$dir"
  local log="$dir/build-output.log"
  echo "-- building in $dir/ (output in $log)"
  if ! { "${as_user[@]}" cmake -S "$source_dir" -B "$dir" -DTIRLOSKA_WERROR=ON \
           -DTIRLOSKA_TESTS=ON "$@" &&
         "${as_user[@]}" cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; then
    # The compiler's, the linker's or CMake's complaints, or else the end of the log.
    local complaint=': (fatal )?error:|: warning:|undefined reference|CMake Error'
    if grep -qE "$complaint" "$log"; then
      grep -E -A8 "$complaint" "$log" | head -n 150
    else
      tail -n 60 "$log"
    fi
    echo "-- the build in $dir/ failed (the whole output is in $log)"
    return "$BUILD_FAILED"
  fi
}

# The tests that failed in the phase running now, one a line, and the name of who ran them
# when that was not the one who runs this script.
phase_failures=""
failures_of=""
# Why the tests of the phase running now were skipped, one a line: who ran them ("" or
# "as an ordinary user"), a tab, the reason made short (short_reason); and of every phase.
phase_skips=""
all_skips=""
skips_of=""

# The skip messages on standard input made short, one a line, so that the tests skipped for
# one cause are counted together ("18 need root to make accounts").
short_reason() {
  sed -E -e 's/^skipped: //' \
    -e '/useradd|local users/{s/.*/need root to make accounts/;b}' \
    -e '/CAP_DAC_OVERRIDE/{s/.*/cannot keep root from reading every directory/;b}' \
    -e '/root/{s/.*/need root to act as another user/;b}' \
    -e '/mount|tmpfs/{s/.*/cannot mount here/;b}' \
    -e '/locale/{s/.*/lack a locale/;b}' \
    -e '/git checkout/{s/.*/need a git checkout/;b}' \
    -e 's/ \(.*//; s/[:,] .*//; s/^no /have no /'
}

# skip_reasons DIR CTEST_OUTPUT: the reason of each test ctest skipped, made short, one a
# line. ctest names the skipped tests last ("<tab> 12 - Suite.Name (Skipped)") but says
# nothing of why; each test's output is in DIR/Testing/Temporary/LastTest.log: a GoogleTest
# gives the message on the line after "FILE:LINE: Skipped", a script its last line.
skip_reasons() {
  local names
  names="$(awk '/^The following tests did not run:$/ { inside = 1; next }
                inside && /^[[:space:]]+[0-9]+ - .* \(Skipped\)$/ {
                  sub(/^[[:space:]]+[0-9]+ - /, ""); sub(/ \(Skipped\)$/, ""); print; next }
                { inside = 0 }' "$2")"
  [ -n "$names" ] || return 0
  local log="$1/Testing/Temporary/LastTest.log"
  if [ ! -r "$log" ]; then
    while IFS= read -r name; do echo "no reason given"; done <<<"$names"
    return 0
  fi
  awk -v names="$names" '
    BEGIN { count = split(names, list, "\n"); for (i = 1; i <= count; i++) wanted[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
    /^Output:$/ { getline; inside = 1; message = ""; last = ""; next_one = 0; next }
    inside && /^<end of output>$/ {
      inside = 0
      if (name in wanted) { print (message != "" ? message : last != "" ? last : "no reason given"); delete wanted[name] }
      next
    }
    inside {
      if (next_one) { message = $0; next_one = 0 }
      else if (message == "" && /: Skipped$/) next_one = 1
      else if ($0 != "" && message == "") last = $0
    }
    END { for (name in wanted) print "no reason given" }' "$log" | short_reason
}

# skip_summary RECORDS: the skips of RECORDS (lines "WHO<tab>REASON") counted by reason,
# the most first, each runner's apart: "31 skipped: 18 need root to make accounts, 13
# cannot mount here", then "; as an ordinary user 2 skipped: ..."; nothing for none.
skip_summary() {
  local text="" who
  for who in "" "as an ordinary user"; do
    local mine total reasons part
    mine="$(printf '%s' "$1" | awk -F'\t' -v who="$who" 'NF > 1 && $1 == who { print $2 }')"
    [ -n "$mine" ] || continue
    total="$(grep -c '' <<<"$mine")"
    reasons="$(sort <<<"$mine" | uniq -c | sort -k1,1nr -k2 | sed -E 's/^ *([0-9]+) /\1 /' |
                 paste -sd '|' - | sed 's/|/, /g')"
    part="$total skipped: $reasons"
    [ -z "$who" ] || part="$who $part"
    text="${text:+$text; }$part"
  done
  printf '%s' "$text"
}

# run_ctest DIR OPTION...: runs DIR's tests; the names of those that failed are added to
# phase_failures, and the status is then TESTS_FAILED.
run_ctest() {
  local dir="$1"
  shift
  local log="$dir/ctest-output.log" status=0
  "${as_user[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 \
    "${filter[@]}" "$@" 2>&1 | tee "$log" || status=$?
  local reason
  while IFS= read -r reason; do
    [ -z "$reason" ] || phase_skips+="$skips_of"$'\t'"$reason"$'\n'
  done <<<"$(skip_reasons "$dir" "$log")"
  [ "$status" -ne 0 ] || return 0
  # ctest names them last, under its own heading: "<tab>106 - Suite.Name (Failed)".
  local names
  names="$(awk '/^The following tests FAILED:$/ { list = ""; inside = 1; next }
                inside && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+[0-9]+ - /, ""); list = list $0 "\n"; next }
                { inside = 0 }
                END { printf "%s", list }' "$log")"
  [ -n "$names" ] || names="(ctest failed without naming a test; see $log)"
  while IFS= read -r name; do
    phase_failures+="$failures_of$name"$'\n'
  done <<<"$names"
  return "$TESTS_FAILED"
}

# The build user of user_pass, while it exists, and the directory that holds its home.
user_name=""
user_base=""

remove_build_user() {
  if [ -n "$user_name" ]; then
    local uid
    uid="$(id -u "$user_name" 2>/dev/null || true)"
    # A test's process that outlived the pass would keep userdel from removing the user.
    if [ -n "$uid" ]; then
      for process in /proc/[0-9]*; do
        [ "$(stat -c %u "$process" 2>/dev/null || true)" != "$uid" ] || kill -KILL "${process#/proc/}" 2>/dev/null || true
      done
    fi
    userdel --remove "$user_name" 2>/dev/null || userdel "$user_name" ||
      echo "test.sh: could not remove the build user $user_name (userdel)" >&2
    user_name=""
  fi
  if [ -n "$user_base" ]; then
    rm -rf "$user_base"
    user_base=""
  fi
}
trap remove_build_user EXIT
trap 'echo "test.sh: interrupted" >&2; exit 130' INT
trap 'echo "test.sh: terminated" >&2; exit 143' TERM
trap 'echo "test.sh: hung up" >&2; exit 129' HUP

# Root may read, write and delete anything, so a run as root cannot show the tests whose
# outcome depends on who runs them. As root (CI), the Release suite runs once more as an
# ordinary user, as a contributor or a build daemon runs it: a build user made for it
# (useradd; removed after, also when the run fails or is broken off), with a private home
# (0700) that holds a copy of the sources, built there by that user with the release
# phase's options. It lives in /tmp, which every user may enter (TMPDIR may be root's
# own). A temporary file that the user's tests leave behind is a failure too. The checks of
# the sources are not run again: who runs them changes nothing.
user_pass() {
  local name="tirloska-build-$$"
  while id "$name" >/dev/null 2>&1; do name="tirloska-build-$$-$RANDOM"; done
  user_base="$(mktemp -d /tmp/tirloska-user-pass-XXXXXX)"
  chmod 0711 "$user_base"
  local home="$user_base/home"
  if ! useradd --create-home --home-dir "$home" --shell /bin/sh --user-group \
         --comment "tirloska test.sh build user" "$name" >/dev/null; then
    echo "-- cannot create the build user $name (useradd failed)"
    remove_build_user
    return 1
  fi
  user_name="$name"
  chmod 0700 "$home"
  local uid gid
  uid="$(id -u "$name")"
  gid="$(id -g "$name")"
  echo "-- again as the ordinary user $name (uid $uid), from a copy in its private home $home"
  if ! { scripts/copy-tree.sh . "$home/tirloska" && chown -R "$uid:$gid" "$home/tirloska"; }; then
    echo "-- cannot copy the sources into $home"
    remove_build_user
    return 1
  fi
  local env=(HOME="$home" USER="$name" LOGNAME="$name" SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin)
  for variable in LANG LC_ALL TZ; do
    [ -z "${!variable:-}" ] || env+=("$variable=${!variable}")
  done
  as_user=(setpriv --reuid="$uid" --regid="$gid" --init-groups env -i --chdir="$home" "${env[@]}")
  failures_of="as an ordinary user: "
  skips_of="as an ordinary user"
  source_dir="$home/tirloska"
  local status=0
  build "$home/tirloska/build" -DCMAKE_BUILD_TYPE=Release "${release_flags[@]}" -DTIRLOSKA_PACKAGE_CHECK=OFF ||
    status=$?
  [ "$status" -ne 0 ] || run_ctest "$home/tirloska/build" -LE source || status=$?
  as_user=()
  source_dir=.
  local left
  # The pass's own directory is known by its inode: /tmp may also be reached by another path.
  # The user's lock place (/tmp/tirloska-UID) is kept by every run, as it should be.
  left="$(find /tmp /var/tmp /dev/shm -mindepth 1 \( -samefile "$user_base" -o \
            -path "/tmp/tirloska-$uid" \) -prune -o -uid "$uid" -print -prune 2>/dev/null || true)"
  rm -rf "/tmp/tirloska-$uid"
  if [ -n "$left" ]; then
    echo "-- the build user's tests left these behind (now removed):"
    while IFS= read -r path; do
      echo "   $path"
      phase_failures+="${failures_of}left behind $path"$'\n'
      rm -rf "$path"
    done <<<"$left"
    [ "$status" -ne 0 ] || status=$TESTS_FAILED
  fi
  failures_of=""
  skips_of=""
  remove_build_user
  return "$status"
}

# The worst of two statuses: a failed build over failed tests over any other failure.
worse() {
  local a="$1" b="$2"
  for status in "$BUILD_FAILED" "$TESTS_FAILED"; do
    if [ "$a" -eq "$status" ] || [ "$b" -eq "$status" ]; then
      echo "$status"
      return
    fi
  done
  if [ "$a" -ne 0 ]; then echo "$a"; else echo "$b"; fi
}

phase_release() {
  build build -DCMAKE_BUILD_TYPE=Release "${release_flags[@]}" -DTIRLOSKA_PACKAGE_CHECK=ON || return
  local status=0 user=0
  run_ctest build -LE package || status=$?
  if [ "$(id -u)" -eq 0 ]; then
    user_pass || user=$?
  fi
  return "$(worse "$status" "$user")"
}
phase_package() {
  case "${status_of[release]:-}" in
    "$BUILD_FAILED") echo "-- not run: the release build failed"; return "$NOT_RUN" ;;
    "$TESTS_FAILED") echo "-- not run: the release phase failed its tests"; return "$NOT_RUN" ;;
    0 | "") ;;
    *) echo "-- not run: the release phase failed"; return "$NOT_RUN" ;;
  esac
  # Run on its own, this phase builds the Release build first.
  [ -n "${status_of[release]:-}" ] ||
    build build -DCMAKE_BUILD_TYPE=Release "${release_flags[@]}" -DTIRLOSKA_PACKAGE_CHECK=ON ||
    return
  run_ctest build -L package
}
phase_sanitizers() {
  build build-asan -DCMAKE_BUILD_TYPE=Debug -DTIRLOSKA_SANITIZE=ON -DTIRLOSKA_FAULTS=ON \
    -DTIRLOSKA_PACKAGE_CHECK=OFF || return
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build-asan -LE source
}
phase_fuzzing() {
  local log=build-fuzz/run-output.log status=0
  mkdir -p build-fuzz
  fuzz/run.sh 10 2>&1 | tee "$log" || status=$?
  # A target that failed is named as "fuzz TARGET: FAILED"; otherwise the build failed.
  local names
  names="$(sed -n 's/^fuzz \(.*\): FAILED.*/fuzz_\1/p' "$log")"
  [ "$status" -ne 0 ] || return 0
  [ -n "$names" ] || return "$BUILD_FAILED"
  phase_failures+="$names"$'\n'
  return "$TESTS_FAILED"
}

declare -A title=(
  [release]="Release build, warnings as errors: every test but the package checks (build/)"
  [package]="install and Debian package checks (build/)"
  [sanitizers]="ASan and UBSan build with fault injection: every test but the source checks (build-asan/)"
  [fuzzing]="each fuzz target for 10 seconds (build-fuzz/)"
)
[ "$(id -u)" -ne 0 ] || title[release]+=", as root and as an ordinary user"
declare -A status_of=()
summary=()
failed=()
failure_lines=()
start=$SECONDS
number=0
for phase in "${phases[@]}"; do
  number=$((number + 1))
  printf '\n%s\n== test.sh %d/%d %s: %s\n%s\n' "$rule" "$number" "${#phases[@]}" "$phase" \
    "${title[$phase]}" "$rule"
  phase_start=$SECONDS
  phase_failures=""
  phase_skips=""
  # A failed phase is recorded, not fatal: set -e is off while it runs, and each of its
  # steps returns at once with the status of the first failure.
  set +e
  "phase_$phase"
  status=$?
  set -e
  status_of[$phase]=$status
  took="$(duration $((SECONDS - phase_start)))"
  count="$(printf '%s' "$phase_failures" | grep -c '' || true)"
  case "$status" in
    0) verdict="passed" ;;
    "$NOT_RUN") verdict="NOT RUN" ;;
    "$BUILD_FAILED") verdict="FAILED (its build)" ;;
    "$TESTS_FAILED") verdict="FAILED ($count test$([ "$count" -eq 1 ] || echo s))" ;;
    *) verdict="FAILED" ;;
  esac
  [ "$status" -eq 0 ] || failed+=("$phase")
  skipped="$(skip_summary "$phase_skips")"
  all_skips+="$phase_skips"
  if [ "$status" -eq "$NOT_RUN" ]; then
    summary+=("$phase NOT RUN")
  else
    echo "== $phase: $verdict in $took${skipped:+ ($skipped)}"
    summary+=("$phase $verdict $took")
  fi
  if [ -n "$phase_failures" ]; then
    echo "== the tests of $phase that failed:"
    while IFS= read -r name; do
      echo "   $name"
      failure_lines+=("$phase: $name")
    done <<<"${phase_failures%$'\n'}"
  fi
done

total="$(duration $((SECONDS - start)))"
skipped="$(skip_summary "$all_skips")"
[ -z "$skipped" ] || total+=" ($skipped)"
joined="$(printf '%s, ' "${summary[@]}")"
joined="${joined%, }"
printf '\n%s\n' "$rule"
if [ ${#failed[@]} -eq 0 ]; then
  echo "test.sh: ALL PASSED in $total: $joined"
else
  [ ${#failure_lines[@]} -eq 0 ] || printf 'failed: %s\n' "${failure_lines[@]}"
  echo "test.sh: FAILED in $total: $joined"
  exit 1
fi
