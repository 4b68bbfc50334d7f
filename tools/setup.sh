#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test Ravelin: packages, the Japanese
# locale, the source entry for libjpeg-turbo and libdeflate and their i686 builds. Idempotent; run as root.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
stamp="$here/build/.setup-done-v2"
[ -f "$stamp" ] && [ "${1:-}" != "--force" ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "setup.sh: must run as root (apt-get, locale, deb-src entry)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

# A deb-src entry derived from the machine's own apt sources, so that
# 'apt-get source' finds libjpeg-turbo without naming any host here.
add_deb_src() {
  local out=/etc/apt/sources.list.d/ravelin-src.sources
  [ -f "$out" ] && return 0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$out"
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/ravelin-src.list
  else
    echo "setup.sh: no apt sources file to derive a deb-src entry from" >&2
    return 1
  fi
}

dpkg --add-architecture i386
add_deb_src
apt-get update -q

pkgs=(
  # native tree
  cmake ninja-build g++ clang libclang-rt-14-dev llvm-14 googletest zlib1g-dev libdeflate-dev pkg-config
  # the layout of the sources (tools/check-layout.sh): the version .clang-format is written for
  clang-format-14
  # cross tree
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev nasm dpkg-dev
  # running and driving the program
  wine wine32:i386 xvfb xdotool x11-utils libx11-dev locales fonts-ipafont-gothic python3
  # peer decoders and validators used as judges by the tests
  imagemagick netpbm pngcheck libtiff-tools giflib-tools gifsicle
  # giflib for the GIF benchmark
  libgif-dev
  # pictures for the tool bars and menus
  tango-icon-theme
  # printing tests (a CUPS queue printing to PDF) and the JPEG judges
  cups cups-bsd printer-driver-cups-pdf libcups2:i386 poppler-utils libjpeg-turbo-progs
  # Google Benchmark for the native benchmarks in bench/
  libbenchmark-dev
  # screen grabbers that the capture benchmark runs beside the program
  scrot maim
)
apt-get install -y -q --no-install-recommends "${pkgs[@]}"

# Japanese locale, so that Wine reports the ANSI code page 932. It is listed in
# /etc/locale.gen as well, or the next upgrade of the locales package, which
# rebuilds the locale archive from that list, would remove it again.
if [ -f /etc/locale.gen ] && ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
  echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
fi
if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$'; then
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

"$here/tools/build-jpeg.sh"
"$here/tools/build-deflate.sh"

mkdir -p "$here/build"
touch "$stamp"
