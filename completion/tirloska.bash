# bash completion for tirloska and doscmd; bash-completion loads it on first use under
# either name (the one for doscmd is a link to this file).
#   tirloska DRIVE | --dry-run DRIVE | --help | --version
# (--dry-run DRIVE: what a run on DRIVE from the current directory would do, where it would
# refuse or stop included; exit 0 it would go through, 1 it would refuse or stop, 2 no answer)
#   doscmd /C "dir X:\*.bak /b /s" | --help | /? | --version
# A drive is offered when a run would find it: a letter whose DOS_DRIVE_X names an
# absolute directory, or, with no DOS_DRIVE_* variable set at all, C: for the home
# directory (never the root directory).

# _tirloska_drives: the letters of the drives, upper case, one a line. Only exported
# variables count, as only they reach the program. An assignment in front of the command
# (DOS_DRIVE_D=... tirloska) is not seen: bash does not show it to a completion.
_tirloska_drives() {
  local name value any=""
  for name in $(compgen -e DOS_DRIVE_); do
    [[ $name == DOS_DRIVE_[A-Z] ]] || continue
    any=1
    value=${!name}
    [[ $value == /* && -d $value ]] && printf '%s\n' "${name:10:1}"
  done
  local home=${HOME-}
  if [[ -z $any && $home == /* && -d $home && $(cd -- "$home" 2>/dev/null && pwd -P) != / ]]; then
    echo C
  fi
  return 0
}

# _tirloska_drive_letters WORD: the drive letters that WORD begins, in the case it is
# typed in (lower case for none, as in "tirloska d").
_tirloska_drive_letters() {
  local letters
  letters=$(_tirloska_drives)
  [[ $1 == [A-Z] ]] || letters=${letters,,}
  mapfile -t COMPREPLY < <(compgen -W "$letters" -- "$1")
}

_tirloska() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    # --help and --version are answered only as the whole command line.
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--dry-run --help --version" -- "$cur")
    else
      _tirloska_drive_letters "$cur"
    fi
  elif [[ $COMP_CWORD -eq 2 && ${COMP_WORDS[1]-} == --dry-run ]]; then
    _tirloska_drive_letters "$cur"
  fi
}

# After /C, the one command doscmd knows, for each drive, as one quoted word: what a run
# on that drive lists.
_doscmd() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    case $cur in
      -*) mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur") ;;
      /c) COMPREPLY=(/c) ;; # either case
      *) mapfile -t COMPREPLY < <(compgen -W "/C /?" -- "$cur") ;;
    esac
  elif [[ $COMP_CWORD -eq 2 && ${COMP_WORDS[1]-} == /[Cc] ]]; then
    local quote="'" typed=$cur letter command
    if [[ $cur == [\"\']* ]]; then
      quote=${cur:0:1}
      typed=${cur:1}
    fi
    for letter in $(_tirloska_drives); do
      command="dir $letter:\\*.bak /b /s"
      [[ $command == "$typed"* ]] && COMPREPLY+=("$quote$command$quote")
    done
  fi
}

complete -F _tirloska tirloska
complete -F _doscmd doscmd
