#!/bin/sh
# tavrind's system-service files: the bus policy is well-formed XML that a
# dbus-daemon accepts, the unit passes systemd-analyze verify without a
# word, and the manual pages render without warnings.
# usage: service_files_test.sh SOURCE_DIR TAVRIND
set -eu
src=$(cd "$1" && pwd)
tavrind=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
dir=$(mktemp -d)
bus_pid=""
trap '[ -z "$bus_pid" ] || kill $bus_pid 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM

policy=$src/tools/tavrind/org.tavrin.Box.conf
xmllint --noout "$policy" || fail "the bus policy is not well-formed"

# A bus that includes the policy starts only when dbus-daemon accepts it.
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir</listen>
  <policy context="default"><allow own="*"/><allow send_destination="*"/></policy>
  <include>$policy</include>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork --print-address=1 >"$dir/addr" 2>"$dir/bus.err" &
bus_pid=$!
for _ in $(seq 100); do [ -s "$dir/addr" ] && break; sleep 0.05; done
[ -s "$dir/addr" ] || fail "dbus-daemon refused the policy: $(cat "$dir/bus.err")"
# The user and group the policy names exist once the package's sysusers
# file has run; anything else the daemon says is a fault of the policy.
others=$(grep -v 'Unknown username "tavrind"\|Unknown group "tavrin"\|fd limit' "$dir/bus.err" || true)
[ -z "$others" ] || fail "dbus-daemon: $others"

unit="$dir/tavrind@SIM0001.service"
sed "s|@TAVRIND_PATH@|$tavrind|" "$src/tools/tavrind/tavrind@.service" >"$unit"
if command -v systemd-analyze >/dev/null 2>&1; then
  systemd-analyze verify --man=no "$unit" >"$dir/verify" 2>&1 || fail "unit: $(cat "$dir/verify")"
  [ ! -s "$dir/verify" ] || fail "unit: $(cat "$dir/verify")"
fi

for page in "$src/man/tavrind.8" "$src/man/tavrind.conf.5"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

grep -q 'TAG+="systemd", ENV{SYSTEMD_WANTS}+="tavrind@$env{ID_SERIAL_SHORT}.service"' \
  "$src/udev/70-tavrin.rules" || fail "the udev rule does not start tavrind"
echo ok
