#!/bin/sh
# The demo: starts the box simulator on a pseudo-terminal and shows what
# tavrinctl reports about the "box" on the other end. Run after building
# into ./build (see the README).
set -eu
build=${1:-build}
sim="$build/sim/tavrin-sim"
ctl="$build/tools/tavrinctl"
for p in "$sim" "$ctl"; do
  [ -x "$p" ] || { echo "demo: $p is missing; build first" >&2; exit 1; }
done

out=$(mktemp)
"$sim" --name "demo box" --kind mouse >"$out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; rm -f "$out"' EXIT INT TERM
# The simulator prints its pty path as its first line.
port=""
for _ in $(seq 50); do
  port=$(head -n 1 "$out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "demo: the simulator printed no port" >&2; exit 1; }
echo "simulated box on $port"
echo
"$ctl" --port "$port" info
