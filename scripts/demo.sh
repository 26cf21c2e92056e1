#!/bin/sh
# The demo: a first real session. With a box attached, tavrinctl finds and
# opens it; without one, it starts the box simulator on a pseudo-terminal
# and opens that by path. Then it shows how an old box (protocol 8) is
# refused. A busy simulated box shows live input and USB traffic through
# tavrinctl watch and traffic, and a session rides out an unplug and a box
# restart with its locks read back from the box afterwards; tavrind shares
# one box between watch and press. Run after building into ./build (see the
# README); exits non-zero if anything behaves other than shown.
set -eu
build=${1:-build}
sim="$build/sim/tavrin-sim"
ctl="$build/tools/tavrinctl"
for p in "$sim" "$ctl"; do
  [ -x "$p" ] || { echo "demo: $p is missing; build first" >&2; exit 1; }
done

pids=""
outs=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for f in $outs; do rm -f "$f"; done
}
trap cleanup EXIT INT TERM

# Starts tavrin-sim with the given options and sets $port to the pty path
# it serves. (Not run in a subshell, so that cleanup knows every pid.)
start_sim() {
  out=$(mktemp)
  outs="$outs $out"
  "$sim" "$@" >"$out" 2>/dev/null </dev/null &
  pids="$pids $!"
  port=""
  for _ in $(seq 50); do
    port=$(head -n 1 "$out")
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "demo: the simulator printed no port" >&2
  exit 1
}

if "$ctl" ports >/dev/null 2>&1; then
  echo "== a box is attached: tavrinctl info"
  "$ctl" info
else
  start_sim --name "demo box" --kind mouse --log-every 250
  echo "== no box attached; simulated box on $port: tavrinctl --port $port info"
  "$ctl" --port "$port" info
  echo
  echo "== its options: tavrinctl --port $port options"
  "$ctl" --port "$port" options
  echo
  echo "== click a button, block key 4 and all buttons, keep half of positive Y motion, reversed"
  "$ctl" --port "$port" click button:0
  "$ctl" --port "$port" lock key:4
  "$ctl" --port "$port" lock buttons
  "$ctl" --port "$port" scale y -50 positive
  echo "== the lock table the box reports: tavrinctl --port $port locks"
  "$ctl" --port "$port" locks
  echo
  echo "== the box's log for one second: tavrinctl --port $port logs"
  status=0
  timeout 1 "$ctl" --port "$port" logs || status=$?
  [ "$status" -eq 124 ] || { echo "demo: following the log ended early ($status)" >&2; exit 1; }

  echo
  start_sim --name "busy box" --motion-rate 8 --press-every 450 --traffic-rate 3 \
    --clock-start 4294000000
  echo "== live input for three seconds (the box clock wraps meanwhile): tavrinctl --port $port watch"
  echo "   (Ctrl-C ends it; here timeout sends the Ctrl-C)"
  status=0
  timeout -s INT --preserve-status 3 "$ctl" --port "$port" watch || status=$?
  [ "$status" -eq 0 ] || { echo "demo: watch did not end cleanly on Ctrl-C ($status)" >&2; exit 1; }
  echo
  echo "== the same as JSON, one object per line, for one second: tavrinctl --port $port watch --json"
  json=$(mktemp)
  outs="$outs $json"
  timeout -s INT --preserve-status 1 "$ctl" --port "$port" watch --json >"$json"
  head -n 6 "$json"
  echo
  echo "== caught USB traffic for two seconds: tavrinctl --port $port traffic hid-in"
  status=0
  timeout -s INT --preserve-status 2 "$ctl" --port "$port" traffic hid-in || status=$?
  [ "$status" -eq 0 ] || { echo "demo: traffic did not end cleanly on Ctrl-C ($status)" >&2; exit 1; }
fi

