#!/bin/sh
# tavrinctl through tavrind: with the service holding the box, watch in
# one process and press in another both work; watch --lock holds its lock
# only while it runs; --direct refuses the service (and finds the port
# busy); a command the service does not carry says so.
# usage: tavrinctl_service_test.sh TAVRIN_SIM TAVRIND TAVRINCTL
set -eu
. "$(dirname "$0")/../tools/sim_helpers.sh"
sim=$1
tavrind=$2
ctl=$3
dir=$(mktemp -d)
bus_pid=""
sim_pid=""
svc_pid=""
cleanup() {
  for p in $svc_pid $sim_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

dbus-daemon --session --nofork --print-address=1 >"$dir/bus" 2>/dev/null &
bus_pid=$!
await_port "$dir/bus"
DBUS_SESSION_BUS_ADDRESS=$port
export DBUS_SESSION_BUS_ADDRESS
serve_box "$dir/sim" --press-every 40 --serial-log 2>"$dir/frames"
"$tavrind" --port "$port" >"$dir/svc" 2>"$dir/svc.err" &
svc_pid=$!
await_port_line() { for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.05; done; fail "no $1"; }
await_port_line "$dir/svc"
name=$(head -n 1 "$dir/svc")
path=/org/tavrin/Box/${name#org.tavrin.Box.}
locks() { busctl --user call "$name" "$path" org.tavrin.Box1 Locks; }

"$ctl" --port "$port" watch --lock key:9 >"$dir/watch" 2>"$dir/watch.err" &
watch_pid=$!
for _ in $(seq 100); do grep -q 'press   button 0' "$dir/watch" && break; sleep 0.05; done
grep -q 'press   button 0' "$dir/watch" || fail "watch saw no press: $(cat "$dir/watch.err")"
[ "$(locks)" = "a(yyqyyn) 1 4 1 9 0 0 0" ] || fail "watch --lock not held: $(locks)"

"$ctl" --port "$port" press key:4 || fail "press through the service failed"
"$ctl" --port "$port" release key:4 || fail "release through the service failed"
"$ctl" --port "$port" lock key:5 || fail "lock through the service failed"
grep -q 'rx type=3 .*: 01 04 00' "$dir/frames" || fail "the press did not reach the box"

set +e
"$ctl" --direct --port "$port" press key:4 2>"$dir/direct.err"
[ $? -eq 1 ] || fail "--direct did not open the port itself"
grep -q 'busy' "$dir/direct.err" || fail "--direct: $(cat "$dir/direct.err")"
"$ctl" --port "$port" press key:999 2>"$dir/bad.err"
[ $? -eq 2 ] || fail "a bad usage through the service was not a usage error"
"$ctl" --port "$port" info 2>"$dir/info.err"
[ $? -eq 1 ] || fail "info through the service did not fail"
grep -q "held by $name" "$dir/info.err" || fail "info: $(cat "$dir/info.err")"
set -e

# A preset goes through the service too: checked first, then applied.
printf '[[lock]]\ntarget = "key:6"\n' >"$dir/preset.toml"
"$ctl" --port "$port" preset apply "$dir/preset.toml" || fail "preset apply through the service"
printf '[[lock]]\ntarget = "key:600"\n' >"$dir/bad.toml"
set +e
"$ctl" --port "$port" preset apply "$dir/bad.toml" 2>"$dir/bad.err"
[ $? -eq 2 ] || fail "a bad preset through the service was not refused"
set -e
grep -q "bad.toml:2: target 'key:600'" "$dir/bad.err" || fail "bad preset: $(cat "$dir/bad.err")"

kill -INT $watch_pid
wait $watch_pid || fail "watch did not end cleanly on SIGINT"
# The watch's lock went with it; the unscoped lock stays.
kept="a(yyqyyn) 2 4 1 5 0 0 0 4 1 6 0 0 0"
for _ in $(seq 100); do [ "$(locks)" = "$kept" ] && break; sleep 0.02; done
[ "$(locks)" = "$kept" ] || fail "after watch: $(locks)"
echo ok
