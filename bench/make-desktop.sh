#!/usr/bin/env bash
# Makes a desktop-like screenshot for the benchmarks: a photographic wallpaper
# (plasma), icons of the installed icon theme, and windows with anti-aliased
# text (a source listing, a file list) and a title-bar gradient.
# Usage: bench/make-desktop.sh OUT.png [WIDTH HEIGHT]
set -euo pipefail
out=$1
w=${2:-1920}
h=${3:-1080}
im=convert-im6.q16
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$(cd "$(dirname "$0")/.." && pwd)
font=$(fc-match -f '%{file}' 'DejaVu Sans')
mono=$(fc-match -f '%{file}' 'DejaVu Sans Mono')
# Wallpaper: a fixed-seed plasma, blurred a little like a photo.
$im -seed 7 -size ${w}x${h} plasma:steelblue-orange -blur 0x2 "$tmp/wall.png"
# A text window: our own sources as an editor would show them.
cat "$root"/formats/png/HvlPNGWrite.cpp | head -60 | expand > "$tmp/src.txt"
$im -size 900x700 xc:white -font "$mono" -pointsize 13 -fill black -annotate +8+40 "$(sed 's/%/%%/g' "$tmp/src.txt")" \
  \( -size 900x26 gradient:'#3465a4-#729fcf' \) -gravity north -composite \
  -gravity northwest -font "$font" -pointsize 14 -fill white -annotate +10+5 'HvlPNGWrite.cpp - Editor' \
  -bordercolor '#888888' -border 1 "$tmp/editor.png"
# A file list window with icons.
{ ls "$root"/formats/png; echo; ls "$root"/lib/gfx; } | head -40 > "$tmp/list.txt"
$im -size 600x760 xc:'#f6f5f4' -font "$font" -pointsize 15 -fill '#2e3436' -interline-spacing 3 -annotate +40+50 "$(cat "$tmp/list.txt")" \
  \( -size 600x26 gradient:'#4e9a06-#8ae234' \) -gravity north -composite \
  -gravity northwest -fill white -annotate +10+5 'Files' -bordercolor '#888888' -border 1 "$tmp/files.png"
args=("$tmp/wall.png")
x=20
y=20
for icon in /usr/share/icons/Tango/32x32/apps/*.png; do
  args+=("$icon" -geometry +$x+$y -composite)
  y=$((y + 64))
  if [ $y -gt $((h - 100)) ]; then y=20; x=$((x + 64)); fi
  [ $x -gt 200 ] && break
done
args+=("$tmp/editor.png" -geometry +300+90 -composite "$tmp/files.png" -geometry +1150+200 -composite)
$im "${args[@]}" -type TrueColor "PNG24:$out"