# The unplug and restart scene needs the simulator on an emulated USB
# bridge (umockdev), so that the library's port scan finds the box again.
simusb="$build/sim/tavrin-sim-usb"
if [ -x "$simusb" ] && command -v umockdev-wrapper >/dev/null 2>&1; then
  echo
  echo "== a session that rides out an unplug and a box restart:"
  echo "   tavrinctl --port /dev/ttyACM0 watch --lock key:4 --lock buttons"
  echo "   (the box is unplugged at 1.5 s, back as /dev/ttyACM1 at 2.5 s, restarted at 5 s)"
  story=$(mktemp)
  outs="$outs $story"
  status=0
  timeout -s INT --preserve-status 8 umockdev-wrapper "$simusb" --unplug-at 1500 \
    --replug-at 2500 --restart-at 5000 -- \
    "$ctl" --port /dev/ttyACM0 watch --lock key:4 --lock buttons 2>"$story" >/dev/null || status=$?
  cat "$story"
  [ "$status" -eq 0 ] || { echo "demo: watch did not ride out the unplug and restart ($status)" >&2; exit 1; }
  for line in "box disconnected; reconnecting..." "box back" "box restarted; restoring its state..." \
    "box state restored"; do
    grep -qF "tavrinctl: $line" "$story" || { echo "demo: watch did not say '$line'" >&2; exit 1; }
  done
  [ "$(grep -c 'locks on the box: button:0 blocked.*key:4 blocked' "$story")" -ge 3 ] || {
    echo "demo: the locks were not read back in force after the unplug and the restart" >&2
    exit 1
  }
fi

# One box, several programs: tavrind holds the box on a private bus, and
# tavrinctl watch and press go through it side by side.
tavrind="$build/tools/tavrind/tavrind"
if [ -x "$tavrind" ] && command -v dbus-daemon >/dev/null 2>&1; then
  start_sim --name "shared box" --press-every 600
  busout=$(mktemp)
  svcout=$(mktemp)
  seen=$(mktemp)
  outs="$outs $busout $svcout $seen"
  dbus-daemon --session --nofork --print-address=1 >"$busout" 2>/dev/null &
  pids="$pids $!"
  for _ in $(seq 50); do [ -s "$busout" ] && break; sleep 0.1; done
  bus=$(head -n 1 "$busout")
  DBUS_SESSION_BUS_ADDRESS=$bus "$tavrind" --port "$port" >"$svcout" 2>/dev/null &
  pids="$pids $!"
  for _ in $(seq 50); do [ -s "$svcout" ] && break; sleep 0.1; done
  [ -s "$svcout" ] || { echo "demo: tavrind did not come up" >&2; exit 1; }
  echo
  echo "== one box, two programs: tavrind --port $port shares it as $(head -n 1 "$svcout")"
  echo "   tavrinctl watch runs while tavrinctl press, release and lock run beside it"
  status=0
  DBUS_SESSION_BUS_ADDRESS=$bus timeout -s INT --preserve-status 2 "$ctl" --port "$port" watch \
    >"$seen" 2>/dev/null &
  watcher=$!
  sleep 0.5
  for step in "press key:4" "release key:4" "lock key:5"; do
    # shellcheck disable=SC2086
    code=0
    DBUS_SESSION_BUS_ADDRESS=$bus "$ctl" --port "$port" $step || code=$?
    echo "   tavrinctl $step: exit $code"
    [ "$code" -eq 0 ] || status=$code
  done
  wait $watcher || status=$?
  cat "$seen"
  [ "$status" -eq 0 ] || { echo "demo: the programs did not share the box ($status)" >&2; exit 1; }
  grep -q 'press   button 0' "$seen" || { echo "demo: watch saw no press" >&2; exit 1; }
fi

echo
start_sim --name "old box" --proto 8
old=$port
echo "== a box speaking protocol 8 on $old: tavrinctl --port $old info"
status=0
"$ctl" --port "$old" info 2>&1 || status=$?
echo "(exit code $status)"
[ "$status" -eq 4 ] || { echo "demo: expected exit code 4 for an old box" >&2; exit 1; }
