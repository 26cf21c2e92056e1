#!/bin/sh
# tavrinctl flash against the box simulator on a pty: a staging with one
# progress line per window when stdout is not a terminal (one JSON object
# per line with --json), activation and the probation wait after it, the box's refusals with their messages and
# exit codes, Ctrl-C cancelling the transfer on the box, an update left
# open by a killed tavrinctl, and the box going away in the middle.
# usage: tavrinctl_flash_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
dir=$(mktemp -d)
sim_pid=""
flash_pid=""
trap 'kill $sim_pid $flash_pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM

. "$(dirname "$0")/sim_helpers.sh"

# Starts a simulator with the given options; sets $port.
start_sim() { serve_box "$dir/sim.out" "$@"; }
stop_sim() { kill "$sim_pid"; wait "$sim_pid" || true; sim_pid=""; }
# Waits until the flash in the background has had a window acknowledged.
await_progress() {
  for _ in $(seq 200); do
    grep -q '^sent' "$1" 2>/dev/null && return 0
    sleep 0.02
  done
  fail "no progress from the flash in the background"
}
# Runs tavrinctl, expecting exit code $1; its stderr lands in $dir/err.
expect_exit() {
  want=$1
  shift
  set +e
  run "$@" >"$dir/out" 2>"$dir/err"
  got=$?
  set -e
  [ "$got" -eq "$want" ] || fail "$* exited $got, not $want: $(cat "$dir/err")"
}
expect_err() { grep -q -- "$1" "$dir/err" || fail "no '$1' in: $(cat "$dir/err")"; }

head -c 20000 /dev/urandom >"$dir/small.bin"
head -c 1048576 /dev/urandom >"$dir/big.bin"
: >"$dir/empty.bin"

# ---- a staging, activation and the wait for the probation ----
start_sim --fw-probation 1000
expect_exit 0 flash "$dir/small.bin"
# 40 chunks in windows of 16: three acknowledged windows, one line each.
[ "$(grep -c '^sent [0-9]* of 20000 bytes' "$dir/out")" -eq 3 ] || fail "progress: $(cat "$dir/out")"
grep -q '^sent 20000 of 20000 bytes (100.0%)' "$dir/out" || fail "no last window: $(cat "$dir/out")"
grep -q '^staged 20000 bytes on chip 0$' "$dir/out" || fail "not staged: $(cat "$dir/out")"
expect_exit 0 flash "$dir/small.bin" --target 1 --activate
grep -q '^activated' "$dir/out" || fail "not activated: $(cat "$dir/out")"
expect_exit 0 --json firmware
python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if d["chip1"]["state"] == "verifying" else 1)' "$dir/out" \
  || fail "no probation: $(cat "$dir/out")"
# The next staging waits for the probation to end, then goes through.
expect_exit 0 flash "$dir/small.bin"
grep -q '^staged 20000' "$dir/out" || fail "no staging after probation"
# With --json every line is one object: the start, a line per window, the
# staging and the activation.
expect_exit 0 --json flash "$dir/small.bin" --target 1 --activate
python3 -c '
import json, sys
events = [json.loads(l) for l in open(sys.argv[1]).read().splitlines()]
names = [e["event"] for e in events]
assert names == ["flashing", "progress", "progress", "progress", "staged", "activated"], names
assert events[0]["bytes"] == 20000 and events[0]["target"] == 1, events[0]
assert events[3]["sent"] == events[3]["total"] == 20000, events[3]
assert events[4] == {"event": "staged", "bytes": 20000, "target": 1}, events[4]' "$dir/out" \
  || fail "flash --json: $(cat "$dir/out")"

# ---- what tavrinctl refuses itself ----
expect_exit 2 flash "$dir/empty.bin"
expect_err "is empty"
expect_exit 2 flash "$dir/missing.bin"
expect_err "missing.bin: no such file or directory"
expect_exit 2 flash "$dir/small.bin" --target 2
expect_exit 2 flash
stop_sim

# ---- the box's refusals ----
start_sim --fw-corrupt-byte 100
expect_exit 5 flash "$dir/small.bin"
expect_err "finishing the transfer failed: image corrupted in transit; retry"
expect_err "SHA-256 did not match"
stop_sim

start_sim --fw-slot-bytes 1000
expect_exit 5 flash "$dir/small.bin"
expect_err "starting the transfer failed: image too big; a slot holds 1000 bytes"
stop_sim

start_sim --fw-lose-chunk 3
expect_exit 5 flash "$dir/small.bin"
expect_err "sending the firmware failed: a chunk went missing; the box wanted 3"
stop_sim

# ---- Ctrl-C cancels the transfer on the box (paced: 1 MiB takes ~2 s) ----
start_sim --pace
"$ctl" --port "$port" flash "$dir/big.bin" >"$dir/out" 2>"$dir/err" &
flash_pid=$!
await_progress "$dir/out"
kill -INT $flash_pid
set +e
wait $flash_pid
got=$?
set -e
flash_pid=""
[ "$got" -eq 130 ] || fail "Ctrl-C exited $got: $(cat "$dir/err")"
expect_err "cancelled; nothing was staged"
# Nothing is left open: a new staging starts at once.
expect_exit 0 flash "$dir/small.bin"

# ---- an update left open by a killed tavrinctl: busy until cancelled ----
"$ctl" --port "$port" flash "$dir/big.bin" >"$dir/out" 2>&1 &
flash_pid=$!
await_progress "$dir/out"
kill -KILL $flash_pid
wait $flash_pid 2>/dev/null || true
flash_pid=""
expect_exit 5 flash "$dir/small.bin"
expect_err "starting the transfer failed: an update is already open on that chip"
expect_err "tavrinctl abort-update --target 0"
expect_exit 0 --json abort-update
python3 -c 'import json, sys; assert json.load(open(sys.argv[1])) == {"cancelled": True, "target": 0}' \
  "$dir/out" || fail "abort-update --json: $(cat "$dir/out")"
expect_exit 0 flash "$dir/small.bin"

# ---- the box goes away in the middle: exit 7 within about a second,
# not after the step's 20 s answer wait ----
"$ctl" --port "$port" flash "$dir/big.bin" >"$dir/out" 2>"$dir/err" &
flash_pid=$!
await_progress "$dir/out"
stop_sim
start=$(date +%s%N)
set +e
wait $flash_pid
got=$?
set -e
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
flash_pid=""
[ "$got" -eq 7 ] || fail "unplug exited $got: $(cat "$dir/err")"
grep -q "went away" "$dir/err" || fail "unplug message: $(cat "$dir/err")"
[ "$took_ms" -lt 5000 ] || fail "the unplug was reported after $took_ms ms"
echo "tavrinctl flash: ok"
