# bash completion for rks: the commands, each command's options, and .rks files (manifests for
# pack, folders for extract -o).
_rks() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    cword=$COMP_CWORD
  }
  local commands="info check trace render extract pack"
  if [ "$cword" -eq 1 ]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  local run="--seed --start-ms --max-ms --max-statements --keys --options"
  local options
  case ${COMP_WORDS[1]} in
    info) options="--json -q --quiet -v --verbose" ;;
    check) options="--json -q --quiet -v --verbose --no-run --keys --max-ms --seed" ;;
    trace) options="$run --diagnostics --max-bytes -q --quiet -v --verbose" ;;
    render) options="$run -o --output --scale --crf --fps --from --to -q --quiet -v --verbose" ;;
    extract) options="-o --output --palette --force -q --quiet -v --verbose" ;;
    pack) options="-o --output --stats --adpcm-search -q --quiet -v --verbose" ;;
  esac
  case $prev in
    -o | --output)
      if [ "${COMP_WORDS[1]}" = extract ]; then
        COMPREPLY=($(compgen -d -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      return
      ;;
    --options)
      COMPREPLY=($(compgen -W "stretch skip debug" -- "$cur"))
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
  elif [ "${COMP_WORDS[1]}" = pack ]; then
    COMPREPLY=($(compgen -f -X '!*.json' -- "$cur") $(compgen -d -- "$cur"))
  else
    COMPREPLY=($(compgen -f -X '!*.[rR][kK][sS]' -- "$cur") $(compgen -d -- "$cur"))
  fi
}
complete -F _rks rks
