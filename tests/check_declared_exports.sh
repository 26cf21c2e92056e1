#!/bin/sh
# Fails when a function declared TAVRIN_API in the public header is not
# exported by the shared library, or when the library exports a tavrin_*
# function that the header does not declare.
#
# A declaration is read as: the line that holds TAVRIN_API, up to the first
# '(', whose last word is the function's name. So every declaration must
# name its function on the TAVRIN_API line; one that does not shows up here
# as an undeclared export.
set -eu
lib=$1
header=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

grep -v '^[[:space:]]*#' "$header" | grep 'TAVRIN_API' | sed 's/(.*//' |
  sed -n 's/.*[^a-z0-9_]\(tavrin_[a-z0-9_]*\)[[:space:]]*$/\1/p' | sort -u >"$tmp/declared"
nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}' | grep '^tavrin_' |
  sed 's/@.*//' | sort -u >"$tmp/exported"

if [ ! -s "$tmp/declared" ]; then
  echo "no TAVRIN_API declaration found in $header"
  exit 1
fi
missing=$(comm -23 "$tmp/declared" "$tmp/exported")
undeclared=$(comm -13 "$tmp/declared" "$tmp/exported")
status=0
if [ -n "$missing" ]; then
  echo "declared in the header but not exported:"
  echo "$missing"
  status=1
fi
if [ -n "$undeclared" ]; then
  echo "exported but not declared in the header:"
  echo "$undeclared"
  status=1
fi
[ "$status" -eq 0 ] && echo "$(wc -l <"$tmp/declared") declared functions, all exported"
exit "$status"
