#!/usr/bin/env bash
# picconv --plugins: a picture in the test plug-in's private format ("RVAB":
# header and raw BGR rows, made here from ImageMagick's raw output) converts to
# PNG and BMP through the plug-in, also behind a 128-byte MacBinary header and
# with every faulty double in the same folder; ImageMagick and netpbm judge the
# pixels against the source. Without the folder, or with only a lying plug-in,
# the conversion fails.
# Usage: picconv_plugins.sh [path/to/picconv.exe]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
doubles=$(dirname "$picconv")/doubles/spi
require $IM pngtopam bmptopnm ppmtoppm
new_work --cd

# A 37 x 23 picture with gradients and flat areas.
$IM -size 37x23 gradient:'#102030-#f0c080' -fill '#00ff00' -draw 'rectangle 5,5 12,9' PNG24:src.png || exit 1
want=$(pixels src.png)
rvab() {  # rvab OUT [PREFIX_BYTES]: the source in the private format
  { head -c "${2:-0}" /dev/zero
    printf 'RVAB\x25\x00\x17\x00\x00\x00\x00\x00'
    $IM src.png -depth 8 bgr:-; } > "$1"
}
rvab pic.abc
rvab mac.abc 128

mkdir good all liar
cp "$doubles/spi_good.spi" good/
cp "$doubles"/*.spi all/
cp "$doubles/spi_lie_short.spi" liar/
win() { winepath -w "$1"; }

for folder in good all; do
  for in in pic.abc mac.abc; do
    what="$folder/$in"
    rm -f out.png out.bmp
    wine "$picconv" "$in" out.png --format 2 --plugins "$(win "$work/$folder")" 2>err.txt || { bad "$what: $(cat err.txt)"; continue; }
    [ "$(pixels out.png)" = "$want" ] || bad "$what: ImageMagick sees other pixels in the PNG"
    [ "$(pngtopam out.png | pnm_pixels)" = "$want" ] || bad "$what: netpbm sees other pixels in the PNG"
    wine "$picconv" "$in" out.bmp --plugins "$(win "$work/$folder")" 2>err.txt || { bad "$what (BMP): $(cat err.txt)"; continue; }
    [ "$(bmptopnm out.bmp 2>/dev/null | pnm_pixels)" = "$want" ] || bad "$what: netpbm sees other pixels in the BMP"
  done
done

# The image-loader DLL of the folder is bound too: a picture saved as JPEG 2000
# (the settings' default method 3) hands the DLL "mode=int rate=..." and the
# 24-bit rows, and the file opens again through the DLL.
mkdir dlls
cp "$doubles/../imageloader/il_good.dll" dlls/
wine "$picconv" src.png out.jp2 --format 7 --plugins "$(win "$work/dlls")" 2>err.txt || bad "JPEG 2000 save: $(cat err.txt)"
[ "$(head -c 4 out.jp2 2>/dev/null)" = RVJ2 ] || bad "the DLL did not write the JPEG 2000 file"
grep -aq 'mode=int rate=0\.' out.jp2 || bad "the DLL was not given the rate options"
wine "$picconv" out.jp2 back.png --format 2 --plugins "$(win "$work/dlls")" 2>err.txt || bad "JPEG 2000 load: $(cat err.txt)"
[ "$(pixels back.png)" = "$want" ] || bad "the JPEG 2000 file reads back with other pixels"
wine "$picconv" src.png none.jp2 --format 7 2>/dev/null && bad "saved JPEG 2000 without a DLL"

# No plug-ins, or only one that lies: the file does not open.
wine "$picconv" pic.abc none.png --format 2 2>/dev/null && bad "converted without plug-ins"
wine "$picconv" pic.abc none.png --format 2 --plugins "$(win "$work/liar")" 2>/dev/null && bad "converted through a lying plug-in"
[ -e none.png ] || [ -e none.jp2 ] && bad "a file was written for a picture that did not open"

finish "picconv_plugins: ok"
