#!/bin/sh
# Fails when Doxygen's XML output of the reference manual holds an enum value
# or a record field without a description. Doxygen 1.9.4 warns about
# undocumented functions, records, typedefs and macros, but not about enum
# values or the members of an anonymous union; this check covers those.
#
# Usage: check_documented.sh XML_DIR
set -eu
xml_dir=$1
if [ ! -f "$xml_dir/index.xml" ]; then
  echo "no Doxygen XML output in $xml_dir"
  exit 1
fi
# A block is an <enumvalue> or a <memberdef kind="variable">; it is
# documented when its brief or detailed description holds any text.
undocumented=$(cat "$xml_dir"/*.xml | awk '
  /<enumvalue / { block = "enum value"; name = ""; text = 0; in_desc = 0; next }
  /<memberdef kind="variable"/ { block = "field"; name = ""; text = 0; in_desc = 0; next }
  block == "" { next }
  /<name>/ && name == "" {
    name = $0; sub(/.*<name>/, "", name); sub(/<\/name>.*/, "", name)
  }
  /<qualifiedname>/ {
    name = $0; sub(/.*<qualifiedname>/, "", name); sub(/<\/qualifiedname>.*/, "", name)
  }
  /<briefdescription>/ { in_desc = 1 }
  in_desc {
    line = $0; gsub(/<[^>]*>/, "", line); gsub(/[ \t\r]/, "", line)
    if (line != "") text = 1
  }
  /<\/detaileddescription>/ { in_desc = 0 }
  /<\/enumvalue>/ || /<\/memberdef>/ {
    if (!text) print block " " name
    block = ""
  }
' | sort -u)
if [ -n "$undocumented" ]; then
  echo "undocumented in include/tavrin.h:"
  echo "$undocumented"
  exit 1
fi
