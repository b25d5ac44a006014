# bash completion for klv, klv-convert and klv-print.
# The long options are read from each program's own --help, so the list is the
# one of the installed version.

_klv_long_options() {
  "$1" --help 2>/dev/null | grep -oE -- '--[a-z0-9][a-z0-9-]*=?' | sort -u
}

_klv_complete_files() {
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$1"))
}

_klv_complete_dirs() {
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$1"))
}

_klv() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local value=

  # --name=value arrives as three words: --name, =, value.
  if [[ $cur == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    cur=
    value=yes
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
    value=yes
  fi

  case $prev in
    --numbers)
      COMPREPLY=($(compgen -W 'historical shortest list' -- "$cur")); return ;;
    --eol)
      COMPREPLY=($(compgen -W 'crlf lf' -- "$cur")); return ;;
    --encoding)
      COMPREPLY=($(compgen -W 'CP437 CP850 CP852 CP865 UTF-8 ISO-8859-1 ISO-8859-15' -- "$cur")); return ;;
    -j|--jobs)
      COMPREPLY=($(compgen -W "1 2 4 $(nproc 2>/dev/null)" -- "$cur")); return ;;
    -d|--destination)
      COMPREPLY=($(compgen -W "$(lpstat -e 2>/dev/null)" -- "$cur")); return ;;
    -o|--output-dir|--output)
      if [[ ${COMP_WORDS[0]##*/} == klv-print ]]; then _klv_complete_files "$cur"; else _klv_complete_dirs "$cur"; fi
      return ;;
    --settings)
      _klv_complete_files "$cur"; return ;;
  esac
  [[ -n $value ]] && return

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_klv_long_options "${COMP_WORDS[0]}")" -- "$cur"))
    # An option that takes its value after = gets no blank after it.
    [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  _klv_complete_files "$cur"
}

complete -F _klv klv klv-convert klv-print
