#!/bin/sh
# What a tavrinctl command sets for its session is gone on every way out:
# watch --lock ended by SIGINT, SIGTERM, SIGHUP and a closed output
# (watch | head -1), traffic and record by SIGHUP, each time with the box's
# lock table and catch table read back empty; and reset clears the catch
# entries a killed watch left on the box.
# usage: tavrinctl_cleanup_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
. "$(dirname "$0")/sim_helpers.sh"
dir=$(mktemp -d)
sim_pid=""
pid=""
trap 'kill $sim_pid $pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
serve_box "$dir/sim.out" --press-every 20 --traffic-rate 50

# await_line FILE PATTERN: waits up to 10 s for a line matching PATTERN.
await_line() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no '$2' in: $(cat "$1")"
}

# The box holds nothing a session set.
expect_clean() {
  [ "$(run locks)" = "no locks held" ] || fail "$1 left locks: $(run locks)"
  [ "$(run catches)" = "no catch entries" ] || fail "$1 left catch entries: $(run catches)"
}

expect_clean "nothing yet"
for sig in INT TERM HUP; do
  : >"$dir/story"  # before the start: no line of the last run is taken
  "$ctl" --port "$port" watch --lock key:4 --lock buttons >/dev/null 2>"$dir/story" &
  pid=$!
  await_line "$dir/story" '^tavrinctl: locks on the box: button:0 blocked, .*key:4 blocked$'
  kill -$sig $pid
  code=0
  wait $pid || code=$?
  pid=""
  [ $code -eq 0 ] || fail "watch ended by SIG$sig with $code: $(cat "$dir/story")"
  expect_clean "watch --lock ended by SIG$sig"
done

# A closed output: head takes one line and goes; the next write ends watch.
"$ctl" --port "$port" watch --lock key:4 2>"$dir/story" | head -n 1 >"$dir/first"
grep -q 'press\|release' "$dir/first" || fail "watch | head -1 got: $(cat "$dir/first")"
grep -q '^tavrinctl: locks on the box: key:4 blocked$' "$dir/story" || fail "no lock: $(cat "$dir/story")"
expect_clean "watch --lock | head -1"

for cmd in "traffic hid-in" "record $dir/rec.clip"; do
  : >"$dir/story"
  # shellcheck disable=SC2086
  "$ctl" --port "$port" $cmd >"$dir/out" 2>"$dir/story" &
  pid=$!
  # Each says so once it has subscribed (the box has one session at a
  # time, so its catch table is read only after).
  await_line "$dir/story" 'Ctrl-C ends$'
  kill -HUP $pid
  code=0
  wait $pid || code=$?
  pid=""
  [ $code -eq 0 ] || fail "$cmd ended by SIGHUP with $code: $(cat "$dir/story")"
  expect_clean "$cmd ended by SIGHUP"
done

# A watch killed outright cannot clean up; reset removes what it left.
: >"$dir/story"
"$ctl" --port "$port" watch --lock key:7 >/dev/null 2>"$dir/story" &
pid=$!
await_line "$dir/story" '^tavrinctl: locks on the box: key:7 blocked$'
kill -KILL $pid
wait $pid || true
pid=""
run catches | grep -q '^button ' || fail "the killed watch left no entries: $(run catches)"
run reset >/dev/null || fail "reset"
expect_clean "reset after a killed watch"
echo "tavrinctl cleanup: ok"
