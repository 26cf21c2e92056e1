#!/bin/sh
# Installs the build into a temporary root as a user would (cmake --install
# with a prefix, staged through DESTDIR so nothing lands on this machine),
# then builds a small C consumer against the installed files twice, through
# pkg-config and through find_package(tavrin), and runs both against the
# box simulator. Also checks that the installed tavrinctl runs on the
# installed library and that the udev rule, the manual pages and the
# reference manual are in place.
# usage: install_test.sh BUILD_DIR SOURCE_DIR TAVRIN_SIM UDEV_DIR
set -eu
build=$1
here=$2
sim=$3
udevdir=$4
tmp=$(mktemp -d)
sim_pid=""
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$tmp"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=/opt/tavrin-test
DESTDIR="$tmp/root" cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" \
  || fail "cmake --install: $(cat "$tmp/install.log")"
root="$tmp/root$prefix"

[ -f "$tmp/root$udevdir/rules.d/70-tavrin.rules" ] || fail "no udev rule under $udevdir"
# Every installed program has its manual page; the library's section 3
# pages (a family's, and a function's that includes it) sit beside them,
# the HTML manual and the documents under the documentation directory.
for program in "$root"/bin/*; do
  [ -f "$root/share/man/man1/$(basename "$program").1" ] || fail "no man page for $program"
done
expected="share/man/man1/tavrinctl.1 share/man/man1/tavrin-sim.1 share/doc/tavrin/LICENSE
  share/doc/tavrin/CHANGELOG.md"
# The manual is built with everything else unless doxygen is missing or
# the build was configured without it (TAVRIN_BUILD_DOCS=OFF).
if [ -f "$build/docs/reference.stamp" ]; then
  expected="$expected share/man/man3/tavrin_locks.3 share/man/man3/tavrin_device_lock.3
    share/man/man3/TavrinLocks.3 share/doc/tavrin/html/index.html
    share/doc/tavrin/html/group__tavrin__locks.html"
fi
for file in $expected; do
  [ -f "$root/$file" ] || fail "no $file installed"
done
# Field names are not the library's to take in man3, and the packages' own
# copyright files come only with a package build.
[ ! -e "$root/share/man/man3/count.3" ] || fail "a record field's page (count.3) is installed"
[ ! -e "$root/share/doc/libtavrin9" ] || fail "a package's documents are in a plain install"

# The installed tavrinctl finds the installed library through its RUNPATH.
libdir=$(dirname "$(find "$root" -name 'libtavrin.so.9' | head -n 1)")
[ -n "$libdir" ] || fail "no libtavrin.so.9 installed"
readelf -d "$root/bin/tavrinctl" | grep -q 'RUNPATH.*\$ORIGIN/\.\./' || fail "tavrinctl has no \$ORIGIN RUNPATH"
env -u LD_LIBRARY_PATH "$root/bin/tavrinctl" --version >/dev/null || fail "installed tavrinctl does not run"
loaded=$(env -u LD_LIBRARY_PATH ldd "$root/bin/tavrinctl" | sed -n 's/.*libtavrin\.so\.9 => \([^ ]*\) .*/\1/p')
[ -n "$loaded" ] && [ "$loaded" -ef "$libdir/libtavrin.so.9" ] || fail "tavrinctl loads '$loaded', not the installed library"

"$sim" --name "installed" >"$tmp/sim.out" &
sim_pid=$!
port=""
for _ in $(seq 100); do
  port=$(head -n 1 "$tmp/sim.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "no port from the simulator"

# Through pkg-config: the .pc file finds its prefix wherever it is installed.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --variable=prefix tavrin)" -ef "$root" ] || fail "pkg-config prefix is $(pkg-config --variable=prefix tavrin)"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$tmp/consumer_pc" "$here/consumer.c" \
  $(pkg-config --cflags --libs tavrin) -Wl,-rpath,"$(pkg-config --variable=libdir tavrin)" \
  || fail "the pkg-config consumer does not build"
[ "$("$tmp/consumer_pc" "$port")" = "installed" ] || fail "the pkg-config consumer failed"

# Through find_package(tavrin) and the tavrin::tavrin target.
mkdir "$tmp/cmake_consumer"
cp "$here/consumer.c" "$tmp/cmake_consumer/"
cp "$here/CMakeLists.txt.in" "$tmp/cmake_consumer/CMakeLists.txt"
cmake -S "$tmp/cmake_consumer" -B "$tmp/cmake_build" -DCMAKE_PREFIX_PATH="$root" \
  >"$tmp/cmake.log" 2>&1 || fail "find_package(tavrin): $(cat "$tmp/cmake.log")"
cmake --build "$tmp/cmake_build" >"$tmp/cmake.log" 2>&1 || fail "the CMake consumer does not build: $(cat "$tmp/cmake.log")"
[ "$("$tmp/cmake_build/consumer" "$port")" = "installed" ] || fail "the CMake consumer failed"
echo "install and consume: ok"
