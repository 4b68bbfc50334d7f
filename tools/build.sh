#!/usr/bin/env bash
# Configures and builds both trees: build/win (mingw i686: the program, its
# tests and drivers) and build/native (the portable core under ASan/UBSan and
# the fuzz targets). RV_BUILD_ROOT moves both trees elsewhere.
# Usage: tools/build.sh [win|native|all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${RV_BUILD_ROOT:-$root/build}
which=${1:-all}
jobs=$(nproc)

if [ "$which" = all ] || [ "$which" = native ]; then
  if [ ! -f "$out/native/build.ninja" ]; then
    cmake -S "$root" -B "$out/native" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$out/native" -j "$jobs"
fi
if [ "$which" = all ] || [ "$which" = win ]; then
  if [ ! -f "$out/win/build.ninja" ]; then
    cmake -S "$root" -B "$out/win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
  fi
  cmake --build "$out/win" -j "$jobs"
fi
