#!/bin/sh
# Where the install puts the udev rule (cmake/InstallUdevRule.cmake, which
# `cmake --install` and cpack run): in the directory udev reads when it can
# be written or created, under $DESTDIR when staged; under the prefix, with
# a hint, when a user without root installs to a prefix of their own. The
# user without root is `nobody` when this runs as root, else the caller,
# against a directory made read-only.
#
# usage: udev_rule_test.sh SOURCE_DIR
set -eu
src=$1
rule=$src/udev/70-tavrin.rules
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A user's own directory and a system directory that user cannot write.
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null 2>&1 || { echo "SKIP: no setpriv to drop root"; exit 77; }
  chmod 755 "$tmp"
  mkdir -p "$tmp/home" "$tmp/system/rules.d"
  chown nobody "$tmp/home"
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
else
  mkdir -p "$tmp/home" "$tmp/system/rules.d"
  chmod 555 "$tmp/system/rules.d" "$tmp/system"
  as_user() { "$@"; }
fi

# run_rule_install USER_FN DESTDIR PREFIX RULES_DIR: prints what the install
# printed; fails when it fails.
run_rule_install() {
  runner=$1 destdir=$2 prefix=$3 rules=$4
  $runner env DESTDIR="$destdir" cmake -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DTAVRIN_UDEV_RULE="$rule" -DTAVRIN_UDEV_RULES_DIR="$rules" \
    -P "$src/cmake/InstallUdevRule.cmake" 2>&1 || fail "the install failed for prefix $prefix"
}
plain() { "$@"; }

# case: runner, DESTDIR, prefix, udev's rules directory, where the rule must
# land, whether a hint is printed (besides CMake's "Installing" line).
while read -r name runner destdir prefix rules expected hint; do
  [ "$destdir" = - ] && destdir=""
  out=$(run_rule_install "$runner" "$destdir" "$prefix" "$rules")
  [ -f "$expected/70-tavrin.rules" ] || fail "$name: no rule in $expected; the install said: $out"
  case $hint in
    hint)
      echo "$out" | grep -q "is not writable" || fail "$name: no hint; the install said: $out"
      echo "$out" | grep -q "udevadm control --reload" || fail "$name: the hint has no udevadm: $out"
      echo "$out" | grep -q "TAVRIN_INSTALL_UDEV_RULE=OFF" || fail "$name: the hint has no opt-out: $out"
      [ ! -e "$rules/70-tavrin.rules" ] || fail "$name: the rule also went to $rules"
      ;;
    quiet)
      if echo "$out" | grep -q "not writable"; then fail "$name: printed a hint: $out"; fi
      ;;
  esac
done <<EOF
user-prefix as_user - $tmp/home/x $tmp/system/rules.d $tmp/home/x/lib/udev/rules.d hint
user-staged as_user $tmp/home/stage /usr/local $tmp/system/rules.d $tmp/home/stage$tmp/system/rules.d quiet
writable plain - $tmp/prefix $tmp/new/udev/rules.d $tmp/new/udev/rules.d quiet
EOF
[ "$(stat -c %a "$tmp/home/x/lib/udev/rules.d/70-tavrin.rules")" = 644 ] \
  || fail "the rule under the prefix is not mode 644"
echo "udev rule install: ok"
