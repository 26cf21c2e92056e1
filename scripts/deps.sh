#!/bin/sh
# Installs the Debian packages that building and testing libtavrin need,
# skipping those already present. Run as root on Debian 12.
set -eu
# The sanitizer runtimes serve the test command's ASan/UBSan and TSan builds,
# clang its thread-safety analysis step and libclang-rt the fuzz targets;
# doxygen builds the reference manual, which the test suite checks; python3
# runs the Python package's tests and the tool tests' JSON checks; ninja
# drives the test command's builds; bash-completion says where tavrinctl's
# completion is installed (its pkg-config file) and runs it. tavrind speaks
# D-Bus through sd-bus (libsystemd-dev) and reads presets with toml++
# (libtomlplusplus-dev); its tests run a private dbus-daemon, talk to it
# with python3-dbus and check the bus policy with xmllint (libxml2-utils).
packages="g++ cmake make ninja-build pkg-config libudev-dev libssl-dev libfmt-dev doxygen python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  umockdev libumockdev-dev libumockdev0 binutils
  libasan8 libubsan1 libtsan2 clang libclang-rt-14-dev
  bash-completion
  libsystemd-dev libtomlplusplus-dev dbus-daemon python3-dbus libxml2-utils"
# The Python package installs without network access from a virtual
# environment that builds it with Debian's setuptools and wheel.
packages="$packages python3-venv python3-setuptools python3-wheel"
# cpack -G DEB runs dpkg-shlibdeps (dpkg-dev) and file on what it packages;
# the manual-page test renders every page with man (man-db).
packages="$packages dpkg-dev file man-db"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi
