#!/usr/bin/env bash
# MAG, TIFF and PCX through the hub, judged by other programs: picconv
# --format 3/6/8 writes a screenshot-like picture, a grab of the test display
# and 1-, 4- and 8-bit pictures. PCX files must decode to the source pixels in
# ImageMagick and netpbm's pcxtoppm (1- and 4-bit pictures as 8-bit palette
# files, 24-bit as 24-bit); TIFF files must pass tiffinfo and decode to the
# source pixels in ImageMagick; MAG files (no tool here reads MAG) must read
# back through picconv to the 4- or 8-bit picture the hub made, widened to
# whole pixel words, and PCX files too.
# Usage: picconv_mag_tiff_pcx.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
require $IM $ID pcxtoppm ppmtoppm tiffinfo
new_work --cd

# A screenshot-like picture (odd width) and 1-, 4- and 8-bit ones, and the
# test display as it is.
make_screenshot_set || exit 1
sources="shot bw1 c4 c8"
if [ -n "${DISPLAY:-}" ] && import-im6.q16 -window root -crop 301x203+0+0 +repage -type TrueColor BMP3:desk.bmp 2>/dev/null; then
  sources="$sources desk"
fi

for src in $sources; do
  in=$src.bmp
  want=$(pixels "$in")
  bits=$($ID -format '%[bmp:bit-count]' "$in" 2>/dev/null)
  [ -n "$bits" ] || bits=$(bmp_bits "$in")

  # PCX: exact pixels in both peers; 8-bit palette below 24 bits.
  out=${src}_8.pcx
  if wine "$picconv" "$in" "${src}_8.tmp" --format 8 2>err.txt && [ -s "$out" ]; then
    planes=$(od -An -tu1 -j65 -N1 "$out" | tr -d ' ')
    if [ "$bits" = 24 ]; then [ "$planes" = 3 ] || bad "$out: $planes planes, expected 3"
    else [ "$planes" = 1 ] || bad "$out: $planes planes, expected 1 (8-bit palette)"; fi
    [ "$(pixels "PCX:$out")" = "$want" ] || bad "$out: ImageMagick decodes other pixels than $in"
    [ "$(pcxtoppm "$out" 2>/dev/null | pnm_pixels)" = "$want" ] || bad "$out: pcxtoppm decodes other pixels than $in"
    if wine "$picconv" "$out" "back_$out.bmp" 2>err.txt; then
      [ "$(pixels "back_$out.bmp")" = "$want" ] || bad "$out: picconv reads it back differently"
    else
      bad "$out: picconv cannot read it back: $(cat err.txt)"
    fi
    echo "ok: $out"
  else
    bad "$in format 8: $(cat err.txt)"
  fi

  # TIFF: tiffinfo without errors, exact pixels in ImageMagick.
  out=${src}_6.tif
  if wine "$picconv" "$in" "${src}_6.tmp" --format 6 2>err.txt && [ -s "$out" ]; then
    tiffinfo "$out" >info.txt 2>&1 || bad "$out: tiffinfo fails: $(cat info.txt)"
    grep -qiE 'error|warning' info.txt && bad "$out: tiffinfo: $(cat info.txt)"
    [ "$(pixels "TIFF:$out" 2>/dev/null)" = "$want" ] || bad "$out: ImageMagick decodes other pixels than $in"
    echo "ok: $out"
  else
    bad "$in format 6: $(cat err.txt)"
  fi

  # MAG: read back by picconv to the picture the hub made (16 colours from 1
  # and 4 bits, 256 colours from 8 and 24 bits, reduced as a capture is).
  out=${src}_3.mag
  if wine "$picconv" "$in" "${src}_3.tmp" --format 3 2>err.txt && [ -s "$out" ]; then
    [ "$(head -c 8 "$out")" = "MAKI02  " ] || bad "$out: no MAG signature"
    if [ "$bits" = 24 ]; then
      wine "$picconv" "$in" hub_$src.bmp --color 3 2>/dev/null || bad "$in: picconv --color 3 fails"
      expect=$(pixels hub_$src.bmp)
    else
      expect=$want
    fi
    # MAG rows are whole pixel words (8 pixels at 16 colours, 4 at 256): the
    # picture reads back that wide, the hub's picture in its left columns.
    w=$(identify-im6.q16 -format %w "$in"); h=$(identify-im6.q16 -format %h "$in")
    if [ "$bits" = 24 ] || [ "$bits" = 8 ]; then word=4; else word=8; fi
    aligned=$(( (w + word - 1) / word * word ))
    if wine "$picconv" "$out" "back_$out.bmp" 2>err.txt; then
      [ "$(pixels "back_$out.bmp[${w}x${h}+0+0]")" = "$expect" ] ||
        bad "$out: picconv reads it back differently from the hub's picture"
      [ "$($ID -format %w "back_$out.bmp")" = "$aligned" ] ||
        bad "$out: $($ID -format %w "back_$out.bmp") wide, expected $aligned (from $w)"
    else
      bad "$out: picconv cannot read it back: $(cat err.txt)"
    fi
    echo "ok: $out"
  else
    bad "$in format 3: $(cat err.txt)"
  fi
done

finish
