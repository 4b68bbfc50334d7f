#!/usr/bin/env bash
# Builds libdeflate (static) for i686 mingw into build/deps/deflate, from
# Debian's source package. Skipped when it is already there or a mingw build
# is installed. The native tree uses the host's libdeflate-dev.
set -euo pipefail
. "$(dirname "$0")/build-deps-lib.sh"
prefix="$deps/deflate"
[ -f "$prefix/lib/libdeflate.a" ] && [ -f "$prefix/include/libdeflate.h" ] && exit 0
rv_dep_installed deflate libdeflate.a libdeflate.h && exit 0
src=$(rv_dep_source libdeflate)
work="$deps/deflate-build"
rm -rf "$work"
cp -r "$src" "$work"
# The library alone, optimised, with SSE2 as the whole program is.
make -C "$work" -j3 CC=i686-w64-mingw32-gcc-posix AR=i686-w64-mingw32-ar \
  CFLAGS="-O2 -msse2 -mfpmath=sse" libdeflatestatic.lib >/dev/null
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
cp "$work/libdeflate.h" "$prefix/include/"
echo "build-deflate: installed into $prefix"
