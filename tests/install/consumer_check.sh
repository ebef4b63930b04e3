#!/bin/sh
# Installs a build into a fresh prefix and builds the example against it twice, out of
# the tree: through pkg-config and through find_package. Both programs must run.
# usage: consumer_check.sh BUILD_DIR [TOOLCHAIN_FILE]   (a toolchain file means aarch64)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
toolchain=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name 'libtambrel_common.so' -printf '%h\n' | head -n 1)

# Only the library, the public headers, the pkg-config file and the CMake package.
extra=$(cd "$prefix" && find . -type f | grep -v -e '^./include/[a-z_]*\.h$' \
  -e '/libtambrel_common\.so$' -e '/pkgconfig/tambrel_common\.pc$' \
  -e '/cmake/tambrel_common/tambrel_common[A-Za-z_-]*\.cmake$' || true)
if [ -n "$extra" ]; then
  echo "consumer check: unexpected installed files:"; echo "$extra"; exit 1
fi
for h in "$top"/include/*.h; do
  [ -f "$prefix/include/$(basename "$h")" ] || { echo "consumer check: $(basename "$h") not installed"; exit 1; }
done

if [ -n "$toolchain" ]; then
  cc=aarch64-linux-gnu-gcc
  pcdirs=/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig
  run() { qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH="$libdir:/usr/lib/aarch64-linux-gnu" "$@"; }
  tc="-DCMAKE_TOOLCHAIN_FILE=$toolchain"
else
  cc=cc
  pcdirs=$(pkg-config --variable pc_path pkg-config)
  run() { LD_LIBRARY_PATH="$libdir" "$@"; }
  tc=""
fi

# pkg-config, with only the installed prefix and the system's own directories.
flags=$(PKG_CONFIG_LIBDIR="$libdir/pkgconfig:$pcdirs" pkg-config --cflags --libs tambrel_common)
# shellcheck disable=SC2086
$cc -std=gnu99 -O2 -Wall -Werror -o "$work/example_pc" "$top"/examples/*.c $flags -lm
run "$work/example_pc" >"$work/pc.out"

# find_package
cmake -S "$top/tests/install/consumer" -B "$work/cmake" -G Ninja $tc \
  -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLE_DIR="$top/examples" >/dev/null
cmake --build "$work/cmake" >/dev/null
run "$work/cmake/consumer" >"$work/cmake.out"

cmp -s "$work/pc.out" "$work/cmake.out" || { echo "consumer check: the two builds print different output"; exit 1; }
echo "consumer check: installed $(cd "$prefix" && find . -type f | wc -l) files; pkg-config and find_package builds ran"
