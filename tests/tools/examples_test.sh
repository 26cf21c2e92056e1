#!/bin/sh
# Runs each example program against the box simulator on a pty and checks
# that it succeeds and prints what it is about, so that the examples keep
# working as the library changes.
# usage: examples_test.sh TAVRIN_SIM EXAMPLES_DIR
set -eu
sim=$1
dir=$2
sim_out=$(mktemp)
old_out=$(mktemp)
out=$(mktemp)
sim_pid=""
old_pid=""
trap 'kill $sim_pid $old_pid 2>/dev/null || true; rm -f "$sim_out" "$old_out" "$out"' EXIT INT TERM

fail() { echo "FAIL: $*" >&2; [ -s "$out" ] && cat "$out" >&2; exit 1; }

# Prints the pty path a simulator wrote as the first line of file $1.
wait_port() {
  for _ in $(seq 100); do
    port=$(head -n 1 "$1")
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.05
  done
  return 1
}

"$sim" --name examples --log-every 50 --press-every 50 >"$sim_out" &
sim_pid=$!
port=$(wait_port "$sim_out") || fail "no port from the simulator"

# expect NAME EXIT PATTERN ARGS...: runs the example, checks its exit code
# and that its output (stdout and stderr) has a line matching PATTERN.
expect() {
  name=$1 code=$2 pattern=$3
  shift 3
  set +e
  "$dir/$name" "$@" >"$out" 2>&1
  got=$?
  set -e
  [ "$got" -eq "$code" ] || fail "$name $*: exit $got, expected $code"
  grep -q "$pattern" "$out" || fail "$name $*: no line matching '$pattern'"
}

expect version 0 '^libtavrin [0-9.]* (ABI [0-9]*)$'
expect list_boxes 0 '^[0-9]* box(es)$'
expect query_box 0 '^box "examples": protocol 9, firmware ' "$port"
expect query_box 0 '^caps: [0-9]* buttons, mouse yes' "$port"
expect query_box 0 '^link: [1-9][0-9]* frames sent' "$port"
expect query_box 1 '^query_box: opening the box: .' /nonexistent/tty
expect inject_and_lock 0 '^lock table: [1-9][0-9]* entries; key 0x04 locked$' "$port"
expect inject_and_lock 0 'key 0x04 not locked$' "$port"
expect follow_log 0 '^\[info\] sim tick [0-9]*$' "$port" 1
expect follow_log 2 '^usage: follow_log'
expect poll_streams 0 '^press button 0$' "$port" 1
expect poll_streams 0 '^release button 0$' "$port" 1
expect poll_streams 0 '^log: sim tick [0-9]*$' "$port" 1

# A box that speaks another protocol is told apart from other failures.
"$sim" --proto 8 >"$old_out" &
old_pid=$!
old_port=$(wait_port "$old_out") || fail "no port from the second simulator"
expect query_box 4 '^query_box: the box speaks protocol 8;' "$old_port"
echo "examples: ok"
