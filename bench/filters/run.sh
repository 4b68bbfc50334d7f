#!/usr/bin/env bash
# The filters beside ImageMagick on a full-HD screenshot-like picture and a
# full-HD photo-like one. Ours: bench_filters under Wine (the filter alone,
# best of 7). ImageMagick: best of 7 of "convert IN OPS null:" minus best of 7
# of the plain "convert IN null:" (its read; nothing is written, so an
# operation that makes the picture smaller is not credited with the cheaper
# write of a smaller file), with one thread and with its default threads.
# Prints one table row per case with the ratios.
# Usage: bench/filters/run.sh [path/to/bench_filters.exe]  (inside tools/wine-env.sh's environment)
set -euo pipefail
exe=${1:-${RV_BUILD_WIN:-build/win}/bin/bench_filters.exe}
IM=convert-im6.q16
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A screenshot: title bar, menu, text lines, panels, a list and a picture area.
$IM -size 1920x1080 xc:'#f0f0f0' \
  -fill '#2b5797' -draw 'rectangle 0,0 1919,30' -fill '#d4d0c8' -draw 'rectangle 0,31 1919,55' \
  -fill white -draw 'rectangle 300,80 1880,1040' -fill '#808080' -draw 'rectangle 20,80 280,1040' \
  -fill black -pointsize 14 -draw "text 320,110 'Ravelin benchmark: a window with text, lines and a picture'" \
  \( -size 800x500 gradient:'#ff2000-#00a0ff' -swirl 120 \) -geometry +1000+400 -composite \
  -type TrueColor BMP3:screen.bmp
lines=$(for y in $(seq 140 18 1000); do printf "text 320,%d 'Lorem ipsum dolor sit amet, consectetur adipiscing elit %d' " "$y" "$y"; done)
$IM screen.bmp -fill black -pointsize 13 -draw "$lines" -type TrueColor BMP3:screen.bmp
# A photo: plasma fractal, smoothed.
$IM -seed 11 -size 1920x1080 plasma:green-blue -blur 0x2 -type TrueColor BMP3:photo.bmp

wine "$exe" "$(winepath -w screen.bmp)" "$(winepath -w photo.bmp)" | tr -d '\r' >ours.txt

best() {  # best of 7 wall-clock microseconds of a command
  local best=999999999 i t0 t1 us
  for i in 1 2 3 4 5 6 7; do
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    us=$(( (t1 - t0) / 1000 ))
    [ "$us" -lt "$best" ] && best=$us
  done
  echo $best
}
# ImageMagick's closest operation for each of our cases, run REPEAT times in
# one command and the time divided by REPEAT, so that the short ones stand out
# of the read time (the negation, about a millisecond, 32 times). Operations
# that keep the size follow each other on the picture; those that make a new
# picture (resizes, mosaic, trim, count) and the grey conversion (which does
# nothing to a picture that is grey already) work on a clone of the picture
# that was read each time ("( +clone OP ) +delete"; a clone shares the pixels
# and is not written by these).
REPEAT=4
declare -A op=(
  [negative]="-negate" [soften]="-blur 0x1" [soften-strong]="-blur 0x1" [sharpen]="-sharpen 0x1"
  [sharpen-strong]="-sharpen 0x1" [outline]="-edge 1" [grey]="-colorspace Gray" [sepia]="-sepia-tone 80%"
  [emboss]="-emboss 1" [median]="-statistic Median 3x3" [smoother]="-statistic Median 3x3"
  [mosaic]="-scale 11.111% -scale 900%" [shift]="-separate -insert 0 -combine" [mirror-v]="-flip" [mirror-h]="-flop"
  [rotate-right]="-rotate 90" [rotate-left]="-rotate -90" [resize-50-area]="-resize 50%"
  [resize-200-bilinear]="-resize 200%" [resize-50-areabilinear]="-resize 50%" [resize-200-areabilinear]="-resize 200%"
  [resize-50-stretch]="-sample 50%" [autoclip]="-trim" [count]="-format %k -write info:"
)
printf '%-8s %-24s %10s %12s %8s %12s %8s   %s\n' picture case ours_ms im1_ms ratio1 im_ms ratio "ImageMagick"
for pic in screen.bmp photo.bmp; do
  plain1=$(MAGICK_THREAD_LIMIT=1 best $IM $pic null:)
  plain=$(best $IM $pic null:)
  while read -r p c ours; do
    [ "$p" = "$pic" ] || continue
    o=${op[$c]:-}
    [ -n "$o" ] || continue
    n=$REPEAT
    form='%s '
    case $c in
      negative) n=32 ;;
      resize-*|mosaic|autoclip|count|grey) form='( +clone %s ) +delete ' ;;
    esac
    # shellcheck disable=SC2059
    ops=$(for _ in $(seq $n); do printf "$form" "$o"; done)
    # shellcheck disable=SC2086
    t1=$(MAGICK_THREAD_LIMIT=1 best $IM $pic $ops null:)
    # shellcheck disable=SC2086
    t=$(best $IM $pic $ops null:)
    awk -v p="${pic%.bmp}" -v c="$c" -v ours="$ours" -v t1=$(((t1 - plain1) / n)) -v t=$(((t - plain) / n)) -v o="$o" 'BEGIN {
      im1 = t1 / 1000; im = t / 1000
      printf "%-8s %-24s %10.2f %12.2f %8.1f %12.2f %8.1f   %s\n", p, c, ours, im1, (ours > 0 ? im1 / ours : 0), im, (ours > 0 ? im / ours : 0), o }'
  done <ours.txt
done
echo "(ratio = ImageMagick time / ours; im1 = one thread, im = its default threads; its read subtracted, nothing written;"
echo " each operation timed $REPEAT times in one command, negative 32 times)"
