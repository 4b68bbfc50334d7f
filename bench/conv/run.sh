#!/bin/bash
# 200 full-HD desktop screenshots as 24-bit BMP files converted to PNG by our
# batch converter (bench_conv, the window's own run) and by ImageMagick's
# mogrify-im6.q16 -format png (one process for all files) on the same folder;
# prints both times, the ratio, the bytes written, and checks that every file
# was converted and that our PNG holds the BMP's pixels. Our time is split into
# the hub's reading and writing of the same files, run again without the window.
#   bench/conv/run.sh [BUILD_WIN] [FILES]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-${RV_BUILD_WIN:-$root/build/win}}/bin
files=${2:-200}
source "$root/tools/wine-env.sh"
started=0
if [ -z "${DISPLAY:-}" ]; then rv_wine_start >/dev/null; started=1; fi
work=$(mktemp -d)
trap 'rm -rf "$work"; [ $started = 1 ] && rv_wine_stop' EXIT
mkdir -p "$work/in" "$work/ours" "$work/im" "$work/im15"
"$root/bench/make-desktop.sh" "$work/desktop.png" 1920 1080
# Eight different screens (the desktop shifted), each used for every eighth file.
for v in 0 1 2 3 4 5 6 7; do
  convert-im6.q16 "$work/desktop.png" -roll +$((v * 97))+$((v * 31)) -type truecolor "BMP3:$work/v$v.bmp"
done
for i in $(seq 1 "$files"); do
  cp "$work/v$((i % 8)).bmp" "$work/in/shot$(printf %03d "$i").bmp"
done
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

wine "$bin/bench_conv.exe" "$(win "$work/in")" "$(win "$work/ours")" 2 2>/dev/null | tr -d '\r' >"$work/ours.txt"
{ read -r listed left ours; read -r hubfiles hubread hubwrite; } <"$work/ours.txt"
s=$(date +%s%N)
mogrify-im6.q16 -path "$work/im" -format png "$work/in"/*.bmp
e=$(date +%s%N)
im=$(ms "$s" "$e")
# ImageMagick at zlib level 1 with adaptive filtering, the nearest to our default settings.
s=$(date +%s%N)
mogrify-im6.q16 -path "$work/im15" -format png -quality 15 "$work/in"/*.bmp
e=$(date +%s%N)
im15=$(ms "$s" "$e")

n_ours=$(ls "$work/ours" | grep -c '\.png$' || true)
n_im=$(ls "$work/im" | grep -c '\.png$' || true)
kb() { du -ck "$1"/*.??? | tail -1 | cut -f1; }
echo "files: $files BMP 1920x1080 24-bit ($(kb "$work/in") KB); listed by the converter: $listed, left after the run: $left"
printf '%-52s %8s ms %6s files %8s KB\n' "ours (converter run, PNG default settings)" "$ours" "$n_ours" "$(kb "$work/ours")"
printf '%-52s %8s ms (reading %s ms, writing %s ms)\n' "  of which the format hub alone, same files" \
  "$(awk -v r="$hubread" -v w="$hubwrite" 'BEGIN { printf "%.1f", r + w }')" "$hubread" "$hubwrite"
printf '%-52s %8s ms %6s files %8s KB\n' "ImageMagick mogrify-im6.q16 -format png" "$im" "$n_im" "$(kb "$work/im")"
printf '%-52s %8s ms %6s files %8s KB\n' "ImageMagick mogrify-im6.q16 -format png -quality 15" "$im15" "$(ls "$work/im15" | wc -l)" "$(kb "$work/im15")"
awk -v a="$ours" -v b="$im" -v c="$im15" 'BEGIN { printf "ratio ImageMagick/ours: %.2f (at -quality 15: %.2f)\n", b / a, c / a }'
status=0
[ "$n_ours" = "$files" ] && [ "$left" = 0 ] || { echo "FAIL: not every file was converted"; status=1; }
for f in shot001 shot002; do
  ae=$(compare-im6.q16 -metric AE "$work/in/$f.bmp" "$work/ours/$f.png" null: 2>&1 || true)
  [ "$ae" = 0 ] || { echo "FAIL: $f.png differs from $f.bmp in $ae pixels"; status=1; }
done
pngcheck -q "$work/ours"/shot00*.png >/dev/null || { echo "FAIL: pngcheck"; status=1; }
exit $status
