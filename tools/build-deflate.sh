#!/usr/bin/env bash
# Builds libdeflate (static) for i686 mingw into build/deps/deflate, from
# Debian's source package. Skipped when it is already there or a mingw build
# is installed. The native tree uses the host's libdeflate-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps="$here/build/deps"
prefix="$deps/deflate"
[ -f "$prefix/lib/libdeflate.a" ] && [ -f "$prefix/include/libdeflate.h" ] && exit 0
if [ -f /usr/i686-w64-mingw32/lib/libdeflate.a ] && [ -f /usr/i686-w64-mingw32/include/libdeflate.h ]; then
  echo "build-deflate: using the installed mingw libdeflate"
  exit 0
fi
mkdir -p "$deps/src"
cd "$deps/src"
if ! ls -d libdeflate-*/ >/dev/null 2>&1; then
  apt-get source -q libdeflate
fi
src=$(ls -d "$deps"/src/libdeflate-*/ | head -n 1)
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
