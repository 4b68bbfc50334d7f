#!/usr/bin/env bash
# Hot key to file in Ravelin (bench_capture under Wine) beside the screen
# grabbers a user would pick instead, each writing the same screen: ImageMagick's
# `import -window root`, `scrot` and `maim`. With a picture, it is first shown
# on the screen so that the codecs have real work (bench/make-desktop.sh makes
# one; make it the size of the test display, e.g. RV_SCREEN=1920x1080x24).
# The peers run as whole processes, each round of theirs right beside ours of
# the same format, so that a change in the machine's load falls on both. JPEG
# files are compared at the same quality (ours from the settings file,
# -q/-quality/-m for the others), PNG files at each program's defaults.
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
# One run of each peer that writes EXT, its wall-clock microseconds kept per peer.
peer_round() {
  local ext=$1 p name file cmd t0 t1
  for p in "${peers[@]}"; do
    IFS='|' read -r name file cmd <<<"$p"
    [ "${name#*-}" = "$ext" ] || continue
    command -v "${cmd%% *}" >/dev/null || continue
    rm -f "$work/$file"
    t0=$(date +%s%N); $cmd >/dev/null 2>&1 || true; t1=$(date +%s%N)
    [ -s "$work/$file" ] && echo $(((t1 - t0) / 1000)) >>"$work/$name.us"
  done
}
# Median milliseconds of a peer ("" when it never wrote its file).
median_of() {
  [ -s "$1" ] || return 0
  sort -n "$1" | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; printf "%.1f", m / 1000 }'
}
peer_bytes() { stat -c %s "$work/$1" 2>/dev/null || echo 0; }

# Ours answers one hot key per line; each of our rounds runs right beside the
# peers' rounds of the same format, so that a change in the machine's load
# falls on both.
coproc OURS { wine "$exe" --serve "$quality" 2>/dev/null; }
head_lines=()
while IFS= read -r line <&"${OURS[0]}"; do
  line=${line%$'\r'}
  [ "$line" = ready ] && break
  head_lines+=("$line")
done
declare -A our_bytes
for ((r = 0; r < rounds; r++)); do
  for ext in jpg png bmp ppm; do
    if [ "$ext" != ppm ]; then
      echo "$ext" >&"${OURS[1]}"
      IFS=' ' read -r fmt ms bytes <&"${OURS[0]}"
      bytes=${bytes%$'\r'}
      [ "${ms#-}" = "$ms" ] && awk -v m="$ms" 'BEGIN { printf "%d\n", m * 1000 }' >>"$work/ours-$ext.us"
      our_bytes[$ext]=$bytes
    fi
    peer_round "$ext"
  done
done
echo quit >&"${OURS[1]}"
wait "$OURS_PID" 2>/dev/null || true

printf '%s\n' "${head_lines[@]}"
for ext in bmp jpg png; do
  printf '%-34s median %8s ms  %9s bytes   (ours, %d rounds)\n' "hot key to $ext file" \
    "$(median_of "$work/ours-$ext.us")" "${our_bytes[$ext]:-0}" "$rounds"
done
echo "(ours: from the hot key to the closed file in the running program; the others: the whole process)"
for p in "${peers[@]}"; do
  IFS='|' read -r name file cmd <<<"$p"
  m=$(median_of "$work/$name.us")
  if [ -z "$m" ]; then
    printf '%-34s not run (%s missing or failed)\n' "$name" "${cmd%% *}"
  else
    printf '%-34s median %8s ms  %9s bytes   %s\n' "$name" "$m" "$(peer_bytes "$file")" "${cmd//$work\//}"
  fi
done

# Ours beside each peer: time and size ratios.
echo
echo "ratios (ours / theirs; below 1 is faster or smaller)"
for ext in jpg png bmp; do
  ms=$(median_of "$work/ours-$ext.us")
  [ -n "$ms" ] || continue
  for p in "${peers[@]}"; do
    IFS='|' read -r name file cmd <<<"$p"
    [ "${name#*-}" = "$ext" ] || continue
    m=$(median_of "$work/$name.us")
    [ -n "$m" ] || continue
    awk -v f="$ext" -v n="$name" -v a="$ms" -v b="$m" -v x="${our_bytes[$ext]:-0}" -v y="$(peer_bytes "$file")" 'BEGIN {
      printf "hot key to %-4s vs %-11s time %6.1f / %6.1f ms = %5.2f   size %9d / %9d = %5.3f\n", f, n, a, b, a / b, x, y, (y ? x / y : 0) }'
  done
done
