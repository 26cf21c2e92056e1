#!/bin/sh
# tavrinctl's input commands against the box simulator on a pty: the lock
# table the box reports after lock commands, refused arguments, and the
# log followed as it arrives.
# usage: tavrinctl_input_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
. "$(dirname "$0")/sim_helpers.sh"
out=$(mktemp)
logs=$(mktemp)
sim_pid=""
logs_pid=""
trap 'kill $sim_pid $logs_pid 2>/dev/null || true; rm -f "$out" "$logs"' EXIT INT TERM
serve_box "$out" --log-every 50

run press key:0x04 || fail "press"
run release key:0x04 || fail "release"
run click button:0 5 || fail "click"
run move --now 5 -3 || fail "move"
run wheel -2 || fail "wheel"
run lock buttons || fail "lock buttons"
run unlock button:2 || fail "unlock button 2"
run scale y -50 positive || fail "scale y"
run lock media:0xe9 negative || fail "lock media"

table=$(run locks) || fail "locks"
expected="target       direction    kept  effect
button:0     both           0%  blocked
button:1     both           0%  blocked
button:3     both           0%  blocked
button:4     both           0%  blocked
media:233    both           0%  blocked
y            positive     -50%  reversed"
[ "$table" = "$expected" ] || fail "lock table was:
$table"

# What the table shows is what lock and scale take back.
run unlock y positive || fail "unlock y"
run lock key:4 || fail "lock key:4"
run locks | grep -q '^key:4 *both *0%  blocked$' || fail "key:4 not shown as typed"

# reset releases everything tavrinctl set.
run reset >/dev/null || fail "reset"
[ "$(run locks)" = "no locks held" ] || fail "locks left after reset: $(run locks)"

# Follow the log for a moment; the simulator logs every 50 ms.
"$ctl" --port="$port" logs >"$logs" &
logs_pid=$!
sleep 1
kill -INT $logs_pid
wait $logs_pid || fail "logs did not end cleanly on SIGINT"
grep -q '^\[info\] sim tick [0-9]*$' "$logs" || fail "no log line followed: $(cat "$logs")"
echo "tavrinctl input commands: ok"
