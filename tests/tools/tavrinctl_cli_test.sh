#!/bin/sh
# tavrinctl's command line against the box simulator on a pty: argument
# errors (exit 2, one line naming the argument), help and version, --json
# output parsed back, a port held by another process refused at once, and
# logs ending when the box is gone for good.
# usage: tavrinctl_cli_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
tmp=$(mktemp -d)
pids=""
sim_pid=""
trap 'for p in $pids $sim_pid; do kill $p 2>/dev/null || true; done; rm -rf "$tmp"' EXIT INT TERM
. "$(dirname "$0")/sim_helpers.sh"

# start_sim NAME ARGS...: serves a box, sets $port and $sim_pid.
start_sim() {
  name=$1
  shift
  serve_box "$tmp/$name.out" "$@"
  pids="$pids $sim_pid"
}

json_ok() { python3 -c 'import json, sys; json.loads(sys.stdin.read())'; }

start_sim main --name "cli box" --log-every 50
main=$port

# ---- argument errors: exit 2 and one line that points at the help ----
# Each line: the arguments after "tavrinctl --port PORT", then "|" and a
# piece of the message.
while IFS='|' read -r args message; do
  [ -n "$args" ] || continue
  set +e
  # shellcheck disable=SC2086
  "$ctl" --port "$main" $args >"$tmp/stdout" 2>"$tmp/stderr"
  code=$?
  set -e
  [ "$code" -eq 2 ] || fail "'$args' exited $code, not 2: $(cat "$tmp/stderr")"
  [ "$(wc -l <"$tmp/stderr")" -eq 1 ] || fail "'$args' printed more than one line: $(cat "$tmp/stderr")"
  grep -q -- "$message" "$tmp/stderr" || fail "'$args' said: $(cat "$tmp/stderr") (wanted: $message)"
  grep -q -- "--help" "$tmp/stderr" || fail "'$args' gives no pointer to --help"
  [ ! -s "$tmp/stdout" ] || fail "'$args' printed to stdout"
