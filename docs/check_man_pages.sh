#!/bin/sh
# Fails when a manual page does not render cleanly: `man --warnings` passes
# groff's complaints (an undefined macro, a bad escape, a text line taken
# for a request because it starts with a dot or a quote) to stderr, and any
# of them fails the page. A page that only includes another (".so manN/X")
# must name a page that exists.
#
# Usage: check_man_pages.sh DIR...
#   each DIR holds pages (NAME.N) or manN directories of them; ".so" lines
#   are read relative to DIR, as man reads them relative to its tree.
set -eu
if ! command -v man >/dev/null 2>&1; then
  echo "man is not installed (scripts/deps.sh installs man-db)"
  exit 77
fi
failed=0
for dir in "$@"; do
  found=0
  for page in "$dir"/*.[1-9] "$dir"/man[1-9]/*.[1-9]; do
    [ -f "$page" ] || continue
    found=$((found + 1))
    relative=${page#"$dir"/}
    first=$(head -n 1 "$page")
    case $first in
      ".so "*)
        target=${first#.so }
        if [ ! -f "$dir/$target" ]; then
          echo "$page: includes $target, which does not exist"
          failed=1
        fi
        continue
        ;;
    esac
    complaints=$(cd "$dir" && MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$relative" 2>&1 >/dev/null) \
      || complaints="man failed on it${complaints:+: $complaints}"
    if [ -n "$complaints" ]; then
      printf '%s:\n%s\n' "$page" "$complaints"
      failed=1
    fi
  done
  if [ "$found" -eq 0 ]; then
    echo "no manual pages in $dir"
    failed=1
  fi
done
exit "$failed"
