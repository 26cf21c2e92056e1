#!/bin/sh
# The simulator answers like a box: reset forgets what the host set while
# the options stay, factory reset also returns the options and the name,
# reboot starts a new session; and its command line: --version, and a bad
# option answered in one line with a pointer to --help (tavrin-sim and,
# when built, tavrin-sim-usb). Driven and read back through tavrinctl.
# usage: tavrinctl_sim_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
. "$(dirname "$0")/sim_helpers.sh"
dir=$(mktemp -d)
sim_pid=""
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM

# ---- the command line ----
for program in "$sim" "$(dirname "$sim")/tavrin-sim-usb"; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  "$program" --version | grep -q "^$name [0-9]*\.[0-9]*\.[0-9]*$" || fail "$name --version"
  "$program" --help | grep -q -- "--version" || fail "$name --help lists no --version"
  while read -r args; do
    set +e
    # shellcheck disable=SC2086
    "$program" $args >"$dir/out" 2>"$dir/err"
    code=$?
    set -e
    [ $code -eq 2 ] || fail "$name $args exited $code"
    [ "$(wc -l <"$dir/err")" -eq 1 ] || fail "$name $args said more than one line: $(cat "$dir/err")"
    grep -q "^$name: .* (see '$name --help')$" "$dir/err" || fail "$name $args: $(cat "$dir/err")"
    [ ! -s "$dir/out" ] || fail "$name $args printed on stdout"
  done <<'ARGS'
--bogus
--restart-at
--unplug-at soon -- true
ARGS
done
set +e
"$sim" --proto 300 2>"$dir/err"; code=$?
set -e
[ $code -eq 2 ] && grep -q "^tavrin-sim: --proto '300' is not a valid value (see 'tavrin-sim --help')$" "$dir/err" \
  || fail "--proto 300: $code $(cat "$dir/err")"

# ---- reset, factory reset and reboot ----
serve_box "$dir/sim.out" --allow-imperfect
printf 'press button:1\ngap 5\nrelease button:1\n' >"$dir/good.clip"
run set spread 12
run set name changed
run lock key:4
run transform add swap x y
run rewrite add hid-in drop
run clip upload "$dir/good.clip" >/dev/null
run reset >/dev/null
[ "$(run locks)" = "no locks held" ] || fail "locks after reset: $(run locks)"
run transforms | grep -q '^no transforms held$' || fail "transforms after reset: $(run transforms)"
run rewrites | grep -q '^0 rules held' || fail "rules after reset: $(run rewrites)"
run --json clip status | grep -q '"counters":\[[0-9]*,0,' || fail "clip after reset: $(run --json clip status)"
opts=$(run --json options)
echo "$opts" | grep -q '"spread":{"value":12,' || fail "reset changed the options: $opts"
echo "$opts" | grep -q '"name":{"value":"changed"}' || fail "reset changed the name: $opts"
echo "$opts" | grep -q '"imperfect":{"value":"on"' || fail "reset changed the opt-in: $opts"

run set imperfect off
run factory-reset --yes >/dev/null
opts=$(run --json options)
echo "$opts" | grep -q '"spread":{"value":0,' || fail "factory reset kept the spread: $opts"
echo "$opts" | grep -q '"name":{"value":"tavrin-sim"}' || fail "factory reset kept the name: $opts"
echo "$opts" | grep -q '"imperfect":{"value":"on"' || fail "factory reset did not restore the opt-in: $opts"

session() { run --json stats | sed 's/.*"session":\([0-9]*\).*/\1/'; }
before=$(session)
run reboot
after=$(session)
[ "$after" != "$before" ] || fail "reboot kept session $before"
echo "tavrin-sim: ok"