done <<'TABLE'
frobnicate|unknown command 'frobnicate'
--bogus info|unknown option '--bogus'
--id abc info|--port and --id cannot be used together
info extra|unexpected argument 'extra'
press|missing one usage
press key:256|press: key 256 is out of range 0–255
press button:-1|button -1 is out of range 0–255
press media:70000|media 70000 is out of range 0–65535
press mouse:1|usage 'mouse:1' is not button:N, key:N or media:N
press key:four|key 'four' is not a number
release --force|missing one usage
click button:0 70000|hold 70000 is out of range 0–60000
move 1|missing DX and DY
move 40000 0|dx 40000 is out of range -32768–32767
wheel up|delta 'up' is not a number
lock nothing|target 'nothing' is not x, y, wheel, pan
lock x sideways|direction 'sideways' is not one of both
scale y 300|scale 300 is out of range -255–255
scale key:4 -1|scale -1 reverses
lock button:1 with|direction 'with' applies to axes only
logs --give-up|--give-up needs a number of seconds
set|missing OPTION (imperfect, riding, pacing
set volume 3|option 'volume' is not imperfect, riding, pacing, bearing, render, spread or name
set imperfect maybe|imperfect 'maybe' is not on or off
set render 4|render mode 4 is out of range 0–3
set render 1 bright|render flag 'bright' is not on or off
set pacing 3|pacing mode 3 is out of range 0–2
set pacing 2|pacing mode 2 needs a VALUE
set pacing 0 5 6|unexpected argument '6'
set bearing 0|bearing 0 is out of range 1–65535
set bearing 10 2|bearing mode 2 is out of range 0–1
set riding soon|riding 'soon' is not a number
set spread 70000|spread 70000 is out of range 0–65535
led 3 0|LED target 3 is out of range 0–2
led 0 4|LED mode 4 is out of range 0–3
reboot 4|reboot target 4 is out of range 0–3
factory-reset|confirm with --yes
reconnect now|unexpected argument 'now'
transform add warp x y|'warp' is not swap or remap
transform add swap x z|field 'z' is not x, y, wheel, pan
rewrite add usb drop|class 'usb' is not hid-in, hid-out
rewrite add hid-in jump|action 'jump' is not pass, drop
patch stage 1 --param3 1|unknown option '--param3'
clip|missing SUBCOMMAND
clip jump|unknown subcommand 'jump'
clip bind key:4 press jump|action 'jump' is not start, stop
clip bind key:4 down|edge 'down' is not press, release or both
clip loop maybe|clip loop takes on or off
traffic usb:1|'usb:1' is not CLASS
watch --lock nothing|target 'nothing' is not x, y, wheel, pan
TABLE

set +e
"$ctl" >/dev/null 2>"$tmp/stderr"; code=$?
set -e
[ "$code" -eq 2 ] && grep -q "no command given" "$tmp/stderr" || fail "no command: exit $code"
set +e
"$ctl" info --port >/dev/null 2>"$tmp/stderr"; code=$?
set -e
[ "$code" -eq 2 ] && grep -q -- "--port needs a value" "$tmp/stderr" || fail "--port without a value"

# ---- help and version ----
"$ctl" --version | grep -q "^tavrinctl 3.4.2 (libtavrin 3.4.2, ABI 9)$" || fail "--version"
"$ctl" --help | grep -q "^  reset " || fail "--help lists no reset"
for c in info options stats list ports locks catches logs press release click move wheel pan \
         lock unlock scale reset set led reboot factory-reset reconnect reapply transforms \
         transform rewrites rewrite patches patch flash abort-update firmware watch traffic clip \
         record; do
  "$ctl" "$c" --help | grep -q "^usage: tavrinctl .* $c" || fail "$c --help"
  "$ctl" -h "$c" >/dev/null || fail "-h $c"
done

# One help per command: 'clip help' is 'clip --help', and the helps of the
# commands with words of their own list them.
[ "$("$ctl" clip help)" = "$("$ctl" clip --help)" ] || fail "clip help and clip --help differ"
"$ctl" clip --help | grep -q "start, stop, pause, resume, restart" || fail "clip help lists no actions"
"$ctl" rewrite --help | grep -q "^CLASS: hid-in, hid-out, vendor-interrupt" || fail "rewrite classes"
"$ctl" rewrite --help | grep -q "^ACTION: pass, drop, patch" || fail "rewrite actions"
"$ctl" patch --help | grep -q "SECTION (0-255)" || fail "patch sections"
"$ctl" traffic --help | grep -q "^CLASS is hid-in, hid-out" || fail "traffic classes"
"$ctl" set --help | grep -q "set render MODE" || fail "set options"

# ---- --port=PATH, labels and --json parsed back ----
"$ctl" --port="$main" info >"$tmp/info" || fail "info"
grep -q "box name  *cli box$" "$tmp/info" || fail "info: no labelled name: $(cat "$tmp/info")"
grep -q "native report interval  *[0-9]* µs$" "$tmp/info" || fail "info: no interval unit"
"$ctl" --port="$main" options | grep -q "^riding (movement riding)$" || fail "options labels"
"$ctl" --port="$main" stats | grep -q "frames sent to the box" || fail "stats labels"
for c in info options stats locks firmware transforms rewrites patches "clip status"; do
  # shellcheck disable=SC2086
  "$ctl" --port "$main" --json $c | json_ok || fail "$c --json does not parse"
done
"$ctl" --port "$main" info --json | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["version"]["name"] == "cli box", d
assert d["version"]["protocol"] == 9, d
assert isinstance(d["caps"]["buttons"], int), d
assert d["rate"]["native_interval_us"] > 0, d' || fail "info --json content"
"$ctl" --port "$main" --json list | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert len(d["boxes"]) == 1 and d["boxes"][0]["name"] == "cli box", d
assert d["boxes"][0]["clones"] == "mouse", d' || fail "list --port --json"
"$ctl" --port "$main" lock key:4
"$ctl" --port "$main" --json locks | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert {"target": "key:4", "direction": "both", "scale": 0, "effect": "blocked"} in d["locks"], d' \
  || fail "locks --json"
# A scale the box treats as a block says so.
"$ctl" --port "$main" scale key:5 50 2>"$tmp/stderr" || fail "scale key:5 50"
grep -q "note: key:5 carries one bit: a scale of 50 blocks it" "$tmp/stderr" || fail "no note"
# reset --json counts the locks it released, and none are left.
held=$("$ctl" --port "$main" --json locks | python3 -c 'import json, sys; print(len(json.load(sys.stdin)["locks"]))')
[ "$held" -ge 2 ] || fail "locks before reset: $held"
"$ctl" --port "$main" --json reset | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["locks_released"] == int(sys.argv[1]) and d["motion_discarded"] is True, d' "$held" \
  || fail "reset --json"
"$ctl" --port "$main" --json locks | python3 -c '
import json, sys
assert json.load(sys.stdin)["locks"] == []' || fail "locks left after reset"

# ---- a port held by another process is refused at once ----
"$ctl" --port "$main" --json logs >"$tmp/logs" &
logs_pid=$!
pids="$pids $logs_pid"
for _ in $(seq 100); do
  [ -s "$tmp/logs" ] && break
  sleep 0.05
done
[ -s "$tmp/logs" ] || fail "logs printed nothing"
start=$(date +%s%N)
set +e
"$ctl" --port "$main" info >/dev/null 2>"$tmp/stderr"; code=$?
set -e
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$code" -eq 1 ] || fail "second session exited $code"
grep -q "io error: $main is busy: another session or program has it open" "$tmp/stderr" \
  || fail "second session said: $(cat "$tmp/stderr")"
[ "$took_ms" -lt 1000 ] || fail "the refusal took $took_ms ms"
kill -INT $logs_pid
wait $logs_pid || fail "logs did not end cleanly on SIGINT"
# Every line the holder printed is one JSON object with the box's ticks.
python3 -c '
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert lines, "no lines"
for l in lines:
    o = json.loads(l)
    assert o["level"] == "info" and o["text"].startswith("sim tick"), o' "$tmp/logs" \
  || fail "logs --json lines"

# ---- logs ends with exit 7 when the box is gone for good ----
start_sim gone --name "gone box"
gone=$port
"$ctl" --port "$gone" logs --give-up 1 >/dev/null 2>"$tmp/gone.err" &
logs_pid=$!
pids="$pids $logs_pid"
sleep 0.5
kill "$sim_pid"
code=0
for _ in $(seq 100); do
  kill -0 $logs_pid 2>/dev/null || break
  sleep 0.05
done
kill -0 $logs_pid 2>/dev/null && fail "logs still runs after the box went away"
wait $logs_pid || code=$?
[ "$code" -eq 7 ] || fail "logs exited $code after the box went away"
grep -q "the box is gone: not back after 1 s" "$tmp/gone.err" || fail "logs said: $(cat "$tmp/gone.err")"
echo "tavrinctl command line: ok"
