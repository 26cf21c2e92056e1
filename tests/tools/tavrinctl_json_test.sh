#!/bin/sh
# Every tavrinctl command under --json against the box simulator on a pty:
# each line of stdout is one JSON document in the one compact style (the
# line equals its own compact re-encoding), enum-like values are strings,
# every command that changes the box prints a result, streams print one
# document per line, and errors are JSON objects on stderr carrying the
# status name.
# usage: tavrinctl_json_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
. "$(dirname "$0")/sim_helpers.sh"
dir=$(mktemp -d)
sim_pid=""
pid=""
trap 'kill $sim_pid $pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
serve_box "$dir/sim.out" --allow-imperfect --press-every 20 --traffic-rate 50 --log-every 20

# compact FILE WHAT [error]: keeps FILE for the one check at the end:
# every line of it is one compact JSON object whose enum-like values are
# strings, FILE is not empty, and (with "error") each object carries an
# error text and a status name.
n=0
compact() {
  n=$((n + 1))
  cp "$1" "$dir/check.$n"
  printf '%s\t%s\t%s\n' "$dir/check.$n" "$2" "${3:-}" >>"$dir/checks"
}

check_all() {
  python3 - "$dir/checks" <<'PY' || fail "JSON check"
import json, sys
ENUMS = {"direction", "kind", "class", "state", "action", "edge", "op", "level", "effect",
         "event", "clones", "status", "option"}
def walk(v):
    if isinstance(v, dict):
        for k, x in v.items():
            if k == "raw":
                continue
            if k in ENUMS and not isinstance(x, (str, dict, type(None))):
                raise AssertionError(f"{k} is {x!r}, not a string")
            walk(x)
    elif isinstance(v, list):
        for x in v:
            walk(x)
bad = 0
for entry in open(sys.argv[1], encoding="utf-8").read().splitlines():
    path, what, kind = entry.split("\t")
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
        assert lines, "nothing printed"
        for line in lines:
            doc = json.loads(line)
            assert isinstance(doc, dict), line
            again = json.dumps(doc, separators=(",", ":"), ensure_ascii=False)
            assert line == again, f"not compact: {line}"
            walk(doc)
            if kind == "error":
                assert isinstance(doc["error"], str) and doc["error"], doc
                assert doc["status"].startswith("TAVRIN_ERR_"), doc
    except Exception as e:
        print(f"FAIL: {what}: {e!r}: {open(path).read()[:600]}", file=sys.stderr)
        bad += 1
sys.exit(1 if bad else 0)
PY
}

printf 'press button:1\ngap 5\nrelease button:1\n' >"$dir/good.clip"
head -c 3000 /dev/urandom >"$dir/fw.bin"

# One command per line; each runs once, in this order, and must print.
while read -r cmd; do
  [ -n "$cmd" ] || continue
  cmd=$(echo "$cmd" | sed "s|DIR|$dir|g")
  # shellcheck disable=SC2086
  run --json $cmd >"$dir/out" 2>"$dir/err" || fail "$cmd failed: $(cat "$dir/err")"
  compact "$dir/out" "$cmd"
done <<'COMMANDS'
info
options
stats
list
locks
catches
firmware
press key:4
release key:4
release --force key:5
click button:0 1
move 3 -2
move --now 1 1
wheel 1
pan -1
lock key:6
unlock key:6
scale y 50
lock x
locks
set imperfect on
set riding 20
set riding none
set pacing 2 100 7
set bearing 30 1
set render 2 on
set spread 12
set name json-box
set name --none
led 1 2 3
options
transform add swap x y
transform add remap button:1 key:44
transforms
transform remove swap x y
transform clear
rewrite add hid-in patch --rule-id 1 --dir in --offset 2 --match 01 --payload 7f
rewrites
rewrite remove hid-in --rule-id 1 --dir in --match 01
rewrite clear
patch stage 2 --param2 1 --data aabb
patch apply
patches
patch clear
clip check DIR/good.clip
clip upload DIR/good.clip
clip bind key:4 press toggle --consume
clip loop on
clip start
clip status
clip stop
clip unbind key:4
clip unbind-all
clip clear
flash DIR/fw.bin
abort-update
reapply
reset
factory-reset --yes
reboot
COMMANDS

# has_lines FILE N: FILE has at least N lines.
has_lines() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# The streams, each until it has printed (record: until its file holds an
# event after the heading), then ended as Ctrl-C ends it.
for cmd in watch "traffic hid-in" logs "record $dir/rec.clip"; do
  rm -f "$dir/out" "$dir/rec.clip"
  # shellcheck disable=SC2086
  "$ctl" --port "$port" --json $cmd >"$dir/out" 2>"$dir/err" &
  pid=$!
  for _ in $(seq 200); do
    case $cmd in
      record*) has_lines "$dir/rec.clip" 2 && break ;;
      *) has_lines "$dir/out" 1 && break ;;
    esac
    sleep 0.05
  done
  kill -INT $pid
  wait $pid || fail "$cmd --json did not end cleanly: $(cat "$dir/err")"
  pid=""
  compact "$dir/out" "$cmd"
  [ ! -s "$dir/err" ] || compact "$dir/err" "$cmd (stderr)"
done

# Errors: one JSON object on stderr with the text and the status name,
# whatever failed. (reconnect finds a box again by the port scan, which
# does not list the simulator's pty: no box found.)
while read -r cmd; do
  [ -n "$cmd" ] || continue
  cmd=$(echo "$cmd" | sed "s|DIR|$dir|g")
  set +e
  # shellcheck disable=SC2086
  run --json $cmd >"$dir/out" 2>"$dir/err"
  code=$?
  set -e
  [ "$code" -ne 0 ] || fail "$cmd succeeded"
  compact "$dir/err" "$cmd (error)" error
  [ ! -s "$dir/out" ] || fail "$cmd printed on stdout: $(cat "$dir/out")"
done <<'COMMANDS'
frobnicate
press key:300
set render 9
flash DIR/missing.bin
clip upload DIR
transform add swap button:0 button:1
reconnect
COMMANDS
"$ctl" --json --port "$dir/no-such-port" info >/dev/null 2>"$dir/err" && fail "a missing port opened"
compact "$dir/err" "missing port" error
check_all
echo "tavrinctl --json: ok"
