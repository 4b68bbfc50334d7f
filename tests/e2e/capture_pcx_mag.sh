#!/usr/bin/env bash
# PCX and MAG on the real program: a capture command with save format 8 writes
# a 24-bit PCX equal to the screen (judged by ImageMagick and pcxtoppm, and
# against a BMP of the same screen by a second command); with a 16-colour
# reduction it writes an 8-bit palette PCX equal to the same reduction saved
# as BMP; a command with save format 3 writes a MAG file that reads back to the
# hub's 256-colour picture of the screen; the PCX and the MAG
# file dropped on the main window open as entries of the screen's size (a
# .pcx file gets the default save format, BMP; a .mag file MAG).
set -u
NAME=capture_pcx_mag
source "$(dirname "$0")/common.sh"
require pcxtoppm
geom=$(screen_geom)
netpbm() { pcxtoppm "$1" 2>/dev/null | pnm_pixels; }
planes() { od -An -tu1 -j65 -N1 "$1" | tr -d ' '; }

clear_ini
savedir="$out/shots"; rm -rf "$savedir"; mkdir -p "$savedir"
winsave=$(winepath -w "$savedir/" 2>/dev/null)
{
  printf '[CaptureSetting]\r\n'
  n=0
  for cmd in "8 0" "0 0" "8 2" "0 2" "3 0"; do
    set -- $cmd
    printf 'Name%d=C%d\r\nMethod%d=1\r\nOutPutImageList%d=false\r\nOutPutFile%d=true\r\nSaveFormat%d=%d\r\nColor%d=%d\r\nKey%d=Ctrl+F%d\r\nHideForm%d=true\r\n' \
      $n $n $n $n $n $n "$1" $n "$2" $n $((n + 1)) $n
    n=$((n + 1))
  done
  printf '[Save]\r\nDir=%s\r\nName=Shot\r\nImgNameFormat=%%F_%%I\r\nIndexDigit=3\r\nStartIndex=1\r\n' "$winsave"
} > "$bin/ravl_ap.ini"
# A colourful desktop: gradients, flat panels, thin lines and text on the root
# window, so that the files have many colours and edges to get right.
convert-im6.q16 -size 640x400 gradient:'#0a246a-#f0c020' \
  -fill white -draw 'rectangle 40,40 600,360' -fill '#c00000' -draw 'rectangle 60,60 300,200' \
  -fill '#008040' -draw 'circle 450,200 450,300' -fill black -draw 'line 40,380 600,382' \
  -pointsize 18 -draw "text 70,260 'Ravelin PCX MAG 0123456789'" "$out/desk.png"
display-im6.q16 -window root "$out/desk.png" 2>/dev/null
start
screenshot "$out/before.png"
region=$(free_region)
i=1
for f in pcx bmp pcx bmp mag; do
  press ctrl+F$i
  # Whole once the capture run is over: the program answers again.
  wait_until "[ -s \"$savedir/Shot_00$i.$f\" ] && answers" 10
  i=$((i + 1))
done

pcx="$savedir/Shot_001.pcx"
if [ -s "$pcx" ] && [ -s "$savedir/Shot_002.bmp" ]; then
  want=$(pixels "$savedir/Shot_002.bmp")
  check "Shot_001.pcx is a 24-bit PCX (3 planes)" '[ "$(planes "$pcx")" = 3 ]'
  check "Shot_001.pcx has the screen's pixels in ImageMagick" '[ "$(pixels "PCX:$pcx")" = "$want" ]'
  check "and in pcxtoppm" '[ "$(netpbm "$pcx")" = "$want" ]'
  crop "PCX:$pcx" "$region" "$out/pcx_part.png"
  crop "$out/before.png" "$region" "$out/screen_part.png"
  ae=$(ae "$out/pcx_part.png" "$out/screen_part.png")
  check "Shot_001.pcx equals the X screen in $region (AE $ae)" '[ "$ae" = 0 ]'
else
  check "the PCX command writes Shot_001.pcx" false
fi

pcx8="$savedir/Shot_003.pcx"
if [ -s "$pcx8" ] && [ -s "$savedir/Shot_004.bmp" ]; then
  want=$(pixels "$savedir/Shot_004.bmp")
  check "Shot_003.pcx (16 colours) is an 8-bit palette PCX" '[ "$(planes "$pcx8")" = 1 ]'
  check "Shot_003.pcx has the 16-colour screen's pixels in ImageMagick" '[ "$(pixels "PCX:$pcx8")" = "$want" ]'
  check "and in pcxtoppm" '[ "$(netpbm "$pcx8")" = "$want" ]'
else
  check "the 16-colour PCX command writes Shot_003.pcx" false
fi

mag="$savedir/Shot_005.mag"
check "the MAG command writes Shot_005.mag" '[ -s "$mag" ] && [ "$(head -c 8 "$mag")" = "MAKI02  " ]'
if [ -s "$mag" ] && [ -s "$savedir/Shot_002.bmp" ]; then
  # No tool here reads MAG: picconv reads it back, to the hub's 256-colour picture of the screen.
  wine "$bin/picconv.exe" "$(winepath -w "$savedir/Shot_002.bmp")" "$(winepath -w "$out/hub8.bmp")" --color 3 >/dev/null 2>&1
  wine "$bin/picconv.exe" "$(winepath -w "$mag")" "$(winepath -w "$out/mag_back.bmp")" >/dev/null 2>&1
  check "Shot_005.mag reads back to the hub's 256-colour picture of the screen" \
    '[ -s "$out/mag_back.bmp" ] && [ "$(pixels "$out/mag_back.bmp")" = "$(pixels "$out/hub8.bmp")" ]'
fi
for f in "$pcx" "$mag"; do
  [ -s "$f" ] || continue
  p drop "$(winepath -w "$f")" >/dev/null
  base=$(basename "$f"); base=${base%.*}
  wait_until -q 'wine "$probe" list 2>/dev/null | grep -q "^$base"' 10
done
list=$(wine "$probe" list 2>/dev/null | tr -d '\r')
echo "list: $list"
check "a dropped PCX opens as an entry of the screen's size" 'echo "$list" | grep -q "^Shot_001	BMP	$geom"'
check "a dropped MAG opens as an entry of type MAG" 'echo "$list" | grep -q "^Shot_005	MAG	$geom"'
stop
clear_ini
# The root window back to black for the scripts that follow.
convert-im6.q16 -size 8x8 xc:black "$out/black.png" && display-im6.q16 -window root "$out/black.png" 2>/dev/null
finish
