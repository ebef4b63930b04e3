#!/bin/sh
# Compares the built library's ABI (exported functions, their signatures and the public
# records they reach) with the committed dump for its architecture.
# usage: abi_check.sh LIBRARY ARCH          compare; fails on any difference
#        abi_check.sh LIBRARY ARCH --update  write the dump anew (commit it on purpose)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
lib=$1
dump=$top/tests/abi/libtambrel_common.$2.abi
if [ "${3:-}" = "--update" ]; then
  abidw --headers-dir "$top/include" --drop-private-types --no-corpus-path "$lib" >"$dump"
  echo "abi: wrote $dump"
  exit 0
fi
if abidiff --headers-dir2 "$top/include" --drop-private-types "$dump" "$lib" >/tmp/abidiff.$$ 2>&1; then
  rm -f /tmp/abidiff.$$
  echo "abi: $2 matches the committed dump"
else
  cat /tmp/abidiff.$$; rm -f /tmp/abidiff.$$
  echo "abi: $2 differs from tests/abi/libtambrel_common.$2.abi; if the change is meant, run make abi-dump and commit the dumps"
  exit 1
fi
