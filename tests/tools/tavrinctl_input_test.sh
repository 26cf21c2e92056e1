#!/bin/sh
# tavrinctl's input commands against the box simulator on a pty: the lock
# table the box reports after lock commands, refused arguments, and the
# log followed as it arrives.
# usage: tavrinctl_input_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
out=$(mktemp)
logs=$(mktemp)
"$sim" --log-every 50 >"$out" &
sim_pid=$!
logs_pid=""
trap 'kill $sim_pid $logs_pid 2>/dev/null || true; rm -f "$out" "$logs"' EXIT INT TERM
port=""
for _ in $(seq 100); do
  port=$(head -n 1 "$out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "no port from the simulator" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
run() { "$ctl" --port "$port" "$@"; }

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
expected="button:0x00      both         0% (blocked)
button:0x01      both         0% (blocked)
button:0x03      both         0% (blocked)
button:0x04      both         0% (blocked)
media:0xe9       both         0% (blocked)
axis y           positive   -50% (reversed)"
[ "$table" = "$expected" ] || fail "lock table was:
$table"

# Refused by the library (exit 1) or by tavrinctl itself (exit 2).
set +e
run scale y 300 2>/dev/null; [ $? -eq 1 ] || fail "scale 300 was not refused"
run lock button:1 with 2>/dev/null; [ $? -eq 1 ] || fail "a button lock With was not refused"
run press mouse:1 2>/dev/null; [ $? -eq 2 ] || fail "a bad usage was not a usage error"
set -e

# Follow the log for a moment; the simulator logs every 50 ms.
"$ctl" --port "$port" logs >"$logs" &
logs_pid=$!
sleep 1
kill -INT $logs_pid
wait $logs_pid || fail "logs did not end cleanly on SIGINT"
grep -q '^\[info\] sim tick [0-9]*$' "$logs" || fail "no log line followed: $(cat "$logs")"
echo "tavrinctl input commands: ok"
