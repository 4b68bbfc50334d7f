#!/bin/bash
# The catalog of 1,000 small generated pictures (JPEG, PNG and BMP, 640x480)
# built by ours (thumbnails 70x70 in the catalog window) and by ImageMagick
# (mogrify-im6.q16 -thumbnail 70x70 of the same files, one process), best of 3 each.
#   bench/catalog/run.sh [BUILD_WIN]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build/win}/bin
source "$root/tools/wine-env.sh"
started=0
if [ -z "${DISPLAY:-}" ]; then rv_wine_start >/dev/null; started=1; fi
work=$(mktemp -d)
trap 'rm -rf "$work"; [ $started = 1 ] && rv_wine_stop' EXIT
mkdir -p "$work/pics" "$work/im"
# 8 bits per channel, as screenshots and most pictures are (a plasma is
# otherwise made with 16, which gives PNG files of 1.6 MB).
convert-im6.q16 -size 640x480 plasma:fractal -seed 7 -depth 8 "$work/seed.ppm"
for i in $(seq 0 332); do
  n=$(printf %04d "$i")
  cp "$work/seed.ppm" "$work/p$n.ppm"
done
(cd "$work" && mogrify-im6.q16 -format jpg -quality 85 p0*.ppm && mogrify-im6.q16 -format png p0*.ppm && mogrify-im6.q16 -format bmp -type truecolor p0*.ppm) 2>/dev/null
for f in "$work"/p0*.jpg "$work"/p0*.png "$work"/p0*.bmp; do mv "$f" "$work/pics/"; done
cp "$work/pics/p0000.jpg" "$work/pics/q0000.jpg"
count=$(ls "$work/pics" | wc -l)
windir="Z:$(echo "$work/pics" | tr / '\\')"
# Ours runs in a Wine desktop window: there, as on a desktop with a window
# manager, hiding the progress window is immediate (a bare X server makes
# Wine wait about 2 s for it). The wineserver is ended afterwards, so that
# later runs get the plain screen again.
wine explorer /desktop=rvbench,1280x1024 "$bin/bench_catalog.exe" "$windir" 3 >"$work/ours.txt" 2>"$work/ours_detail.txt"
wineserver -k 2>/dev/null || true
read -r n ours < <(tr -d '\r' < "$work/ours.txt")
best_im=999999
for r in 1 2 3; do
  rm -f "$work/im"/*
  s=$(date +%s%N)
  mogrify-im6.q16 -path "$work/im" -thumbnail 70x70 "$work/pics"/*
  e=$(date +%s%N)
  t=$(( (e - s) / 1000000 ))
  [ "$t" -lt "$best_im" ] && best_im=$t
done
echo "files: $count (catalog listed $n entries)"
echo "ours (catalog build):                ${ours} ms"
tr -d '\r' < "$work/ours_detail.txt"
echo "ImageMagick mogrify-im6.q16 -thumbnail 70x70: ${best_im} ms"
awk -v a="$ours" -v b="$best_im" 'BEGIN { printf "ratio ImageMagick/ours: %.2f\n", b / a }'
