#!/usr/bin/env bash
# Builds libjpeg-turbo (static, with its SIMD code) for i686 mingw into build/deps/jpeg,
# from Debian's source package. Skipped when a mingw build is already installed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps="$here/build/deps"
prefix="$deps/jpeg"
[ -f "$prefix/lib/libturbojpeg.a" ] && [ -f "$prefix/lib/libjpeg.a" ] && exit 0
if [ -f /usr/i686-w64-mingw32/lib/libjpeg.a ] && [ -f /usr/i686-w64-mingw32/include/jpeglib.h ]; then
  echo "build-jpeg: using the installed mingw libjpeg"
  exit 0
fi
mkdir -p "$deps/src"
cd "$deps/src"
if ! ls -d libjpeg-turbo-*/ >/dev/null 2>&1; then
  apt-get source -q libjpeg-turbo
fi
src=$(ls -d "$deps"/src/libjpeg-turbo-*/ | head -n 1)
cmake -S "$src" -B "$deps/jpeg-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
  -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF >/dev/null
cmake --build "$deps/jpeg-build" --target install >/dev/null
echo "build-jpeg: installed into $prefix"
