#!/usr/bin/env bash
# The batch converter's outputs judged by ImageMagick: a screenshot-like
# 24-bit picture (as BMP and PNG) and a 200-colour 8-bit picture (as plain and
# run-length compressed BMP) are converted into every format by test_extconv's
# ConvJudge case; each output must decode in ImageMagick to the input's pixels
# (BMP, PNG, TIFF, PCX; RLE, GIF for the 8-bit inputs), JPEG within its error;
# MAG is read back by our own reader. Also runs the folder-loop case on a loop
# made with a Unix symbolic link.
# Usage: conv_judged.sh path/to/test_extconv.exe
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
exe=$1
judges $IM $CMP || finish
new_work

mkdir -p "$work/in"
$IM -size 123x77 xc:'#d4d0c8' \
  \( -size 123x14 gradient:'#0a246a-#a6caf0' -rotate 90 -resize 123x14\! \) -geometry +0+0 -composite \
  -fill white -draw 'rectangle 4,18 118,72' -fill '#000080' -draw 'rectangle 8,22 40,30' \
  -fill '#c00000' -draw 'rectangle 60,55 100,68' -type TrueColor BMP3:"$work/in/shot.bmp" || exit 1
$IM "$work/in/shot.bmp" -colors 200 -type Palette -compress None BMP3:"$work/in/pal.bmp"
$IM "$work/in/shot.bmp" PNG24:"$work/in/shotp.png"
$IM "$work/in/pal.bmp" -compress RLE BMP3:"$work/in/palrle.bmp"

RV_CONV_DIR=$(winepath -w "$work") wine "$exe" --gtest_also_run_disabled_tests --gtest_filter='ConvFormTest.DISABLED_ConvJudge' >"$work/log.txt" 2>&1 \
  || { cat "$work/log.txt"; bad "ConvJudge run"; }

# format number: extension
exts=(bmp jpg png mag rle gif tif jp2 pcx)
for stem in shot pal shotp palrle; do
  src=$work/in/$stem.bmp; [ -f "$src" ] || src=$work/in/$stem.png
  want=$(pixels "$src")
  for n in 0 1 2 4 5 6 8; do
    out=$work/$n/$stem.${exts[$n]}
    [ -f "$out" ] || { bad "$stem to format $n: no file $out"; continue; }
    case $n in
      1) p=$(psnr "$src" "$out"); awk -v p="$p" 'BEGIN{exit !(p+0 >= 30)}' || bad "$stem.jpg PSNR $p below 30";;
      4|5) if [ $stem != shot ] && [ $stem != shotp ]; then [ "$(pixels "$out")" = "$want" ] || bad "$stem to format $n: pixels differ"
           else $IM "$out" null: 2>/dev/null || bad "$stem to format $n: unreadable"; fi;;
      *) [ "$(pixels "$out")" = "$want" ] || bad "$stem to format $n: pixels differ";;
    esac
  done
done

# MAG: no peer tool reads it, so our own reader (picconv) reads each output
# back: the 8-bit inputs to their pixels exactly, the true-colour ones (reduced
# to 256 colours on the way) at their size. At 256 colours MAG rows are whole
# words of 4 pixels: 123 columns come back as 124.
picconv=$(dirname "$exe")/picconv.exe
for stem in shot pal shotp palrle; do
  out=$work/3/$stem.mag
  [ -f "$out" ] || { bad "$stem to format 3: no file $out"; continue; }
  back=$work/3/$stem.back.bmp
  wine "$picconv" "$out" "$back" --format 0 >/dev/null 2>&1 && [ -s "$back" ] || { bad "$stem.mag: not read back"; continue; }
  case $stem in
    pal|palrle) [ "$(pixels "$back[123x77+0+0]")" = "$(pixels "$work/in/pal.bmp")" ] || bad "$stem.mag: pixels differ";;
  esac
  [ "$(size_of "$back")" = 124x77 ] || bad "$stem.mag: size $(size_of "$back")"
done

# A folder loop made from the Unix side.
loop=$(mktemp -d)
on_exit "rm -rf $(printf '%q' "$loop")"
mkdir -p "$loop/tree/sub"; cp "$work/in/pal.bmp" "$loop/tree/sub/p.bmp"; ln -s ../ "$loop/tree/sub/back"
RV_CONV_LOOP_DIR=$(winepath -w "$loop/tree") timeout 120 wine "$exe" --gtest_also_run_disabled_tests --gtest_filter='ConvFormTest.DISABLED_UnixLoop' >"$work/loop.txt" 2>&1 \
  || { cat "$work/loop.txt"; bad "folder loop"; }
grep -q '\[  PASSED  \] 1 test' "$work/loop.txt" || bad "folder loop: the case did not run"
finish "conv_judged: all outputs agree"
