#!/usr/bin/env bash
# picconv round trip: BMP files that ImageMagick and netpbm make in every form
# the program reads (1, 4, 8, 24 and 32 bits, RLE8, OS/2 headers, odd widths)
# go through picconv; ImageMagick must decode input and output to the same
# pixels. Files the program refuses end with the reader's message and a
# non-zero exit code.
# Usage: picconv_roundtrip.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
require $IM $ID pngtopnm ppmtobmp pnmquant
new_work --cd

# A picture with a gradient and a flat rectangle, 37 pixels wide (padded rows).
$IM -size 37x23 gradient:'#ff8000-#0040c0' -fill '#20e040' -draw 'rectangle 5,3 20,12' src.png || exit 1
pngtopnm src.png >src.ppm 2>/dev/null || exit 1

$IM src.png -type TrueColor BMP3:im24.bmp
$IM src.png -colors 200 -type Palette -compress None BMP3:im8.bmp
# An even width: ImageMagick 6 writes invalid RLE8 rows at odd widths.
$IM src.png -crop 36x23+0+0 +repage -colors 200 -type Palette BMP3:im8rle.bmp
$IM src.png -colors 12 -type Palette BMP3:im4.bmp
$IM src.png -monochrome BMP3:im1.bmp
$IM src.png -alpha set -define bmp3:alpha=true BMP3:im32.bmp
ppmtobmp -bpp 24 src.ppm >nb24.bmp 2>/dev/null
ppmtobmp -os2 src.ppm >nbos2.bmp 2>/dev/null
ppmtobmp -os2 -bpp 24 src.ppm >nbos2_24.bmp 2>/dev/null
pnmquant 16 src.ppm 2>/dev/null | ppmtobmp -windows >nb4.bmp 2>/dev/null
pnmquant 200 src.ppm 2>/dev/null | ppmtobmp -windows >nb8.bmp 2>/dev/null
pnmquant 2 src.ppm 2>/dev/null | ppmtobmp -os2 >nbos2_1.bmp 2>/dev/null
# A 124-byte header: the DIB reader refuses it, the picture registry's BMP class reads it.
$IM src.png BMP:v5.bmp

while read -r name bits hdr; do
  [ -s "$name" ] || { bad "$name was not made"; continue; }
  [ "$(bmp_bits "$name")" = "$bits" ] && [ "$(bmp_header_size "$name")" = "$hdr" ] ||
    { bad "$name: expected $bits bits and a $hdr-byte header, got $(bmp_bits "$name")/$(bmp_header_size "$name")"; continue; }
  out="out_$name"
  if ! wine "$picconv" "$name" "$out" 2>err.txt; then
    bad "$name: picconv failed: $(cat err.txt)"; continue
  fi
  $IM identify "$out" >/dev/null 2>&1 || identify-im6.q16 "$out" >/dev/null 2>&1 || { bad "$out: ImageMagick cannot read it"; continue; }
  [ "$(bmp_header_size "$out")" = 40 ] || bad "$out: header size $(bmp_header_size "$out")"
  [ "$(pixels "$name")" = "$(pixels "$out")" ] || bad "$name: pixels differ after picconv"
  echo "ok: $name ($bits bits, $hdr-byte header)"
done <<'LIST'
im24.bmp 24 40
im8.bmp 8 40
im8rle.bmp 8 40
im4.bmp 4 40
im1.bmp 1 40
im32.bmp 32 40
nb24.bmp 24 40
nbos2.bmp 8 12
nbos2_24.bmp 24 12
nb4.bmp 4 40
nb8.bmp 8 40
nbos2_1.bmp 1 12
v5.bmp 24 124
LIST

# The open path expands RLE (the image store never holds compressed pixels):
# an RLE8 file comes back as plain 8 bits.
[ "$(bmp_compression out_im8rle.bmp)" = 0 ] || bad "RLE8 input was not expanded"

# Refusals: the reader's message on stderr, a non-zero exit code, no output file.
refuse() {
  local file=$1 message=$2
  rm -f refused.bmp
  if wine "$picconv" "$file" refused.bmp 2>err.txt; then
    bad "$file: accepted"
  elif ! grep -qF "$message" err.txt; then
    bad "$file: message '$(cat err.txt)', expected '$message'"
  elif [ -e refused.bmp ]; then
    bad "$file: an output file was left"
  else
    echo "ok: $file refused"
  fi
}
cp src.png notbmp.bmp
refuse notbmp.bmp "TDwInternalDIB.LoadFromFile: File type is invalid"
head -c 100 im24.bmp >short.bmp
refuse short.bmp "Stream read error"

# A bad command line exits with 2.
wine "$picconv" only-one-argument 2>/dev/null
[ $? = 2 ] || bad "usage error did not exit with 2"
wine "$picconv" im24.bmp x.bmp --color 9 2>/dev/null
[ $? = 2 ] || bad "--color 9 did not exit with 2"

finish
