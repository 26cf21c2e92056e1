#!/bin/sh
# tavrinctl list --follow inside tavrin-sim-usb's testbed, boxes plugged in
# and out through its command FIFO: under --json one compact object per
# line (present, arrived, left, the same port for a box's arrival and
# departure), until SIGTERM; as a table with a header, --id keeping only
# that box, ending once its output is closed; --port refused in one line.
# usage: tavrinctl_follow_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
. "$(dirname "$0")/sim_helpers.sh"
usb=$(dirname "$sim")/tavrin-sim-usb
if [ ! -x "$usb" ] || ! command -v umockdev-wrapper >/dev/null 2>&1; then
  echo "needs tavrin-sim-usb and umockdev-wrapper"
  exit 77
fi
dir=$(mktemp -d)
pid=""
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
mkfifo "$dir/ctl"

# wait_lines FILE N: waits up to 10 s until FILE has N lines.
wait_lines() {
  for _ in $(seq 200); do
    [ "$(wc -l <"$1")" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "fewer than $2 lines in $1: $(cat "$1")"
}
# wait_gone PID [LINE]: waits up to 10 s for PID to end and sets $code;
# says LINE each second meanwhile.
wait_gone() {
  for i in $(seq 200); do
    kill -0 "$1" 2>/dev/null || break
    [ -n "${2:-}" ] && [ $((i % 20)) -eq 0 ] && say "$2"
    sleep 0.05
  done
  kill -0 "$1" 2>/dev/null && fail "still running: $(cat "$dir/err")"
  set +e
  wait "$1"
  code=$?
  set -e
}
say() { echo "$1" >"$dir/ctl"; }

# ---- --port does not apply ----
set +e
"$ctl" --port /dev/null list --follow >"$dir/out" 2>"$dir/err"
code=$?
set -e
[ $code -eq 2 ] && [ "$(wc -l <"$dir/err")" -eq 1 ] && grep -q -- "--port does not apply" "$dir/err" \
  || fail "--port list --follow: $code $(cat "$dir/err")"

# ---- JSON, until SIGTERM ----
umockdev-wrapper "$usb" --commands "$dir/ctl" -- "$ctl" --json list --follow \
  >"$dir/out" 2>"$dir/err" &
pid=$!
wait_lines "$dir/out" 1
say "plug SIM0002"
wait_lines "$dir/out" 2
say "unplug SIM0002"
wait_lines "$dir/out" 3
kill -TERM $pid
wait_gone $pid
pid=""
[ $code -eq 0 ] || fail "list --follow --json ended with $code: $(cat "$dir/err")"
python3 - "$dir/out" <<'PY' || fail "list --follow --json: $(cat "$dir/out")"
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
docs = [json.loads(line) for line in lines]
for line, doc in zip(lines, docs):
    assert line == json.dumps(doc, separators=(",", ":"), ensure_ascii=False), line
assert [(d["event"], d["serial"]) for d in docs] == [
    ("present", "SIM0001"), ("arrived", "SIM0002"), ("left", "SIM0002")], docs
assert docs[0]["path"] == "/dev/ttyACM0" and docs[0]["usb_path"] == "1-1", docs[0]
assert docs[1]["path"] == docs[2]["path"] != docs[0]["path"], docs
assert all(d["usb_id"] == "1a86:55d3" for d in docs), docs
assert all(isinstance(d["time"], str) and d["time"][4] == "-" for d in docs), docs
PY

# ---- the table, one box, until the output closes ----
umockdev-wrapper "$usb" --commands "$dir/ctl" -- sh -c \
  "\"$ctl\" --id sim0002 list --follow | sed -u 2q" >"$dir/out" 2>"$dir/err" &
pid=$!
wait_lines "$dir/out" 1
say "plug SIM0003"
say "plug SIM0002"
wait_lines "$dir/out" 2
# Once sed has quit, the next row finds the output closed (sed may
# still be on its way out when the first one is written).
say "replug SIM0002"
wait_gone $pid "replug SIM0002"
pid=""
[ $code -eq 0 ] || fail "list --follow | sed 2q ended with $code: $(cat "$dir/err")"
head -n 1 "$dir/out" | grep -q "^TIME  *EVENT  *PORT  *USB ID  *SERIAL  *USB PATH  *BRIDGE$" \
  || fail "no header: $(cat "$dir/out")"
sed -n 2p "$dir/out" | grep -q "^[0-9T:.-]*  arrived  /dev/ttyACM[0-9]  *1a86:55d3  SIM0002  " \
  || fail "no arrival of SIM0002 alone: $(cat "$dir/out")"
[ ! -s "$dir/err" ] || fail "list --follow said: $(cat "$dir/err")"
echo "tavrinctl list --follow: ok"
