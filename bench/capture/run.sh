#!/usr/bin/env bash
# Hot key to file in Ravelin (bench_capture under Wine) beside ImageMagick's
# `import -window root` writing the same formats of the same screen. With a
# picture, it is first put on the X root window so that the codecs have real
# work (bench/make-desktop.sh makes one; make it the size of the test display).
# Usage (inside tools/wine-env.sh's environment, after rv_wine_start):
#   bench/capture/run.sh [PICTURE] [ROUNDS]
set -euo pipefail
picture=${1:-}
rounds=${2:-5}
exe=${RV_BUILD_WIN:-build/win}/bin/bench_capture.exe
work=$(mktemp -d)
shown=
trap 'rm -rf "$work"; [ -z "$shown" ] || kill "$shown" 2>/dev/null' EXIT
if [ -n "$picture" ]; then
  # A borderless window at the top left shows the picture for the whole run
  # (a root-window background set by display does not stay).
  display-im6.q16 -geometry +0+0 -borderwidth 0 -immutable "$picture" &
  shown=$!
  for ((i = 0; i < 60; i++)); do  # until the screen shows it (a flat screen compresses to almost nothing)
    [ "$(import-im6.q16 -window root png:- | wc -c)" -gt 20000 ] && break
    sleep 1
  done
  [ "$i" -lt 60 ] || echo "warning: the picture did not appear on the screen"
fi
median() {  # median wall-clock milliseconds of ROUNDS runs of a command
  local i t0 t1
  for ((i = 0; i < rounds; i++)); do
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
  done | sort -n | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; printf "%d.%03d", m / 1000, m % 1000 }'
}
plain=$(median import-im6.q16 -window root "$work/x.ppm")
echo "import -window root x.ppm (grab and start)  median $plain ms"
for ext in bmp jpg png; do
  t=$(median import-im6.q16 -window root "$work/x.$ext")
  echo "import -window root x.$ext  median $t ms  ($(stat -c %s "$work/x.$ext") bytes)"
done
wine "$exe" "$rounds" | tr -d '\r'
echo "(import is timed as a whole process; ours from the hot key to the closed file)"
