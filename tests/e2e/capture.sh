#!/usr/bin/env bash
# Captures on the real program, driven like a user with xdotool: the first
# command's hot key without a settings file (the list gets "Image1" of the
# display's size), a prepared settings file with file and list output and
# numbered names, a PNG command with the settings' default PNG options (the
# file is a valid PNG with the screen's pixels, and opens when dropped on the
# window), and the settings file written at exit.
set -u
NAME=capture
source "$(dirname "$0")/common.sh"
geom=$(screen_geom)

# 1. No settings file: Ctrl+F1 grabs the primary screen into the list.
clear_ini
start
press ctrl+F1
wait_until '[ -n "$(wine "$probe" list 2>/dev/null)" ]' 10
list=$(wine "$probe" list 2>/dev/null | tr -d '\r')
echo "list: $list"
check "Ctrl+F1 adds Image1 of the display's size ($geom)" '[ "$(echo "$list" | cut -f1)" = Image1 ] && [ "$(echo "$list" | cut -f3)" = "$geom" ]'
check "status bar shows image: 1" '[ "$(wine "$probe" status 2 | tr -d "\r\t")" = "image: 1" ]'
stop
written=$(ini_files | head -n 1)
check "exit writes the settings file" '[ -n "$written" ]'
if [ -n "$written" ]; then
  iconv -f CP932 -t UTF-8 "$written" | tr -d '\r' > "$out/written.ini"
  check "settings file has every key in order" \
    "python3 '$root/tests/data/settings/compare_ini.py' '$root/tests/data/settings/golden_default.ini' '$out/written.ini'"
fi

# 2. Prepared settings: file and list output, "Shot", "%F_%I", three digits.
clear_ini
savedir="$out/shots"; mkdir -p "$savedir"
winsave=$(winepath -w "$savedir/" 2>/dev/null)
{
  printf '[CaptureSetting]\r\nName0=Shot\r\nMethod0=1\r\nOutPutImageList0=true\r\nOutPutFile0=true\r\nKey0=Ctrl+F1\r\nHideForm0=yes\r\nWaitTimer0=1\r\nWaitTime0=5\r\n'
  printf 'Method1=1\r\nOutPutFile1=TRUE\r\nOutPutImageList1=false\r\nSaveFormat1=1\r\nKey1=ctrl+shift+F4\r\n'
  printf 'Method2=1\r\nOutPutFile2=true\r\nOutPutImageList2=false\r\nSaveFormat2=2\r\nKey2=Shift+Ctrl+F9\r\n'
  printf '[Save]\r\nDir=%s\r\nName=Shot\r\nImgNameFormat=%%F_%%I\r\nIndexDigit=3\r\nStartIndex=1\r\n' "$winsave"

} > "$bin/ravl_ap.ini"
start
screenshot "$out/before.png"
region=$(free_region)
press ctrl+F1
# The file is whole once the capture run is over: the program answers again.
written() { [ -f "$1" ] && answers; }
check_within 10 "first press writes Shot_001.bmp" 'written "$savedir/Shot_001.bmp"'
if [ -f "$savedir/Shot_001.bmp" ]; then
  # Away from the program's own window and Wine's tray window (to y 42) the file equals the screen.
  crop "$savedir/Shot_001.bmp" "$region" "$out/shot_part.png"
  crop "$out/before.png" "$region" "$out/screen_part.png"
  ae=$(ae "$out/shot_part.png" "$out/screen_part.png")
  check "Shot_001.bmp equals the screen in $region (AE $ae)" '[ "$ae" = 0 ]'
fi
check_within 5 "list entry named Shot_002" '[ "$(wine "$probe" list | tr -d "\r" | cut -f1)" = Shot_002 ]'
press ctrl+F1
check_within 10 "next press writes Shot_003.bmp" 'written "$savedir/Shot_003.bmp"'
press ctrl+shift+F4
wait_until 'written "$savedir/Shot_005.jpg"' 10
check "JPEG command writes Shot_005.jpg" '[ -f "$savedir/Shot_005.jpg" ] && identify "$savedir/Shot_005.jpg" | grep -q JPEG'
press ctrl+shift+F9
wait_until 'written "$savedir/Shot_006.png"' 10
png="$savedir/Shot_006.png"
check "PNG command writes Shot_006.png, a valid PNG" '[ -f "$png" ] && pngcheck -q "$png" >/dev/null'
if [ -f "$png" ]; then
  crop "$png" "$region" "$out/png_part.png"
  ae=$(ae "$out/png_part.png" "$out/screen_part.png")
  check "Shot_006.png equals the screen (AE $ae)" '[ "$ae" = 0 ]'
  p drop "$(winepath -w "$png")" >/dev/null
  wait_until 'wine "$probe" list 2>/dev/null | grep -q "^Shot_006"' 10
  check "a dropped PNG opens as an entry of type PNG" \
    'wine "$probe" list 2>/dev/null | tr -d "\r" | grep -q "^Shot_006	PNG	$geom"'
fi
stop
written=$(ini_files | head -n 1)
if [ -n "$written" ]; then
  iconv -f CP932 -t UTF-8 "$written" | tr -d '\r' > "$out/written2.ini"
  check "hand-edited keys normalised at save" \
    'grep -qx "HideForm0=true" "$out/written2.ini" && grep -qx "Key1=Shift+Ctrl+F4" "$out/written2.ini" && grep -qx "OutPutFile1=true" "$out/written2.ini"'
fi
clear_ini
finish
