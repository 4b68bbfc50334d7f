#!/usr/bin/env bash
# The clipboard capture ([General]ClipCopy) on the real program: pictures of
# 2, 16 and 256 colours put on the clipboard by another program, captured with
# true colour, become 24-bit BMP files with the same pixels (ImageMagick
# judges) and entries of the list; a list entry copied with Ctrl+C becomes a
# new entry like any other copy; a hot-key capture whose outputs include the
# clipboard adds one entry only (its own copy does not come back).
set -u
NAME=capture_clipboard
source "$(dirname "$0")/common.sh"
shots_folder
bits() { od -An -tu2 -j28 -N2 "$1" | tr -d ' '; }
clear_ini
{
  printf '[General]\r\nClipCopy=true\r\n'
  printf '[ClipCaptureSetting]\r\nColor=4\r\nSaveFormat=0\r\nOutPutImageList=true\r\nOutPutFile=true\r\n'
  printf '[CaptureSetting]\r\nName0=Shot\r\nMethod0=1\r\nOutPutImageList0=true\r\nOutPutClipBoard0=true\r\nKey0=Ctrl+F1\r\n'
  printf '[Save]\r\nDir=%s\r\nName=Clip\r\nImgNameFormat=%%F%%I\r\nStartIndex=1\r\n' "$winsave"
} > "$bin/ravl_ap.ini"
# Pictures of 2, 16 and 256 colours, as 1-, 4- and 8-bit BMP files.
convert-im6.q16 -size 12x6 pattern:checkerboard -monochrome -type bilevel "BMP3:$out/c2.bmp"
convert-im6.q16 -size 16x8 xc: -sparse-color bilinear '0,0 red 15,0 blue 0,7 yellow 15,7 green' \
  -colors 16 -type palette "BMP3:$out/c16.bmp"
convert-im6.q16 -size 32x16 xc: -sparse-color bilinear '0,0 red 31,0 blue 0,15 yellow 31,15 #20c0c0' \
  -colors 200 -type palette "BMP3:$out/c256.bmp"
start
n=0
for c in 2 16 256; do
  src="$out/c$c.bmp"
  want=$((c == 2 ? 1 : c == 16 ? 4 : 8))
  check "$c colours: the fixture is a $want-bit BMP" '[ "$(bits "$src")" = "$want" ]'
  wine "$bin/dibclip.exe" put "$(winpath "$src")" >/dev/null 2>&1
  n=$((n + 1))
  file="$savedir/Clip$((2 * n - 1)).bmp"
  check_within 10 "$c colours: the clipboard picture becomes an entry and a file" '[ "$(count)" = "$n" ] && [ -s "$file" ]'
  check "$c colours: the file is 24-bit" '[ "$(bits "$file")" = 24 ]'
  check "$c colours: with the picture's pixels" '[ "$(pixels "$file")" = "$(pixels "$src")" ]'
done
p select 0 >/dev/null
press ctrl+c
check_within 10 "a list entry copied with Ctrl+C becomes a new entry" '[ "$(count)" = 4 ]'
wait_count 4
press ctrl+F1
wait_count 5
check "a capture with a clipboard output adds one entry only" '[ "$(count)" = 5 ]'
stop
clear_ini
finish "the clipboard capture converts to true colour and takes the program's own copies"
