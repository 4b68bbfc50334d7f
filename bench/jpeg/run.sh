#!/usr/bin/env bash
# Runs bench_jpeg under Wine on a picture and times the peers on the same
# pixels: Debian's cjpeg/djpeg (libjpeg-turbo-progs) and ImageMagick's convert,
# each as a whole process and as its plain read-and-write of the same PPM (so
# that its start and reading can be subtracted). Milliseconds are the best of 5.
# Without a picture, bench_jpeg's generated 1920x1080 screenshot is used.
# Usage: bench/jpeg/run.sh [PICTURE]  (inside tools/wine-env.sh's environment)
set -euo pipefail
picture=${1:-}
exe=${RV_BUILD_WIN:-build/win}/bin/bench_jpeg.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$picture" ]; then
  convert-im6.q16 "$picture" -type TrueColor -depth 8 "ppm:$work/screen.ppm"
  wine "$exe" "$(winepath -w "$work")" "$(winepath -w "$work/screen.ppm")" | tr -d '\r' >"$work/ours.txt"
else
  wine "$exe" "$(winepath -w "$work")" | tr -d '\r' >"$work/ours.txt"
fi
cat "$work/ours.txt"
best() {  # best of 5 wall-clock milliseconds of a command
  local best=999999 i t0 t1 us
  for i in 1 2 3 4 5; do
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    us=$(( (t1 - t0) / 1000 ))
    [ "$us" -lt "$best" ] && best=$us
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}
ours() { awk -v k="$1" '$1 == k { print $2 }' "$work/ours.txt"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
plain_im=$(best convert-im6.q16 "$work/screen.ppm" "ppm:$work/t.ppm")
echo "ImageMagick plain read-and-write of the PPM: $plain_im ms"
printf '%-16s %9s | %9s %9s %9s | %9s %9s %9s\n' case ours cjpeg cj-bytes "cj/ours" "IM whole" "IM net" "net/ours"
for q in 80 90; do
  cjpeg -quality $q -sample 2x2 "$work/screen.ppm" >"$work/c$q.jpg"
  cj=$(best cjpeg -quality $q -sample 2x2 -outfile "$work/t.jpg" "$work/screen.ppm")
  im=$(best convert-im6.q16 "$work/screen.ppm" -quality $q "$work/im.jpg")
  net=$(awk -v a="$im" -v b="$plain_im" 'BEGIN { printf "%.1f", a - b }')
  o=$(ours "ours-encode-q$q")
  printf '%-16s %9s | %9s %9s %9s | %9s %9s %9s\n' "encode q$q" "$o" "$cj" "$(stat -c %s "$work/c$q.jpg")" \
    "$(ratio "$cj" "$o")" "$im" "$net" "$(ratio "$net" "$o")"
  dj=$(best djpeg -outfile "$work/t.ppm" "$work/c$q.jpg")
  im=$(best convert-im6.q16 "$work/im.jpg" "ppm:$work/t.ppm")
  net=$(awk -v a="$im" -v b="$plain_im" 'BEGIN { printf "%.1f", a - b }')
  o=$(ours "ours-decode-q$q")
  printf '%-16s %9s | %9s %9s %9s | %9s %9s %9s\n' "decode q$q" "$o" "$dj" "" "$(ratio "$dj" "$o")" "$im" "$net" \
    "$(ratio "$net" "$o")"
done
echo "(the peers are timed as whole processes, IM net less its plain read-and-write; ours is in-process;"
echo " a ratio above 1 means ours is faster)"
