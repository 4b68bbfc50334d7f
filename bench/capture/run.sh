#!/usr/bin/env bash
# Hot key to file in Ravelin (bench_capture under Wine) beside the screen
# grabbers a user would pick instead, each writing the same screen: ImageMagick's
# `import -window root`, `scrot` and `maim`. With a picture, it is first shown
# on the screen so that the codecs have real work (bench/make-desktop.sh makes
# one; make it the size of the test display, e.g. RV_SCREEN=1920x1080x24).
# The peers run as whole processes, half of their rounds before ours and half
# after, so that a change in the machine's load falls on both; JPEG files are
# compared at the same quality (ours from the settings file, -q/-quality/-m
# for the others); PNG files at each program's default settings.
# Usage (inside tools/wine-env.sh's environment, after rv_wine_start):
#   bench/capture/run.sh [PICTURE] [ROUNDS] [JPEG-QUALITY]
set -euo pipefail
picture=${1:-}
rounds=${2:-7}
quality=${3:-80}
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

# The peers: a name, the file it writes and its command line.
peers=(
  "import-ppm|x.ppm|import-im6.q16 -window root $work/x.ppm"
  "import-bmp|x.bmp|import-im6.q16 -window root $work/x.bmp"
  "import-jpg|x.jpg|import-im6.q16 -window root -quality $quality $work/x.jpg"
  "import-png|x.png|import-im6.q16 -window root $work/x.png"
  "scrot-jpg|s.jpg|scrot -o -q $quality $work/s.jpg"
  "scrot-png|s.png|scrot -o $work/s.png"
  "maim-jpg|m.jpg|maim -f jpg -m $((quality / 10)) $work/m.jpg"
  "maim-png|m.png|maim -f png $work/m.png"
)
# Wall-clock microseconds of each run, one file per peer.
peer_rounds() {
  local n=$1 p name file cmd i t0 t1
  for ((i = 0; i < n; i++)); do
    for p in "${peers[@]}"; do
      IFS='|' read -r name file cmd <<<"$p"
      command -v "${cmd%% *}" >/dev/null || continue
      rm -f "$work/$file"
      t0=$(date +%s%N); $cmd >/dev/null 2>&1 || true; t1=$(date +%s%N)
      [ -s "$work/$file" ] && echo $(((t1 - t0) / 1000)) >>"$work/$name.us"
    done
  done
}
# Median milliseconds of a peer ("" when it never wrote its file).
peer_median() {
  [ -s "$work/$1.us" ] || return 0
  sort -n "$work/$1.us" | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; printf "%.1f", m / 1000 }'
}
peer_bytes() { stat -c %s "$work/$1" 2>/dev/null || echo 0; }

peer_rounds $(((rounds + 1) / 2))
ours=$(wine "$exe" "$rounds" "$quality" | tr -d '\r')
peer_rounds $((rounds / 2))

echo "$ours"
echo "(ours: from the hot key to the closed file in the running program; the others: the whole process)"
for p in "${peers[@]}"; do
  IFS='|' read -r name file cmd <<<"$p"
  m=$(peer_median "$name")
  if [ -z "$m" ]; then
    printf '%-34s not run (%s missing or failed)\n' "$name" "${cmd%% *}"
  else
    printf '%-34s median %8s ms  %9s bytes   %s\n' "$name" "$m" "$(peer_bytes "$file")" "${cmd//$work\//}"
  fi
done

# Ours beside each peer: time and size ratios.
our_field() {  # median ms or bytes of our line for FORMAT
  awk -v what="hot key to $1 file" -v field="$2" 'index($0, what) == 1 {
    for (i = 1; i <= NF; i++) if ($i == field) { print (field == "bytes" ? $(i - 1) : $(i + 1)); exit } }' <<<"$ours"
}
echo
echo "ratios (ours / theirs; below 1 is faster or smaller)"
for fmt in JPEG PNG BMP; do
  ms=$(our_field "$fmt" median)
  bytes=$(our_field "$fmt" bytes)
  [ -n "$ms" ] || continue
  case $fmt in JPEG) ext=jpg ;; PNG) ext=png ;; BMP) ext=bmp ;; esac
  for p in "${peers[@]}"; do
    IFS='|' read -r name file cmd <<<"$p"
    [ "${name#*-}" = "$ext" ] || continue
    m=$(peer_median "$name")
    [ -n "$m" ] || continue
    awk -v f="$fmt" -v n="$name" -v a="$ms" -v b="$m" -v x="$bytes" -v y="$(peer_bytes "$file")" 'BEGIN {
      printf "hot key to %-5s vs %-12s time %6.1f / %6.1f ms = %5.2f   size %9d / %9d = %5.3f\n", f, n, a, b, a / b, x, y, (y ? x / y : 0) }'
  done
done
