#!/usr/bin/env bash
# The bash completion file, driven as bash drives it: COMP_WORDS and COMP_CWORD
# set, the function called, COMPREPLY read. Usage: completion_test.sh COMPLETION BIN_DIR...
set -euo pipefail
completion=$1; shift
for dir in "$@"; do PATH="$dir:$PATH"; done
# shellcheck source=/dev/null
source "$completion"
failures=0

complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _klv
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local what=$1 wanted=$2; shift 2
  local got
  got=$(complete_words "$@" | tr '\n' ' ' | sed 's/ $//')
  if [[ $got != "$wanted" ]]; then
    echo "FAIL $what: completing '$*' gave '$got', wanted '$wanted'"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/texts" "$work/tree"
touch "$work/GAME.BAS" "$work/tiles.bas"
cd "$work"

expect "long option from --help" "--recursive" klv-convert --recur
expect "values of --numbers" "historical list shortest" klv-convert --numbers =
expect "a value begun" "shortest" klv-convert --numbers = sh
expect "values of --eol" "crlf lf" klv-convert --eol =
expect "-o takes a directory" "texts tree" klv-convert -o t
expect "files to convert" "GAME.BAS" klv-convert -r G
expect "klv's own options" "--help" klv --he
[ "$(complete_words klv-convert --no-such-option | wc -w)" -eq 0 ] || { echo "FAIL an unknown option completed"; failures=$((failures + 1)); }

exit $((failures > 0))
