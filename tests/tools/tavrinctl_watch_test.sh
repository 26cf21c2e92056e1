#!/bin/sh
# tavrinctl watch and traffic against the box simulator on a pty: edges and
# motion as text and as JSON lines, traffic, and Ctrl-C ending each with
# its catch entries removed from the box again; a box restart ridden out
# with the session's lock read back; a box gone for good ending the follow.
# usage: tavrinctl_watch_test.sh TAVRIN_SIM TAVRINCTL
set -eu
. "$(dirname "$0")/sim_helpers.sh"
sim=$1
ctl=$2
out=$(mktemp)
frames=$(mktemp)
text=$(mktemp)
json=$(mktemp)
story=$(mktemp)
"$sim" --serial-log --motion-rate 100 --press-every 40 --traffic-rate 50 \
  --clock-start 4294367296 >"$out" 2>"$frames" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$out" "$frames" "$text" "$json" "$story"' EXIT INT TERM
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

# The entries added (the keepalive re-sends each one at every tick, so
# they are counted once each).
adds() { grep 'rx type=11 seq=[0-9]* len=6: .. .. .. .. 01 ..$' "$frames" | sed 's/.*: //' | sort -u | wc -l; }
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
[ "$(adds)" -eq 4 ] || fail "watch added $(adds) kinds of catch entries, not the same 4"
[ "$(removes)" -eq 8 ] || fail "watch left entries on the box ($(removes) removed)"

for_a_moment "$text" traffic hid-in:1
grep -q 'hid-in           id 1     IN  len 8 ' "$text" || fail "no traffic in: $(head -n 3 "$text")"
[ "$(removes)" -eq 9 ] || fail "traffic left its entry on the box"

set +e
"$ctl" --port "$port" traffic usb:1 2>/dev/null; [ $? -eq 2 ] || fail "a bad class was not a usage error"
set -e

# await_line FILE PATTERN [COUNT]: waits up to 10 s until FILE has COUNT
# (default 1) lines matching PATTERN.
await_line() {
  for _ in $(seq 200); do
    [ "$(grep -c "$2" "$1" || true)" -ge "${3:-1}" ] && return 0
    sleep 0.05
  done
  fail "no '$2' (x${3:-1}) in: $(cat "$1")"
}

# A box restart is ridden out: watch says so, and the lock it set is in
# force on the box again, read back from the box.
"$ctl" --port "$port" watch --lock key:4 >"$text" 2>"$story" &
pid=$!
await_line "$story" '^tavrinctl: locks on the box: key:4 blocked$'
kill -USR1 $sim_pid
await_line "$story" '^tavrinctl: box restarted; restoring its state...$'
await_line "$story" '^tavrinctl: box state restored$'
await_line "$story" '^tavrinctl: locks on the box: key:4 blocked$' 2
kill -INT $pid
wait $pid || fail "watch did not end cleanly after the restart: $(cat "$story")"

# gone_for_good CMD: a box that goes away and stays away; CMD tells the
# unplug, waits out its patience, then ends with one line and exit code 7.
gone_for_good() {
  "$sim" >"$out" 2>/dev/null &
  sim_pid=$!
  await_port "$out"
  "$ctl" --port "$port" "$1" --give-up 1 >/dev/null 2>"$story" &
  pid=$!
  sleep 1
  kill $sim_pid
  wait $sim_pid || true
  status=0
  wait $pid || status=$?
  [ $status -eq 7 ] || fail "$1 ended with $status when the box went for good: $(cat "$story")"
  grep -q '^tavrinctl: box disconnected; reconnecting...$' "$story" \
    || fail "$1 did not tell the unplug: $(cat "$story")"
  [ "$(tail -n 1 "$story")" = "tavrinctl: the box is gone: not back after 1 s" ] \
    || fail "$1 did not end with one clear line: $(cat "$story")"
}
kill $sim_pid
wait $sim_pid || true
gone_for_good watch
gone_for_good logs
echo "tavrinctl watch and traffic: ok"
