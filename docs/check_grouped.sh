#!/bin/sh
# Fails when a declaration of include/tavrin.h belongs to no family. The
# header puts each section between "\addtogroup tavrin_FAMILY @{" and "@}",
# so that the manual and the section 3 pages list every function, record,
# typedef, enum and macro under its family; a declaration added outside
# those blocks would only show up on the header's own page.
#
# Usage: check_grouped.sh XML_DIR
set -eu
xml_dir=$1
header_xml=$xml_dir/tavrin_8h.xml
if [ ! -f "$header_xml" ]; then
  echo "no Doxygen XML of tavrin.h in $xml_dir"
  exit 1
fi
set -- "$xml_dir"/group__*.xml
if [ ! -f "$1" ]; then
  echo "no families in the reference manual ($xml_dir has no group XML)"
  exit 1
fi
# The group files come first: they fill `grouped`; the header's file then
# names each of its declarations (an anonymous enum by its first value).
ungrouped=$(awk '
  FNR == 1 { in_header = (FILENAME ~ /tavrin_8h\.xml$/) }
  /<memberdef / {
    id = $0; sub(/.* id="/, "", id); sub(/".*/, "", id)
    kind = $0; sub(/.* kind="/, "", kind); sub(/".*/, "", kind)
    if (in_header) { pending = id; kinds[id] = kind } else grouped[id] = 1
    next
  }
  /<innerclass / {
    id = $0; sub(/.* refid="/, "", id); sub(/".*/, "", id)
    name = $0; sub(/.*">/, "", name); sub(/<\/innerclass>.*/, "", name)
    if (in_header) { names[id] = name; kinds[id] = "record" } else grouped[id] = 1
    next
  }
  in_header && pending != "" && /<name>/ {
    name = $0; sub(/.*<name>/, "", name); sub(/<\/name>.*/, "", name)
    if (names[pending] == "" || names[pending] ~ /^@/) names[pending] = name
    if (name !~ /^@/) pending = ""
  }
  END { for (id in names) if (!(id in grouped)) print kinds[id] " " names[id] }
' "$@" "$header_xml" | sort -u)
if [ -n "$ungrouped" ]; then
  printf '%s\n' "in include/tavrin.h but in no family (put it inside an \\addtogroup block):" \
    "$ungrouped"
  exit 1
fi
