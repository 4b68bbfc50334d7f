#!/usr/bin/env bash
# Save formats through the hub, judged by other decoders: picconv --format N
# (0 BMP, 4 RLE, 1 JPEG, 2 PNG) writes a screenshot-like picture and 1-, 4- and
# 8-bit pictures; two peer decoders read each file (ImageMagick and netpbm's
# bmptopnm for BMP/RLE, djpeg and ImageMagick for JPEG, pngtopam and
# ImageMagick for PNG) and must agree with each other and, for the lossless
# formats, with the input; a JPEG at quality 90 must reach at least the PSNR
# of cjpeg -quality 90 with the same sampling. picconv then reads each file
# back to the pixels the peers give.
# Usage: picconv_formats.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
require $IM $ID $CMP ppmtoppm bmptopnm pngtopam djpeg cjpeg
new_work --cd

# A screenshot-like picture (odd width: padded rows), and 1-, 4- and 8-bit ones.
make_screenshot_set || exit 1
for f in bw1:1 c4:4 c8:8; do
  [ "$(bmp_bits "${f%%:*}.bmp")" = "${f##*:}" ] || bad "${f%%:*}.bmp is not ${f##*:} bits"
done

readback() {  # picconv reads File back; its pixels must be Expected (a hash)
  local file=$1 expected=$2 what=$3
  if ! wine "$picconv" "$file" "back_$file.bmp" 2>err.txt; then
    bad "$what: picconv cannot read $file back: $(cat err.txt)"; return
  fi
  [ "$(pixels "back_$file.bmp")" = "$expected" ] || bad "$what: picconv reads $file back differently"
}

for src in shot bw1 c4 c8; do
  in=$src.bmp
  want=$(pixels "$in")

  # BMP and RLE: exact pixels for both peers.
  for n in 0 4; do
    ext=bmp; [ $n = 4 ] && ext=rle
    out=${src}_$n.$ext
    wine "$picconv" "$in" "${src}_$n.tmp" --format $n 2>err.txt || { bad "$in format $n: $(cat err.txt)"; continue; }
    [ -s "$out" ] || { bad "$in format $n: no $out"; continue; }
    im=$(pixels "BMP:$out")
    nb=$(bmptopnm "$out" 2>/dev/null | pnm_pixels)
    [ "$im" = "$nb" ] || bad "$out: ImageMagick and bmptopnm disagree"
    if [ $n = 4 ]; then
      c=$(bmp_compression "$out"); b=$(bmp_bits "$out")
      # 1- and 4-bit pictures become RLE4, 8-bit ones RLE8; a 24-bit picture is
      # reduced to 8 bits first (and may stay uncompressed when RLE is larger).
      case $src in
        bw1|c4) [ "$c/$b" = 2/4 ] || bad "$out: compression $c at $b bits, expected RLE4" ;;
        c8) [ "$c/$b" = 1/8 ] || bad "$out: compression $c at $b bits, expected RLE8" ;;
        shot) [ "$b" = 8 ] || bad "$out: $b bits, expected 8" ;;
      esac
    fi
    # Lossless unless a 24-bit picture had to lose colours for RLE.
    if [ $n = 0 ] || [ $src != shot ]; then
      [ "$im" = "$want" ] || bad "$out: pixels differ from $in"
    fi
    readback "$out" "$im" "$out"
    echo "ok: $out"
  done

  # PNG: exact pixels for both peers.
  out=${src}_2.png
  if wine "$picconv" "$in" "${src}_2.tmp" --format 2 2>err.txt && [ -s "$out" ]; then
    im=$(pixels "$out")
    pp=$(pngtopam "$out" 2>/dev/null | pnm_pixels)
    [ "$im" = "$pp" ] || bad "$out: ImageMagick and pngtopam disagree"
    [ "$im" = "$want" ] || bad "$out: pixels differ from $in"
    readback "$out" "$im" "$out"
    echo "ok: $out"
  else
    bad "$in format 2: $(cat err.txt)"
  fi

  # JPEG at quality 90: djpeg and ImageMagick agree; the PSNR reaches cjpeg's
  # on the same input with the same sampling and colour space.
  out=${src}_1.jpg
  if wine "$picconv" "$in" "${src}_1.tmp" --format 1 --quality 90 2>err.txt && [ -s "$out" ]; then
    djpeg -ppm "$out" >dj.ppm 2>/dev/null || bad "$out: djpeg refuses it"
    [ "$(pixels dj.ppm)" = "$(pixels "$out")" ] || bad "$out: djpeg and ImageMagick disagree"
    $IM "$in" -depth 8 ppm:ref.ppm
    sampling=$($ID -format '%[jpeg:sampling-factor]' "$out")
    grey=
    [ "$($ID -format '%[jpeg:colorspace]' "$out")" = 1 ] && grey=-grayscale
    ours=$(psnr ref.ppm "$out")
    cjpeg -quality 90 -sample "$sampling" $grey ref.ppm >cj.jpg 2>/dev/null
    [ -s cj.jpg ] || cjpeg -quality 90 $grey ref.ppm >cj.jpg
    theirs=$(psnr ref.ppm cj.jpg)
    awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a == "inf" || (b != "inf" && a + 0.005 >= b + 0)) }' ||
      bad "$out: PSNR $ours below cjpeg's $theirs (sampling $sampling)"
    readback "$out" "$(pixels dj.ppm)" "$out"
    echo "ok: $out (PSNR $ours, cjpeg $theirs, sampling $sampling)"
  else
    bad "$in format 1: $(cat err.txt)"
  fi
done

finish
