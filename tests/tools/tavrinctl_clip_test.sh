#!/bin/sh
# tavrinctl clip against the box simulator on a pty: a described clip is
# uploaded and the box holds exactly its bytes; triggers and settings show
# in the status, and in its --json form parsed back; a file with a bad
# line names the line and changes nothing on the box. Then the round trip: the simulator presses and releases a
# button while tavrinctl record captures it (across the box clock's wrap),
# and the recording uploads as a clip the simulator holds byte for byte.
# usage: tavrinctl_clip_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
dir=$(mktemp -d)
. "$(dirname "$0")/sim_helpers.sh"
out="$dir/sim.out"
sim_pid=""
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
serve_box "$out" --press-every 40 --clock-start 4294900000

cat >"$dir/good.clip" <<'CLIP'
# press and release button 0 with a small move between
press button:0
gap 20
move 3 -4; wheel 1
gap 20
release button:0; raw 1 in 0102
transfer 0 0x21 0x09 0x0200 0 2 aabb
CLIP
# 6 + 3 + 7 + 3 + (1 + 1 + 4 + 1 + 4 + 2) + (1 + 1 + 9 + 2) = 45 bytes
[ "$(run clip check "$dir/good.clip")" = "6 entries, 45 bytes" ] || fail "check"
run clip upload "$dir/good.clip" >/dev/null || fail "upload"
run clip bind key:0x04 press toggle --consume || fail "bind"
run clip loop on || fail "loop"
run clip start || fail "start"
status=$(run clip status) || fail "status"
echo "$status" | grep -q '^state      playing$' || fail "not playing: $status"
echo "$status" | grep -q '^  counters   1 45 1 0$' || fail "content not held: $status"
echo "$status" | grep -q '^loop on, retain off, ride off$' || fail "settings: $status"
echo "$status" | grep -q '^  flag2      set$' || fail "raw flag: $status"
echo "$status" | grep -q '^trigger    key:4 press -> toggle (consume)$' || fail "trigger: $status"
# The same report as one JSON document, and the sizes of check and upload.
run clip status --json | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["state"] == "playing" and d["raw"]["state"] == 1, d
assert d["raw"]["counters"] == [1, 45, 1, 0], d
assert (d["loop"], d["retain"], d["ride"], d["raw"]["flag2"]) == (True, False, False, True), d
assert d["held"] == [] and d["autolock"] == "none" and d["packet_triggers"] == [], d
assert d["triggers"] == [{"usage": "key:4", "edge": "press", "action": "toggle",
                          "consume": True}], d' || fail "clip status --json"
run --json clip check "$dir/good.clip" | python3 -c '
import json, sys
assert json.load(sys.stdin) == {"entries": 6, "bytes": 45}' || fail "clip check --json"

cat >"$dir/bad.clip" <<'CLIP'
press button:1
gap 5
move 1; press key:4
CLIP
set +e
msg=$(run clip upload "$dir/bad.clip" 2>&1); code=$?
set -e
[ $code -eq 2 ] || fail "a bad line was not a usage error ($code)"
echo "$msg" | grep -q "bad.clip:3: move takes DX DY" || fail "the bad line was not named: $msg"
run clip status | grep -q '^  counters   1 45 1 0$' || fail "a bad file changed the box"

run clip unbind key:0x04 || fail "unbind"
run clip stop || fail "stop"
run clip clear || fail "clear"
status=$(run clip status)
echo "$status" | grep -q '^  counters   1 0 1 0$' || fail "not cleared: $status"
echo "$status" | grep -q '^trigger' && fail "trigger left: $status"
# record runs until Ctrl-C; the simulator presses and releases button 0
# every 40 ms meanwhile, and the recording uploads as it was written.
"$ctl" --port "$port" record "$dir/rec.clip" 2>"$dir/rec.err" &
rec_pid=$!
for _ in $(seq 100); do
  grep -q "recording" "$dir/rec.err" && break
  sleep 0.05
done
sleep 1
kill -INT $rec_pid
wait $rec_pid || fail "record did not end cleanly on SIGINT: $(cat "$dir/rec.err")"
grep -q "recorded [0-9]* events" "$dir/rec.err" || fail "record summary: $(cat "$dir/rec.err")"
presses=$(grep -c '^press button:0$' "$dir/rec.clip" || true)
releases=$(grep -c '^release button:0$' "$dir/rec.clip" || true)
gaps=$(grep -c '^gap [0-9]*$' "$dir/rec.clip" || true)
[ "$presses" -ge 3 ] && [ "$releases" -ge 3 ] && [ "$gaps" -ge 5 ] ||
  fail "recording holds $presses presses, $releases releases, $gaps gaps: $(cat "$dir/rec.clip")"
# The gaps come from the box's stamps: together they span most of the
# second recorded.
awk '/^gap / { total += $2 } END { exit !(total >= 200 && total <= 5000) }' "$dir/rec.clip" ||
  fail "gaps do not span the recording: $(grep '^gap' "$dir/rec.clip" | tr '\n' ' ')"
size=$(run clip check "$dir/rec.clip" | sed -n 's/^[0-9]* entries, \([0-9]*\) bytes$/\1/p')
[ -n "$size" ] || fail "recorded file unreadable"
run clip upload "$dir/rec.clip" >/dev/null || fail "upload of the recording"
run clip status | grep -q "^  counters   [0-9]* $size " || fail "the box does not hold the recording"
echo "tavrinctl clip: ok"
