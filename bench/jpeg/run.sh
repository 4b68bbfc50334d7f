#!/usr/bin/env bash
# Runs bench_jpeg under Wine and times Debian's cjpeg/djpeg (libjpeg-turbo-progs)
# on the same picture: milliseconds (best of 5) and bytes for each case.
# Usage: bench/jpeg/run.sh [path/to/bench_jpeg.exe]  (inside tools/wine-env.sh's environment)
set -euo pipefail
exe=${1:-${RV_BUILD_WIN:-build/win}/bin/bench_jpeg.exe}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine "$exe" "$(winepath -w "$work")" | tr -d '\r'
best() {  # best of 5 wall-clock milliseconds of a command
  local best=999999 i t0 t1 ms
  for i in 1 2 3 4 5; do
    t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000 ))
    [ "$ms" -lt "$best" ] && best=$ms
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}
for q in 80 90; do
  cjpeg -quality $q -sample 2x2 "$work/screen.ppm" >"$work/c$q.jpg"
  echo "cjpeg-encode-q$q $(best cjpeg -quality $q -sample 2x2 -outfile "$work/t.jpg" "$work/screen.ppm") $(stat -c %s "$work/c$q.jpg")"
  echo "djpeg-decode-q$q $(best djpeg -outfile "$work/t.ppm" "$work/c$q.jpg") $(stat -c %s "$work/c$q.jpg")"
done
echo "(process start included for cjpeg/djpeg; ours is in-process)"
