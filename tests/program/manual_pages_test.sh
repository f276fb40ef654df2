#!/bin/bash
# Each manual page names the options and environment variables its program's --help names,
# both ways: the tags of the page's OPTIONS and ENVIRONMENT sections are words of --help,
# and every option and variable --help names is a tag there. Its footer names the version
# that --version prints, and the build left no @PLACEHOLDER@ in it. groff finds nothing to
# warn about in the page.
#
# With --templates, it checks the sources' directory of the pages instead: every file there
# is a template named NAME.1.in whose footer the build fills in, so that nothing in the
# tree that looks like a manual page is one.
#
# usage: manual_pages_test.sh PAGE BINARY [PAGE BINARY]...
#        manual_pages_test.sh --templates MAN_DIRECTORY
set -u

if [ "${1:-}" = --templates ]; then
  status=0
  for file in "$2"/*; do
    case "$file" in
      *.[1-9].in)
        grep -q '^\.TH .*@PROJECT_VERSION@' "$file" ||
          { echo "FAIL: $file leaves no footer to the build"; status=1; } ;;
      *) echo "FAIL: $file is not a template NAME.1.in"; status=1 ;;
    esac
  done
  [ "$status" -ne 0 ] || echo "every file in $2 is a manual page's template"
  exit "$status"
fi

# Underscore-free names that --help may give as variables; any NAME_WITH_UNDERSCORES and
# any NAME= counts as one too.
usual_variables=' HOME LANG TERM TZ PATH COMSPEC COLORTERM SHELL USER TMPDIR COLUMNS LINES '

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The drive variables are one family, whichever letters stand for it.
normalise() { sed -E 's/^DOS_DRIVE_[A-Z*]$/DOS_DRIVE_*/'; }

# The tag lines (the line after .TP) of one section of a page, roff markup taken off.
section_tags() {
  awk -v want="$2" '
    /^\.SH/ { name = $0; sub(/^\.SH[ \t]+/, "", name); gsub(/"/, "", name); inside = (name == want); next }
    inside && /^\.TP/ { tag = 1; next }
    inside && tag { print; tag = 0 }
  ' "$1" | sed -E 's/^\.[A-Z]+[ \t]*//; s/\\-/-/g; s/\\e/\\/g; s/\\f[BIRP]//g; s/"//g'
}

# Words of a text: blanks and punctuation around names taken away.
words() { sed -E 's/[][[:space:]|(),;:=."]+/\n/g' | sed '/^$/d'; }

checked=
while [ $# -ge 2 ]; do
  page=$1
  binary=$2
  shift 2
  program=$(basename "$binary")
  checked="$checked $program"
  [ -f "$page" ] || { fail "$program: no manual page $page"; continue; }
  help=$("$binary" --help 2>&1)
  status=$?
  [ "$status" -eq 0 ] || fail "$program --help exits $status"

  help_words=$(printf '%s\n' "$help" | words | normalise | sort -u)
  page_options=$(section_tags "$page" OPTIONS | words | grep -E '^(-{1,2}[A-Za-z][-A-Za-z]*|/.)$' | sort -u)
  page_variables=$(section_tags "$page" ENVIRONMENT | words | grep -E '^[A-Z][A-Z0-9_]*\*?$' |
                   normalise | sort -u)
  help_options=$(printf '%s\n' "$help" | grep -oE '(^|[[:space:]|[(])(--[a-z][-a-z]*|/\?)' |
                 sed -E 's/^[[:space:]|[(]//' | sort -u)
  help_variables=$( {
      printf '%s\n' "$help" | grep -oE '\b[A-Z][A-Z0-9]*_[A-Z0-9_]*\*?'
      printf '%s\n' "$help" | grep -oE '\b[A-Z][A-Z0-9_]*=' | tr -d '='
      for name in $help_words; do
        case $usual_variables in *" $name "*) echo "$name" ;; esac
      done
    } | normalise | sort -u)

  version=$("$binary" --version 2>&1 | awk '{ print $NF; exit }')
  footer=$(sed -n 's/^\.TH *//p' "$page" | grep -oE '"[^"]*"' | sed -n 2p)
  [ "$footer" = "\"tirloska $version\"" ] ||
    fail "$program.1: the footer names $footer, $program --version $version"
  placeholders=$(grep -oE '@[A-Z_]+@' "$page" | sort -u | tr '\n' ' ')
  [ -z "$placeholders" ] || fail "$program.1: the build did not fill in $placeholders"

  [ -n "$page_options" ] || fail "$program.1: no option under OPTIONS"
  [ -n "$page_variables" ] || fail "$program.1: no variable under ENVIRONMENT"
  for name in $page_options $page_variables; do
    printf '%s\n' "$help_words" | grep -qxF -- "$name" ||
      fail "$program.1 names $name, $program --help does not"
  done
  for name in $help_options; do
    printf '%s\n' "$page_options" | grep -qxF -- "$name" ||
      fail "$program --help names $name, OPTIONS of $program.1 does not"
  done
  for name in $help_variables; do
    printf '%s\n' "$page_variables" | grep -qxF -- "$name" ||
      fail "$program --help names $name, ENVIRONMENT of $program.1 does not"
  done

  if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $program.1: $warnings"
  else
    echo "groff is not installed: $program.1 is not checked for warnings"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "manual pages agree with --help:$checked"
