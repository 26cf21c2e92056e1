#!/bin/sh
# tavrinctl's one table of exit codes: each code shown by a command that
# ends with it, against the box simulator (or a silent pty), and the table
# the same in --help, the README and the man page.
# usage: tavrinctl_exit_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
here=$(dirname "$0")
. "$here/sim_helpers.sh"
dir=$(mktemp -d)
sim_pid=""
pid=""
trap 'kill $sim_pid $pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM

# expect CODE ARGS...: tavrinctl ARGS ends with CODE; stderr in $dir/err.
expect() {
  want=$1
  shift
  set +e
  "$ctl" "$@" >"$dir/out" 2>"$dir/err"
  got=$?
  set -e
  [ "$got" -eq "$want" ] || fail "tavrinctl $* exited $got, not $want: $(cat "$dir/err")"
}

# await_line FILE PATTERN: waits up to 10 s for a line matching PATTERN.
await_line() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no '$2' in: $(cat "$1")"
}

serve_box "$dir/sim.out" --fw-corrupt-byte 10 --pace --log-every 50
expect 0 --port "$port" info
expect 2 --port "$port" press key:300
# 1: the box or the link failed (here: the port is another session's).
# (logs holds the box once it prints the box's first line)
"$ctl" --port "$port" logs >"$dir/logs.out" 2>&1 &
pid=$!
await_line "$dir/logs.out" 'sim tick'
expect 1 --port "$port" info
grep -q "is busy" "$dir/err" || fail "busy: $(cat "$dir/err")"
kill -INT $pid
wait $pid || true
# 5: the box refused (a firmware image damaged on the way).
head -c 3000 /dev/urandom >"$dir/fw.bin"
expect 5 --port "$port" flash "$dir/fw.bin"
# 130: Ctrl-C during a flash.
head -c 300000 /dev/urandom >"$dir/big.bin"
: >"$dir/flash.out"
"$ctl" --port "$port" flash "$dir/big.bin" >"$dir/flash.out" 2>"$dir/flash.err" &
pid=$!
await_line "$dir/flash.out" '^sent'
kill -INT $pid
code=0
wait $pid || code=$?
pid=""
[ $code -eq 130 ] || fail "Ctrl-C during flash exited $code: $(cat "$dir/flash.err")"
# 7: the box went away (and stayed away past --give-up).
"$ctl" --port "$port" logs --give-up 1 >"$dir/logs2.out" 2>"$dir/logs.err" &
pid=$!
await_line "$dir/logs2.out" 'sim tick'
kill $sim_pid
wait $sim_pid || true
sim_pid=""
code=0
wait $pid || code=$?
pid=""
[ $code -eq 7 ] || fail "logs exited $code when the box went away: $(cat "$dir/logs.err")"

# 3: no box found.
expect 3 --id 02:00:00:00:00:99 info
# 4: the box speaks another protocol version.
serve_box "$dir/sim8.out" --proto 8
expect 4 --port "$port" info
grep -q "the box speaks protocol 8; this tool needs 9" "$dir/err" || fail "protocol: $(cat "$dir/err")"
kill $sim_pid
wait $sim_pid || true
sim_pid=""
# 6: the box does not answer (a pty nobody answers on).
python3 - "$ctl" "$dir/silent.err" <<'PY' || fail "silent port: $(cat "$dir/silent.err")"
import os, subprocess, sys
master, slave = os.openpty()
r = subprocess.run([sys.argv[1], "--port", os.ttyname(slave), "info"], stdout=subprocess.DEVNULL,
                   stderr=open(sys.argv[2], "w"))
sys.exit(0 if r.returncode == 6 else 1)
PY
grep -q "no box answered on" "$dir/silent.err" || fail "silent port: $(cat "$dir/silent.err")"

# The table itself: --help, the README and the man page list the same
# codes with the same words.
"$ctl" --help | sed -n '/^exit codes:$/,$p' | sed -n 's/^  \([0-9][0-9]*\)  *\(.*\)$/\1 \2/p' >"$dir/help"
sed -n '/^| Exit code |/,/^$/p' "$here/../../README.md" \
  | sed -n 's/^| \([0-9][0-9]*\) *| \(.*\) |$/\1 \2/p' >"$dir/readme"
sed -n '/^\.SH EXIT STATUS$/,/^\.SH FILES/p' "$here/../../man/tavrinctl.1" \
  | awk '/^\.TP/ { getline code; getline text; sub(/^\.B /, "", code); print code " " text }' \
  | sed 's/\\-/-/g' >"$dir/man"
[ "$(wc -l <"$dir/help")" -eq 9 ] || fail "--help lists: $(cat "$dir/help")"
diff "$dir/help" "$dir/readme" >&2 || fail "the README's exit codes differ from --help"
diff "$dir/help" "$dir/man" >&2 || fail "the man page's exit codes differ from --help"
echo "tavrinctl exit codes: ok"
