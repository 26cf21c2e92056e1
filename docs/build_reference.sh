#!/bin/sh
# Builds the reference manual and fails on any gap in it: Doxygen fails on
# its own warnings (an undocumented function, record, typedef or macro, a
# parameter or return value left undescribed), then check_documented.sh on
# an undocumented enum value or record field and check_grouped.sh on a
# declaration that belongs to no family.
#
# Usage: build_reference.sh DOXYGEN OUTPUT_DIR (which holds the Doxyfile)
set -eu
doxygen=$1
out=$2
here=$(dirname "$0")
cd "$out"
"$doxygen" Doxyfile
sh "$here/check_documented.sh" "$out/xml"
sh "$here/check_grouped.sh" "$out/xml"
