#!/bin/sh
# tavrinctl watch and traffic against the box simulator on a pty: edges and
# motion as text and as JSON lines, traffic, and Ctrl-C ending each with
# its catch entries removed from the box again.
# usage: tavrinctl_watch_test.sh TAVRIN_SIM TAVRINCTL
set -eu
. "$(dirname "$0")/sim_helpers.sh"
sim=$1
ctl=$2
out=$(mktemp)
frames=$(mktemp)
text=$(mktemp)
json=$(mktemp)
"$sim" --serial-log --motion-rate 100 --press-every 40 --traffic-rate 50 \
  --clock-start 4294367296 >"$out" 2>"$frames" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$out" "$frames" "$text" "$json"' EXIT INT TERM
await_port "$out"

# Runs tavrinctl for a moment and ends it with SIGINT, as Ctrl-C does.
for_a_moment() {
  dest=$1
  shift
  "$ctl" --port "$port" "$@" >"$dest" 2>/dev/null &
  pid=$!
  sleep 1
  kill -INT $pid
  wait $pid || fail "$* did not end cleanly on SIGINT"
}

adds() { grep -c 'rx type=11 seq=[0-9]* len=6: .. .. .. .. 01 ..$' "$frames" || true; }
removes() { grep -c 'rx type=11 seq=[0-9]* len=6: .. .. .. .. 00 ..$' "$frames" || true; }

for_a_moment "$json" watch --json
grep -q '^{"host_ns":[0-9]*,"box_us":[0-9]*,"lag_ns":[0-9]*,"domain":0,"kind":"press","class":"button","id":0}$' "$json" \
  || fail "no JSON press in: $(head -n 3 "$json")"
grep -q '"kind":"motion","x":' "$json" || fail "no JSON motion"
# The box clock started 0.6 s before its wrap, which falls in this run:
# stamps go on past 2^32, in order.
sed 's/.*"box_us":\([0-9]*\),.*/\1/' "$json" | awk '
  $1 < prev { bad = 1 } { prev = $1 } $1 >= 4294967296 { past = 1 } $1 < 4294967296 { before = 1 }
  END { exit !(past && before && !bad) }' || fail "stamps do not run on past the wrap"
bad=$(grep -vc '^{.*}$' "$json" || true)
[ "$bad" -eq 0 ] || fail "$bad lines are not one JSON object"

[ "$(adds)" -eq 4 ] || fail "watch added $(adds) catch entries, not 4"
[ "$(removes)" -eq 4 ] || fail "watch left entries on the box ($(removes) removed)"

for_a_moment "$text" watch
grep -q 'press   button 0$' "$text" || fail "no press in: $(head "$text")"
grep -q 'release button 0$' "$text" || fail "no release in: $(head "$text")"
grep -q 'motion  x -\?[0-9]* y -\?[0-9]* wheel 0 pan 0$' "$text" || fail "no motion in: $(head "$text")"
[ "$(adds)" -eq 8 ] || fail "watch added $(adds) catch entries, not 8"
[ "$(removes)" -eq 8 ] || fail "watch left entries on the box ($(removes) removed)"

for_a_moment "$text" traffic hid-in:1
grep -q 'hid-in           id 1     IN  len 8 ' "$text" || fail "no traffic in: $(head -n 3 "$text")"
[ "$(removes)" -eq 9 ] || fail "traffic left its entry on the box"

set +e
"$ctl" --port "$port" traffic usb:1 2>/dev/null; [ $? -eq 2 ] || fail "a bad class was not a usage error"
set -e
echo "tavrinctl watch and traffic: ok"
