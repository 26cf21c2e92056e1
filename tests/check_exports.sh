#!/bin/sh
# Fails when the shared library exports anything but tavrin_* functions, or
# when its SONAME does not carry the ABI version.
set -eu
lib=$1
abi=$2
others=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^tavrin_' || true)
if [ -n "$others" ]; then
  echo "symbols exported besides tavrin_*:"
  echo "$others"
  exit 1
fi
count=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -c '^tavrin_' || true)
if [ "$count" -eq 0 ]; then
  echo "no tavrin_* symbol exported"
  exit 1
fi
soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
if [ "$soname" != "libtavrin.so.$abi" ]; then
  echo "SONAME is '$soname', expected libtavrin.so.$abi"
  exit 1
fi
echo "$count tavrin_* symbols exported, SONAME $soname"
