#!/bin/sh
# tavrinctl preset check, apply and save against tavrin-sim on a pty: a
# preset checked with each problem's line, a bad one refused before it
# changes anything, and a saved preset applied to a fresh box reading back
# the same.
# usage: tavrinctl_preset_test.sh TAVRIN_SIM TAVRINCTL
set -eu
. "$(dirname "$0")/sim_helpers.sh"
sim=$1
ctl=$2
dir=$(mktemp -d)
sim_pid=""
trap '[ -z "$sim_pid" ] || kill $sim_pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM

cat >"$dir/good.toml" <<'TOML'
[options]
imperfect_clones = true
spread = 4

[[lock]]
target = "key:4"

[[lock]]
group = "buttons"
direction = "negative"

[[lock]]
target = "y"
scale = 150

[[transform]]
op = "remap"
source = "button:1"
dest = "key:5"

[[rewrite]]
class = "hid-out"
id = 2
direction = "out"
match = "01 02"
mask = "ff 0f"
action = "patch"
offset = 1
payload = "aa"

[clip]
loop = true
text = """
press key:4
gap 10
release key:4
"""

[[clip.trigger]]
usage = "button:2"
action = "toggle"
TOML

cat >"$dir/bad.toml" <<'TOML'
[options]
spread = 8

[[lock]]
target = "key:6"

[[lock]]
target = "wheel"
scale = 300

[[rewrite]]
class = "hid-in"
match = "01"
mask = "ff ff"
action = "drop"

[clip]
text = """
press key:4
wobble 3
"""
TOML

"$ctl" preset check "$dir/good.toml" | grep -q 'fine: 3 locks, 1 transform, 1 rewrite rule' \
  || fail "good preset not found fine"
set +e
"$ctl" preset check "$dir/bad.toml" 2>"$dir/problems"
[ $? -eq 2 ] || fail "a bad preset did not exit 2"
set -e
grep -q "bad.toml:9: scale must be a whole number from -255 to 255" "$dir/problems" \
  || fail "no line for the scale: $(cat "$dir/problems")"
grep -q "bad.toml:14: match and mask must hold as many bytes" "$dir/problems" \
  || fail "no line for the mask: $(cat "$dir/problems")"
grep -q "bad.toml:20: clip text: unknown item 'wobble'" "$dir/problems" \
  || fail "no line for the clip text: $(cat "$dir/problems")"
printf 'x = [' >"$dir/syntax.toml"
set +e
"$ctl" preset check "$dir/syntax.toml" 2>"$dir/problems"
[ $? -eq 2 ] || fail "a preset that does not parse did not exit 2"
set -e
grep -q "syntax.toml:1: " "$dir/problems" || fail "no line for a syntax error"

serve_box "$dir/sim1" --allow-imperfect
set +e
run preset apply "$dir/bad.toml" 2>/dev/null
[ $? -eq 2 ] || fail "a bad preset was applied"
set -e
[ "$(run locks)" = "no locks held" ] \
  || fail "a bad preset changed the locks: $(run locks)"

run preset apply "$dir/good.toml"
run clip status >"$dir/clip"
grep -q 'loop on' "$dir/clip" || fail "the clip's loop was not set: $(cat "$dir/clip")"
grep -q 'trigger *button:2 press -> toggle' "$dir/clip" || fail "no clip trigger: $(cat "$dir/clip")"
grep -q 'counters *1 [1-9]' "$dir/clip" || fail "no clip frames: $(cat "$dir/clip")"
run preset save "$dir/saved.toml"
grep -q 'target = "key:4"' "$dir/saved.toml" || fail "key:4 not saved: $(cat "$dir/saved.toml")"
grep -q 'payload = "aa"' "$dir/saved.toml" || fail "rule not saved whole"
kill $sim_pid
wait $sim_pid || true

# The saved preset, applied to a fresh box, reads back the same.
serve_box "$dir/sim2" --allow-imperfect
run preset apply "$dir/saved.toml"
run preset save "$dir/again.toml"
cmp "$dir/saved.toml" "$dir/again.toml" || fail "a saved preset does not round-trip: $(diff "$dir/saved.toml" "$dir/again.toml")"
echo ok
