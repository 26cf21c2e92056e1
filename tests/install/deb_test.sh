#!/bin/sh
# Builds the Debian packages of the build tree with cpack, installs them on
# this machine with dpkg -i as a Debian user would, and checks what they
# give: the library on the loader's path, a C consumer built through
# pkg-config and through find_package(tavrin) with no paths given, run
# against the installed tavrin-sim; the programs, manual pages, udev rule
# and reference manual where Debian keeps them. Then removes them with
# dpkg -r and checks that no file of theirs is left.
#
# Needs root and dpkg (exit 77, skipped, otherwise). Refuses to touch a
# machine where any of these packages is installed, or where a file they
# hold already exists (an earlier cmake --install to /usr, say): dpkg would
# take the file over and the removal would delete it.
#
# usage: deb_test.sh BUILD_DIR SOURCE_DIR(tests/install)
set -eu
build=$1
here=$2
packages="libtavrin9 libtavrin-dev tavrin-tools libtavrin-doc"

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing packages needs root"
for tool in dpkg dpkg-deb dpkg-shlibdeps cpack pkg-config cc; do
  command -v "$tool" >/dev/null 2>&1 || skip "no $tool (scripts/deps.sh installs dpkg-dev)"
done
# dpkg's state of a package: empty or "not-installed" when it is not here.
state() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true; }
for p in $packages; do
  case $(state "$p") in
    "" | not-installed) ;;
    *) skip "$p is on this machine ($(state "$p")); not touching it" ;;
  esac
done
# Paths dpkg is told not to unpack (path-exclude in dpkg.cfg.d, as slim
# container images have for manual pages and documents) are not looked for.
excludes=$(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | sed -n 's/^path-exclude[= ]//p')
unpacked() {
  for pattern in $excludes; do
    # shellcheck disable=SC2254
    case $1 in $pattern) return 1 ;; esac
  done
  return 0
}

tmp=$(mktemp -d)
installed=""
sim_pid=""
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  # A failure half-way leaves nothing of ours on the machine.
  # shellcheck disable=SC2086
  [ -z "$installed" ] || dpkg -P $packages >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The packages, as `cpack -G DEB` in the build tree makes them.
(cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1 \
  || fail "cpack -G DEB: $(cat "$tmp/cpack.log")"
debs=""
for p in $packages; do
  deb=$(find "$tmp/out" -maxdepth 1 -name "${p}_*.deb")
  [ -n "$deb" ] || fail "cpack made no $p package: $(ls "$tmp/out")"
  debs="$debs $deb"
done

# What each package holds, and a refusal to overwrite what is already here.
: >"$tmp/files"
for deb in $debs; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' >"$tmp/$name.files"
  cat "$tmp/$name.files" >>"$tmp/files"
done
while read -r f; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || skip "$f already exists on this machine; not touching it"
done <"$tmp/files"

# The split: each file in the package Debian would put it in, and only
# there (a file in two packages makes dpkg -i refuse the second).
while read -r package pattern; do
  grep -Eq "$pattern" "$tmp/$package.files" || fail "$package holds nothing matching $pattern"
  for other in $packages; do
    [ "$other" = "$package" ] || ! grep -Eq "$pattern" "$tmp/$other.files" \
      || fail "$other holds $(grep -E "$pattern" "$tmp/$other.files" | head -n 1), which belongs in $package"
  done
done <<'TABLE'
libtavrin9 ^/usr/lib/.*libtavrin\.so\.9$
libtavrin9 ^/usr/lib/.*libtavrin\.so\.[0-9]+\.[0-9]+\.[0-9]+$
libtavrin-dev ^/usr/lib/.*libtavrin\.so$
libtavrin-dev ^/usr/include/tavrin\.h$
libtavrin-dev /pkgconfig/tavrin\.pc$
libtavrin-dev /cmake/tavrin/tavrinConfig\.cmake$
tavrin-tools ^/usr/bin/tavrinctl$
tavrin-tools ^/usr/bin/tavrin-sim$
tavrin-tools ^/usr/share/man/man1/tavrinctl\.1$
tavrin-tools ^/usr/lib/udev/rules\.d/70-tavrin\.rules$
tavrin-tools ^/usr/share/bash-completion/completions/tavrinctl$
libtavrin-doc ^/usr/share/doc/tavrin/LICENSE$
TABLE
# The manual, when the build made it (doxygen present, TAVRIN_BUILD_DOCS on).
docs=""
if [ -f "$build/docs/reference.stamp" ]; then
  docs="/usr/share/man/man3/tavrin_sessions.3 /usr/share/man/man3/tavrin_device_open.3
    /usr/share/doc/tavrin/html/index.html"
  grep -q '^/usr/share/man/man3/tavrin_device_open\.3$' "$tmp/libtavrin-dev.files" \
    || fail "libtavrin-dev holds no section 3 pages"
  grep -q '^/usr/share/doc/tavrin/html/index\.html$' "$tmp/libtavrin-doc.files" \
    || fail "libtavrin-doc holds no HTML manual"
fi
[ "$(grep -vc '^/usr/share/doc/' "$tmp/libtavrin9.files")" -eq 2 ] \
  || fail "libtavrin9 holds more than the library: $(cat "$tmp/libtavrin9.files")"

pkg_of() { dpkg-deb -f "$(echo "$debs" | tr ' ' '\n' | grep "/${1}_")" "$2"; }
# The runtime package is named after the library's SONAME, and the others
# depend on exactly its version.
soname=$(readelf -d "$build/libtavrin.so.9" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libtavrin.so.9" ] || fail "the library's SONAME is '$soname'"
pkg_of libtavrin-dev Depends | grep -q "libtavrin9 (= " || fail "libtavrin-dev does not depend on libtavrin9"
pkg_of tavrin-tools Depends | grep -q "libtavrin9 (= " || fail "tavrin-tools does not depend on libtavrin9"
[ "$(pkg_of libtavrin-doc Architecture)" = all ] || fail "libtavrin-doc is not Architecture: all"

installed=yes
# shellcheck disable=SC2086
dpkg -i $debs >"$tmp/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$tmp/dpkg.log")"
for p in $packages; do
  [ "$(state "$p")" = installed ] || fail "$p is not installed ($(state "$p"))"
done

# The runtime package declares its SONAME for dpkg-shlibdeps, and its
# postinst ran ldconfig, so the loader finds the library with no path.
grep -q "^libtavrin 9 libtavrin9 " "$(dpkg-query --control-path libtavrin9 shlibs)" \
  || fail "libtavrin9 has no shlibs entry"
ldconfig -p | grep -q "libtavrin.so.9 " || fail "ldconfig does not know libtavrin.so.9"

for path in /usr/include/tavrin.h /usr/bin/tavrinctl /usr/bin/tavrin-sim $docs \
  /usr/share/man/man1/tavrinctl.1 /usr/share/man/man1/tavrin-sim.1 \
  /usr/lib/udev/rules.d/70-tavrin.rules \
  /usr/share/doc/libtavrin9/copyright /usr/share/doc/libtavrin-dev/copyright \
  /usr/share/doc/tavrin-tools/copyright /usr/share/doc/libtavrin-doc/copyright; do
  unpacked "$path" || continue
  [ -f "$path" ] || fail "$path is not installed"
done
# man finds the library's pages by the name of a family and of a function.
if [ -n "$docs" ] && unpacked /usr/share/man/man3/tavrin_locks.3 && command -v man >/dev/null 2>&1; then
  man -w tavrin_locks >/dev/null 2>&1 || fail "man does not find tavrin_locks(3)"
  man -w 3 tavrin_device_lock >/dev/null 2>&1 || fail "man does not find tavrin_device_lock(3)"
fi
env -u LD_LIBRARY_PATH /usr/bin/tavrinctl --version >/dev/null || fail "the installed tavrinctl does not run"

/usr/bin/tavrin-sim --name "packaged" >"$tmp/sim.out" &
sim_pid=$!
port=""
for _ in $(seq 100); do
  port=$(head -n 1 "$tmp/sim.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "no port from the installed simulator"

# Consumers built with no paths given: pkg-config's and CMake's default
# search finds the installed files, the loader the installed library.
unset PKG_CONFIG_PATH LD_LIBRARY_PATH CMAKE_PREFIX_PATH || true
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$tmp/consumer_pc" "$here/consumer.c" $(pkg-config --cflags --libs tavrin) \
  || fail "the pkg-config consumer does not build"
[ "$("$tmp/consumer_pc" "$port")" = "packaged" ] || fail "the pkg-config consumer failed"
mkdir "$tmp/cmake_consumer"
cp "$here/consumer.c" "$tmp/cmake_consumer/"
cp "$here/CMakeLists.txt.in" "$tmp/cmake_consumer/CMakeLists.txt"
cmake -S "$tmp/cmake_consumer" -B "$tmp/cmake_build" >"$tmp/cmake.log" 2>&1 \
  || fail "find_package(tavrin): $(cat "$tmp/cmake.log")"
cmake --build "$tmp/cmake_build" >"$tmp/cmake.log" 2>&1 \
  || fail "the CMake consumer does not build: $(cat "$tmp/cmake.log")"
[ "$("$tmp/cmake_build/consumer" "$port")" = "packaged" ] || fail "the CMake consumer failed"
packaged=$(dpkg -L libtavrin9 | grep '/libtavrin\.so\.9$')
for consumer in "$tmp/consumer_pc" "$tmp/cmake_build/consumer"; do
  loaded=$(ldd "$consumer" | sed -n 's/.*libtavrin\.so\.9 => \([^ ]*\) .*/\1/p')
  [ -n "$loaded" ] && [ "$loaded" -ef "$packaged" ] \
    || fail "$(basename "$consumer") loads '$loaded', not the packaged $packaged"
done
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

# Removal: the packages go, and so does every file they brought. dpkg
# keeps the record of a removed package whose postrm has a purge to run
# (the library's, which runs ldconfig) until it is purged.
# shellcheck disable=SC2086
dpkg -r $packages >"$tmp/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$tmp/dpkg.log")"
for p in $packages; do
  case $(state "$p") in
    "" | not-installed | config-files) ;;
    *) fail "$p is left in state '$(state "$p")' after dpkg -r" ;;
  esac
done
left=""
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then left="$left $f"; fi
done <"$tmp/files"
[ -z "$left" ] || fail "left behind by dpkg -r:$left"
for d in /usr/share/doc/tavrin /usr/lib/cmake/tavrin /usr/share/doc/libtavrin9; do
  [ ! -d "$d" ] || fail "$d is left behind by dpkg -r"
done
if ldconfig -p | grep -q "libtavrin.so.9 "; then fail "ldconfig still lists libtavrin.so.9"; fi
# shellcheck disable=SC2086
dpkg -P $packages >"$tmp/dpkg.log" 2>&1 || fail "dpkg -P: $(cat "$tmp/dpkg.log")"
installed=""
for p in $packages; do
  [ -z "$(state "$p")" ] || [ "$(state "$p")" = not-installed ] \
    || fail "$p is left in state '$(state "$p")' after dpkg -P"
done
echo "packages build, install, serve a consumer and remove cleanly: ok"
