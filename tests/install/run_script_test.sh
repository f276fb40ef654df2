#!/usr/bin/env bash
# run.sh keeps standard output for the program: whatever the build prints stays out of it,
# a build that is due is announced in one line on standard error, and a failing build shows
# its errors there. It asks for the compiler and CMake alone, and configures a build of its
# own with the tests off and warnings not errors. Runs run.sh in a scratch project with
# stand-ins for cmake (noisy on both streams, keeping its arguments) and for the program,
# so that nothing is really built.
set -euo pipefail
run_sh="$1"
scratch="$(mktemp -d /tmp/tirloska-run-sh-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

project="$scratch/project"
mkdir -p "$project/scripts" "$project/main" "$scratch/bin" "$scratch/caller"
cp "$run_sh" "$project/run.sh"
printf '#!/bin/sh\necho "ensure-deps: $*" >>"%s/calls"\n' "$scratch" >"$project/scripts/ensure-deps.sh"
echo 'int main() {}' >"$project/main/main.cpp"
cat >"$scratch/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "-- cmake says something on standard output"
echo "cmake says something on standard error" >&2
echo "cmake: $*" >>"$CALLS"
if [ -n "${FAKE_BUILD_ERROR:-}" ]; then
  echo "main/main.cpp:1:1: error: $FAKE_BUILD_ERROR" >&2
  exit 1
fi
case "$1" in
  -S) touch "$4/CMakeCache.txt" ;;
  --build) printf '#!/bin/sh\necho "tirloska $* in $PWD"\n' >"$2/tirloska"; chmod +x "$2/tirloska" ;;
esac
FAKE
chmod +x "$scratch/bin/cmake" "$project/scripts/ensure-deps.sh" "$project/run.sh"

building="run.sh: building tirloska (first run, or the sources changed)..."
ran="tirloska d extra in $scratch/caller"
# name | what is done before | build error | status | standard output | standard error
cases=(
  "first run|:||0|$ran|$building"
  "nothing changed|:||0|$ran|"
  "a source changed|touch -d 2000-01-01 $project/build-run/.run-sh-built||0|$ran|$building"
  "the build fails|touch -d 2000-01-01 $project/build-run/.run-sh-built|boom|1||$building"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name setup error status out err <<<"$row"
  $setup
  set +e
  (cd "$scratch/caller" && PATH="$scratch/bin:$PATH" FAKE_BUILD_ERROR="$error" CALLS="$scratch/calls" \
     "$project/run.sh" d extra >"$scratch/out" 2>"$scratch/err")
  got=$?
  set -e
  [ "$got" = "$status" ] || fail "$name: exit status $got, not $status"
  # Byte for byte: each expected text is one line, or nothing at all.
  for stream in out err; do
    if [ -n "${!stream}" ]; then printf '%s\n' "${!stream}"; fi >"$scratch/expected.$stream"
  done
  cmp -s "$scratch/out" "$scratch/expected.out" ||
    fail "$name: standard output is: $(cat -A "$scratch/out")"
  if [ -n "$error" ]; then
    # The announcement, then the build's own output with its error.
    [ "$(head -n 1 "$scratch/err")" = "$err" ] || fail "$name: standard error: $(cat "$scratch/err")"
    grep -qxF "main/main.cpp:1:1: error: $error" "$scratch/err" ||
      fail "$name: the build's error is not shown: $(cat "$scratch/err")"
  else
    cmp -s "$scratch/err" "$scratch/expected.err" ||
      fail "$name: standard error is: $(cat -A "$scratch/err")"
  fi
  echo "ok: $name"
done

# What was asked of the machine and of cmake over those runs: the build tools alone, one
# configure of build-run/ with the tests off, and nothing in build/, which is ./test.sh's.
[ "$(grep '^ensure-deps' "$scratch/calls" | sort -u)" = "ensure-deps: " ] ||
  fail "run.sh asked for more than the build tools: $(cat "$scratch/calls")"
configure="cmake: -S $project -B $project/build-run -DCMAKE_BUILD_TYPE=Release -DTIRLOSKA_TESTS=OFF -DTIRLOSKA_WERROR=OFF"
[ "$(grep -c '^cmake: -S' "$scratch/calls")" = 1 ] && grep -qxF "$configure" "$scratch/calls" ||
  fail "run.sh configured otherwise: $(cat "$scratch/calls")"
! grep '^cmake: --build' "$scratch/calls" | grep -v -q "^cmake: --build $project/build-run " ||
  fail "run.sh built elsewhere: $(cat "$scratch/calls")"
[ ! -e "$project/build" ] || fail "run.sh touched build/"
echo "ok: build tools only, a build of its own with the tests off"
