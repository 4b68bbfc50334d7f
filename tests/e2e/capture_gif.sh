#!/usr/bin/env bash
# GIF on the real program: a capture command with save format 5 writes a GIF
# equal to the hub's 8-bit conversion of the screen (the same screen saved as
# BMP by a second command and reduced by picconv --color 3, as the hub does),
# judged by ImageMagick and giflib; a GIF dropped on the main window opens as
# an entry of type GIF; with [GIF] Lzw=false the file is the same picture,
# written by the run-length encoder (larger).
set -u
NAME=capture_gif
source "$(dirname "$0")/common.sh"
geom=$(screen_geom)

clear_ini
savedir="$out/shots"; rm -rf "$savedir"; mkdir -p "$savedir"
winsave=$(winepath -w "$savedir/" 2>/dev/null)
{
  printf '[CaptureSetting]\r\nName0=Gif\r\nMethod0=1\r\nOutPutImageList0=false\r\nOutPutFile0=true\r\nSaveFormat0=5\r\nKey0=Ctrl+F1\r\nHideForm0=true\r\n'
  printf 'Method1=1\r\nOutPutFile1=true\r\nOutPutImageList1=false\r\nSaveFormat1=0\r\nKey1=Ctrl+F2\r\nHideForm1=true\r\n'
  printf '[Save]\r\nDir=%s\r\nName=Shot\r\nImgNameFormat=%%F_%%I\r\nIndexDigit=3\r\nStartIndex=1\r\n' "$winsave"
} > "$bin/ravl_ap.ini"
start
press ctrl+F1
# A file is whole once its capture run is over: the program answers again.
wait_until -q '[ -f "$savedir/Shot_001.gif" ] && answers' 10
press ctrl+F2
wait_until -q '[ -f "$savedir/Shot_002.bmp" ] && answers' 10
gif="$savedir/Shot_001.gif"
check "the GIF command writes Shot_001.gif" '[ -f "$gif" ] && giftext "$gif" | grep -q "GIF file terminated normally"'
if [ -f "$gif" ] && [ -f "$savedir/Shot_002.bmp" ]; then
  wine "$bin/picconv.exe" "$(winepath -w "$savedir/Shot_002.bmp")" "$(winepath -w "$out/hub8.bmp")" --color 3 >/dev/null 2>&1
  want=$(pixels "$out/hub8.bmp")
  check "Shot_001.gif is the hub's 8-bit picture of the screen in ImageMagick" '[ "$(pixels "$gif")" = "$want" ]'
  rm -f "$out/g.rgb"; gif2rgb -1 -o "$out/g.rgb" "$gif" >/dev/null 2>&1
  check "and in gif2rgb" '[ "$(md5sum < "$out/g.rgb" | cut -d" " -f1)" = "$want" ]'
  check "gifsicle has no warning" '[ -z "$(gifsicle -I "$gif" 2>&1 >/dev/null)" ]'
  p drop "$(winepath -w "$gif")" >/dev/null
  wait_until -q 'wine "$probe" list 2>/dev/null | grep -q "^Shot_001"' 10
  check "a dropped GIF opens as an entry of type GIF" \
    'wine "$probe" list 2>/dev/null | tr -d "\r" | grep -q "^Shot_001	GIF	$geom"'
fi
stop

# [GIF] Lzw=false: the run-length encoder; the same screen, a larger file.
sed -i 's/^\[Save\]/[GIF]\r\nLzw=false\r\n[Save]/' "$bin/ravl_ap.ini"
sed -i 's/^StartIndex=1/StartIndex=3/' "$bin/ravl_ap.ini"
start
press ctrl+F1
wait_until -q '[ -f "$savedir/Shot_003.gif" ] && answers' 10
rle="$savedir/Shot_003.gif"
if [ -f "$rle" ] && [ -f "$gif" ]; then
  check "with Lzw=false the GIF is the same picture" '[ "$(pixels "$rle")" = "$want" ]'
  check "and larger than the LZW file ($(stat -c %s "$rle") > $(stat -c %s "$gif") bytes)" '[ "$(stat -c %s "$rle")" -gt "$(stat -c %s "$gif")" ]'
else
  check "with Lzw=false the command writes Shot_003.gif" false
fi
stop
clear_ini
finish
