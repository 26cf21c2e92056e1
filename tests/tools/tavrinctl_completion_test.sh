#!/bin/bash
# tavrinctl's bash completion: a table of command lines and the words the
# completion offers for the last word, with the command list read from the
# program itself.
# usage: tavrinctl_completion_test.sh TAVRIN_SIM TAVRINCTL
set -eu
ctl=$2
. "$(dirname "$0")/../../tools/completion/tavrinctl.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
# A directory with one file, for the file argument of preset.
presets=$(mktemp -d)
trap 'rm -rf "$presets"' EXIT
: >"$presets/preset.toml"

# offered LINE: the words completed at the end of LINE, space-separated.
offered() {
  COMP_LINE=$1
  COMP_POINT=${#1}
  COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
  COMPREPLY=()
  _tavrinctl
  echo "${COMPREPLY[*]}"
}

while IFS='|' read -r line want; do
  [ -n "$line" ] || continue
  line=${line//CTL/$ctl}
  line=${line//PRESETDIR/$presets}
  want=${want//PRESETDIR/$presets}
  got=$(offered "$line")
  [ "$got" = "$want" ] || fail "'$line' offered '$got', not '$want'"
done <<'TABLE'
CTL factory|factory-reset
CTL --json cat|catches
CTL --port /dev/null reb|reboot
CTL set |imperfect riding pacing bearing render spread name
CTL set imperfect |on off
CTL set render 2 |on off
CTL lock b|buttons button:
CTL lock key:4 |both positive negative with against
CTL press ke|key:
CTL transform add swap |x y wheel pan
CTL transform add remap x |x y wheel pan button: key: media:
CTL rewrite add |hid-in hid-out vendor-interrupt vendor-bulk control emit any
CTL rewrite add hid-in |pass drop patch replace answer stall nak reply-patch reply-replace
CTL rewrite add hid-in drop --|--rule-id --dir --offset --match --mask --payload
CTL patch stage 2 --param|--param1 --param2 --param16
CTL clip bind key:4 |press release both
CTL clip bind key:4 press |start stop pause resume restart toggle --consume
CTL clip loop |on off
CTL traffic hid|hid-in hid-out
CTL watch --lock cu|cursor
CTL factory-reset |--yes
CTL list --f|--follow
CTL --json list |--follow
CTL list --follow |
CTL --di|--direct
CTL --direct reb|reboot
CTL preset |save apply check
CTL preset apply PRESETDIR/p|PRESETDIR/preset.toml
CTL preset check PRESETDIR/preset.toml |
TABLE
# The commands offered are those the program lists.
all=$(offered "$ctl ")
for c in info set led reboot factory-reset reconnect reapply catches watch clip flash preset; do
  [[ " $all " == *" $c "* ]] || fail "no '$c' among: $all"
done
echo "tavrinctl completion: ok"
