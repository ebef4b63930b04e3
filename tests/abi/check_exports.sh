#!/bin/sh
# Compares the dynamic symbols that the library defines with the list of names it
# may export: no name outside the list, and every name of each built family.
set -eu
nm=$1 lib=$2 names=$3 families=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$nm" -D --defined-only "$lib" | awk 'NF >= 3 && $2 ~ /^[TtWwDdBbRrVviu]$/ {print $3}' \
  | sed 's/@.*//' | sort -u > "$tmp/exported"
grep -v '^#' "$names" | awk 'NF == 2 {print $2}' | sort -u > "$tmp/allowed"
grep -v '^#' "$families" | awk 'NF {print $1}' > "$tmp/families"
grep -v '^#' "$names" | awk 'NR == FNR {f[$1] = 1; next} NF == 2 && ($1 in f) {print $2}' \
  "$tmp/families" - | sort -u > "$tmp/required"

status=0
extra=$(comm -23 "$tmp/exported" "$tmp/allowed")
missing=$(comm -13 "$tmp/exported" "$tmp/required")
if [ -n "$extra" ]; then echo "exported but not in the list:"; echo "$extra"; status=1; fi
if [ -n "$missing" ]; then echo "missing from a built family:"; echo "$missing"; status=1; fi
echo "$(wc -l < "$tmp/exported") names exported, $(wc -l < "$tmp/required") required"
exit $status
