# Sourced by the tests that drive tavrin-sim on a pty: failing with a
# message, waiting for the simulator's port, and running tavrinctl on it.
# The sourcing script sets $sim (and $ctl for run) before using them.

fail() { echo "FAIL: $*" >&2; exit 1; }

# await_port FILE: waits up to 5 s for the first line the simulator writes
# to FILE (the path of its pty) and sets $port to it.
await_port() {
  port=""
  for _ in $(seq 100); do
    port=$(head -n 1 "$1")
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  fail "no port from the simulator"
}

# serve_box FILE ARGS...: starts the simulator with ARGS in the background,
# its stdout in FILE; sets $sim_pid and $port.
serve_box() {
  file=$1
  shift
  "$sim" "$@" >"$file" &
  sim_pid=$!
  await_port "$file"
}

# run ARGS...: tavrinctl on the simulator's port.
run() { "$ctl" --port "$port" "$@"; }
