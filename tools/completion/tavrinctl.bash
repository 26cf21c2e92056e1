# bash completion for tavrinctl: commands, their subcommands and the words
# each argument takes (classes, actions, options, targets, files). The
# command list is read from `tavrinctl --help`, so it follows the program.
# Works with bash-completion installed or sourced on its own.

_tavrinctl_commands() {
  "$1" --help 2>/dev/null | sed -n '/^commands:$/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p'
}

_tavrinctl() {
  local cur prev words cword
  # The words as typed: bash splits "key:4" at the colon, so the line up
  # to the cursor is split at blanks only.
  local line=${COMP_LINE:0:COMP_POINT}
  read -ra words <<<"$line"
  [[ -z $line || $line == *[[:space:]] ]] && words+=("")
  cword=$((${#words[@]} - 1))
  cur=${words[cword]}
  prev=${words[cword-1]-}

  local usages="button: key: media:"
  local axes="x y wheel pan"
  local targets="$axes cursor buttons keys media $usages"
  local directions="both positive negative with against"

  case $prev in
    --port)
      COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))
      return ;;
    --id|--give-up|--rule-id|--offset|--match|--mask|--payload|--param1|--param2|--param16|--data)
      return ;;
    --target)
      COMPREPLY=($(compgen -W "0 1" -- "$cur"))
      return ;;
    --dir)
      COMPREPLY=($(compgen -W "both in out" -- "$cur"))
      return ;;
    --lock)
      compopt -o nospace 2>/dev/null
      COMPREPLY=($(compgen -W "$targets" -- "$cur"))
      return ;;
  esac

  # The command is the first word that is not a global option or its value.
  local i cmd="" at=0
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --port|--id) ((i++)) ;;
      --port=*|--id=*|--json|--direct|-h|--help|--version) ;;
      *) cmd=${words[i]}; at=$i; break ;;
    esac
  done

  if [[ -z $cmd ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--port --id --json --direct --help --version" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$(_tavrinctl_commands "${words[0]}")" -- "$cur"))
    fi
    return
  fi

  # n: which argument of the command is being completed (1 = first).
  local n=$((cword - at))
  local first=${words[at+1]-} second=${words[at+2]-}
  local list=""
  case $cmd in
    press|click)
      [[ $n -eq 1 ]] && list=$usages ;;
    release)
      list="--force $usages" ;;
    lock|unlock)
      case $n in 1) list=$targets ;; 2) list=$directions ;; esac ;;
    scale)
      [[ $n -eq 1 ]] && list=$targets
      [[ $n -eq 3 ]] && list=$directions ;;
    move|wheel|pan)
      list="--now" ;;
    set)
      if [[ $n -eq 1 ]]; then
        list="imperfect riding pacing bearing render spread name"
      else
        case $first in
          imperfect) [[ $n -eq 2 ]] && list="on off" ;;
          riding|bearing) [[ $n -eq 2 ]] && list="none"; [[ $first == bearing && $n -eq 3 ]] && list="0 1" ;;
          pacing) [[ $n -eq 2 ]] && list="0 1 2" ;;
          render) [[ $n -eq 2 ]] && list="0 1 2 3"; [[ $n -eq 3 ]] && list="on off" ;;
          name) [[ $n -eq 2 ]] && list="--none" ;;
        esac
      fi ;;
    reboot)
      [[ $n -eq 1 ]] && list="0 1 2 3" ;;
    factory-reset)
      list="--yes" ;;
    list)
      [[ $n -eq 1 ]] && list="--follow" ;;
    logs)
      list="--give-up" ;;
    watch)
      list="--json --lock --give-up" ;;
    traffic)
      list="--json --give-up hid-in hid-out vendor-interrupt vendor-bulk control emit bus clip-transfer" ;;
    transform)
      case $n in
        1) list="add remove clear" ;;
        2) [[ $first != clear ]] && list="swap remap" ;;
        3|4) [[ $first != clear ]] && { [[ $second == swap ]] && list=$axes || list="$axes $usages"; } ;;
      esac ;;
    rewrite)
      case $n in
        1) list="add remove clear" ;;
        2) [[ $first != clear ]] && list="hid-in hid-out vendor-interrupt vendor-bulk control emit any" ;;
        3) [[ $first == add ]] && list="pass drop patch replace answer stall nak reply-patch reply-replace" ;;
      esac
      [[ -z $list && $first != clear ]] && list="--rule-id --dir --offset --match --mask --payload" ;;
    patch)
      case $n in
        1) list="stage apply clear" ;;
        2) ;;
        *) [[ $first == stage ]] && list="--param1 --param2 --param16 --data" ;;
      esac ;;
    flash)
      if [[ $cur == -* ]]; then list="--target --activate"; else COMPREPLY=($(compgen -f -- "$cur")); return; fi ;;
    abort-update)
      list="--target" ;;
    record)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    preset)
      case $n in
        1) list="save apply check" ;;
        2) COMPREPLY=($(compgen -f -- "$cur")); return ;;
      esac ;;
    clip)
      if [[ $n -eq 1 ]]; then
        list="check upload bind unbind unbind-all status loop retain ride start stop pause resume restart toggle clear finalize help"
      else
        case $first in
          check|upload) COMPREPLY=($(compgen -f -- "$cur")); return ;;
          loop|retain|ride) [[ $n -eq 2 ]] && list="on off" ;;
          bind)
            case $n in
              2) list=$usages ;;
              3) list="press release both" ;;
              4) list="start stop pause resume restart toggle --consume" ;;
              *) list="--consume" ;;
            esac ;;
          unbind)
            case $n in 2) list=$usages ;; 3) list="press release both" ;; esac ;;
        esac
      fi ;;
  esac
  [[ $cur == -* && -z $list ]] && list="--help"
  # A usage prefix ("key:") is completed without a space after it.
  [[ $list == *:* ]] && compopt -o nospace 2>/dev/null
  COMPREPLY=($(compgen -W "$list" -- "$cur"))
  # bash splits words at ':' (COMP_WORDBREAKS); hand back only what follows it.
  if [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then
    local prefix=${cur%"${cur##*:}"}
    COMPREPLY=("${COMPREPLY[@]#"$prefix"}")
  fi
}

complete -F _tavrinctl tavrinctl
