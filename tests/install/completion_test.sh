#!/usr/bin/env bash
# The bash completion, sourced as bash-completion sources it and asked as bash asks it
# (COMP_WORDS, COMP_CWORD, then the function that `complete -p` names): the drives that the
# environment defines, in the case they are typed in, the options of each program, and
# doscmd's one command for each drive; and every option that a program's --help names is
# offered. Run with nounset on, as some users' shells are.
#
# usage: completion_test.sh COMPLETION_FILE TIRLOSKA DOSCMD
set -u
completion="$1"
tirloska="$2"
doscmd="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/d" "$scratch/x" "$scratch/home"
touch "$scratch/file"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$completion" || fail "sourcing $completion failed"
for program in tirloska doscmd; do
  complete -p "$program" >/dev/null 2>&1 || fail "$completion gives no completion for $program"
done

# offered WORD...: what the completion offers for the last word of the command line, sorted
# and joined by blanks.
offered() {
  local compspec function
  compspec="$(complete -p "$1" 2>/dev/null)" || return
  function="${compspec#*-F }"
  function="${function%% *}"
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

# expect OFFERED WORD...: the completion offers exactly OFFERED for that command line.
expect() {
  local want="$1" got
  shift
  got="$(offered "$@")"
  [ "$got" = "$want" ] || fail "$(printf '%q ' "$@")(with $where) offers [$got], not [$want]"
}

# No variable of the family but these, whatever the test was started with.
for name in $(compgen -v DOS_DRIVE_); do unset "$name"; done

where="D: and X: defined, Q:, F:, M: and E: not"
export DOS_DRIVE_D="$scratch/d" DOS_DRIVE_X="$scratch/x/"
export DOS_DRIVE_Q=relative/path DOS_DRIVE_F="$scratch/file" DOS_DRIVE_M="$scratch/missing"
export DOS_DRIVE_E=""
export DOS_DRIVE_DX="$scratch/d" # not one of the family
DOS_DRIVE_Z="$scratch/d"         # not exported: the program would not see it
HOME="$scratch/home"
expect "d x" tirloska ""
expect "d" tirloska d
expect "X" tirloska X
expect "" tirloska q
expect "" tirloska c # HOME is no drive once any DOS_DRIVE_* is set
expect "--dry-run --help --version" tirloska -
expect "--help" tirloska --h
expect "d x" tirloska --dry-run ""
expect "D" tirloska --dry-run D
expect "" tirloska --help ""
expect "" tirloska d ""
expect "/? /C" doscmd ""
expect "/c" doscmd /c # either case
expect "--help --version" doscmd -
expect "'dir D:\\*.bak /b /s' 'dir X:\\*.bak /b /s'" doscmd /C ""
expect "'dir X:\\*.bak /b /s'" doscmd /c "dir X"
expect "\"dir D:\\*.bak /b /s\"" doscmd /C "\"dir D"
expect "" doscmd /C "dir C"
expect "" doscmd --help ""

unset DOS_DRIVE_D DOS_DRIVE_X DOS_DRIVE_Q DOS_DRIVE_F DOS_DRIVE_M DOS_DRIVE_DX
where="only DOS_DRIVE_E set, empty"
expect "" tirloska ""

unset DOS_DRIVE_E
where="no DOS_DRIVE_* set, HOME a directory"
expect "c" tirloska ""
expect "'dir C:\\*.bak /b /s'" doscmd /C ""
ln -s / "$scratch/root"
for home in / "$scratch/root" relative "$scratch/missing"; do
  HOME="$home"
  where="no DOS_DRIVE_* set, HOME=$home"
  expect "" tirloska ""
done
unset HOME
where="no DOS_DRIVE_* set, HOME unset"
expect "" tirloska ""

# Every option of --help, as the manual page test finds them there, is offered after "-"
# or "/".
for binary in "$tirloska" "$doscmd"; do
  program="$(basename "$binary")"
  offers=" $(offered "$program" -) $(offered "$program" /) "
  for option in $("$binary" --help | grep -oE '(^|[[:space:]|[(])(--[a-z][-a-z]*|/\?)' |
                  sed -E 's/^[[:space:]|[(]//' | sort -u); do
    [[ $offers == *" $option "* ]] || fail "$program --help names $option, the completion does not offer it"
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "bash completion: ok"
