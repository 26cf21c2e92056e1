#!/bin/sh
# tavrinctl's transform, rewrite and patch commands against the box
# simulator on a pty: the tables the box reports after each change, in
# text and JSON, and the refusals.
# usage: tavrinctl_control_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
. "$(dirname "$0")/sim_helpers.sh"
out=$(mktemp)
sim_pid=""
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$out" "$out.err"' EXIT INT TERM
serve_box "$out" --allow-imperfect

expect() {  # expect NAME ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1 was:
$2
expected:
$3"
}

# ---- transforms ----
run transform add swap x y || fail "swap"
run transform add remap button:1 key:0x2c || fail "remap"
expect "transform table" "$(run transforms)" "op     source           dest
swap   x                y
remap  button:1         key:44
box flag clear"
expect "transform json" "$(run transforms --json)" \
'{"flag":false,"transforms":[{"op":"swap","source":{"axis":"x"},"dest":{"axis":"y"}},{"op":"remap","source":{"class":"button","id":1},"dest":{"class":"key","id":44}}]}'
run transform remove swap x y || fail "untransform"
expect "after removal" "$(run transforms | head -n 2)" "op     source           dest
remap  button:1         key:44"
run transform clear || fail "clear transforms"
expect "after clear" "$(run transforms)" "no transforms held
box flag clear"

# ---- rewrite rules ----
run rewrite add hid-in patch --rule-id 1 --dir in --offset 2 --match 01 --payload 7f || fail "rule 1"
run rewrite add control answer --rule-id 0x0102 --match 8006 --mask ffff --payload 1201 || fail "rule 2"
expect "rewrite table" "$(run rewrites)" "2 rules held (box flag set, table byte 30)
#   class            id     dir  action        offset match      mask       payload  box values
0   hid-in           0x0001 in   patch         2      01         ff         1 B      1 0 1
1   control          0x0102 both answer        0      8006       ffff       2 B      2 1 2"
expect "rewrite json" "$(run rewrites --json)" \
'{"flag":true,"table_byte":30,"rules":[{"class":"hid-in","id":1,"direction":"in","action":"patch","values":[1,0,1],"offset":2,"match":"01","mask":"ff","payload":"7f"},{"class":"control","id":258,"direction":"both","action":"answer","values":[2,1,2],"offset":0,"match":"8006","mask":"ffff","payload":"1201"}]}'
run rewrite remove hid-in --rule-id 1 --dir in --match 01 || fail "remove rule"
expect "rules left" "$(run rewrites | head -n 1)" "1 rule held (box flag set, table byte 31)"
run rewrite clear || fail "clear rules"
expect "rules cleared" "$(run rewrites)" "0 rules held (box flag set, table byte 32)"

# ---- patches ----
run patch stage 2 --param2 1 --param16 0x10 --data aabb || fail "stage"
run patch apply || fail "apply"
expect "patch table" "$(run patches)" "1 patch staged (box flags 1 0 0 0)
#   section param1 param2 param16 value  data
0   2       0x00   0x01   0x0010  2      aabb"
expect "patch json" "$(run patches --json)" \
'{"flags":[true,false,false,false],"patches":[{"section":2,"param1":0,"param2":1,"param16":16,"value":2,"data":"aabb"}]}'
run patch clear || fail "clear patches"
expect "patches cleared" "$(run patches)" "0 patches staged (box flags 0 0 0 0)"

# ---- refusals of bad arguments, by the library or by tavrinctl itself:
# ---- exit 2 and the words the user typed ----
set +e
run transform add swap button:0 button:1 2>"$out.err"; [ $? -eq 2 ] || fail "a button swap was accepted"
grep -q "swap button:0 button:1: swap takes two different axes" "$out.err" || fail "swap: $(cat "$out.err")"
run rewrite add control drop 2>"$out.err"; [ $? -eq 2 ] || fail "drop on control was accepted"
grep -q "'drop' is not valid on a 'control' rewrite rule" "$out.err" || fail "drop: $(cat "$out.err")"
run rewrite add hid-out patch --offset 60 --payload 0102030405 2>/dev/null
[ $? -eq 2 ] || fail "a patch past the head was accepted"
run patch stage 5 2>/dev/null; [ $? -eq 2 ] || fail "section 5 was not an argument error"
run transform add swap x 2>/dev/null; [ $? -eq 2 ] || fail "a missing field was not a usage error"
run rewrite add hid-in pass --match 0g 2>/dev/null; [ $? -eq 2 ] || fail "bad hex was accepted"
set -e

# ---- the imperfect-clone opt-in, from the command line ----
run set imperfect off || fail "set imperfect off"
run options | grep -q '^  opt-in .* off$' || fail "opt-in not read back off: $(run options)"
set +e
run rewrite add hid-in pass 2>"$out.err"; code=$?
set -e
[ $code -eq 1 ] || fail "a rule without the opt-in exited $code"
grep -q "^tavrinctl: turn the imperfect-clone opt-in on first: tavrinctl set imperfect on$" "$out.err" \
  || fail "no way forward named: $(cat "$out.err")"
run set imperfect on || fail "set imperfect on"
run rewrite add hid-in pass || fail "a rule with the opt-in"
echo "tavrinctl control commands: ok"
