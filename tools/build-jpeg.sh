#!/usr/bin/env bash
# Builds libjpeg-turbo (static, with its SIMD code) for i686 mingw into build/deps/jpeg,
# from Debian's source package. Skipped when a mingw build is already installed.
set -euo pipefail
. "$(dirname "$0")/build-deps-lib.sh"
prefix="$deps/jpeg"
[ -f "$prefix/lib/libturbojpeg.a" ] && [ -f "$prefix/lib/libjpeg.a" ] && exit 0
rv_dep_installed jpeg libjpeg.a jpeglib.h && exit 0
src=$(rv_dep_source libjpeg-turbo)
cmake -S "$src" -B "$deps/jpeg-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
  -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF >/dev/null
cmake --build "$deps/jpeg-build" --target install >/dev/null
echo "build-jpeg: installed into $prefix"
