#!/usr/bin/env bash
# Running out of address space on the real program: on a full-HD screen a
# repeating capture command (one hot key, grabs back to back, list output only)
# fills the list until the pictures no longer fit in the 32-bit process. The
# program then refuses the next picture with "GetMemory: Cannot Make View of
# File Map" and lives on: every picture taken stays in the list, the first one
# is saved and equals the screen it was taken of, and a later capture is refused
# the same way. Runs on a full-HD Xvfb with a prefix and wineserver of its own
# (a wineserver keeps the screen size it started with).
set -u
NAME=capture_oom
source "$(dirname "$0")/common.sh"
require xdpyinfo
export RV_WINEPREFIX="$RV_BUILD_WIN/e2e/winefullhd" RV_SCREEN=1920x1080x24 RV_USE_DISPLAY=0 RV_NO_CUPS=1
unset DISPLAY
use_wine_display
alive() { kill -0 "$pid" 2>/dev/null; }
refused="GetMemory: Cannot Make View of File Map"
geom=$(screen_geom)
check "the display is full HD ($geom)" '[ "$geom" = 1920x1080 ]'

clear_ini
shots_folder
{
  printf '[CaptureSetting]\r\nName0=Fill\r\nMethod0=1\r\nKey0=Ctrl+F1\r\nCursor0=false\r\nHideForm0=false\r\nWaitTimer0=false\r\n'
  printf 'OutPutImageList0=true\r\nOutPutFile0=false\r\nOutPutClipBoard0=false\r\nOutPutPrinter0=false\r\nColor0=0\r\n'
  printf 'FreqTimer0=true\r\nFreqTime0=0\r\nMaxCapture0=3000\r\n'
  printf '[Save]\r\nDir=%s\r\nName=Image\r\nDefault=2\r\n' "$winsave"
} > "$bin/ravl_ap.ini"
start
# Something to see beside the program's window: scrolldoc's coloured rows.
wine "$bin/scrolldoc.exe" 1000 --left 40 --top 80 >/dev/null 2>&1 &
docpid=$!
on_exit 'kill $docpid 2>/dev/null'
wait_until '[ -n "$(xdotool search --onlyvisible --name "^scrolldoc\$" 2>/dev/null)" ]' 10
eval "$(xdotool getwindowgeometry --shell "$(main_window)" 2>/dev/null | grep -E '^(X|Y)=')"
# The band left of the program's window, below Wine's tray window (to y 42).
region="$(( ${X:-400} > 20 ? X - 10 : 10 ))x1032+0+48"
focus
screenshot "$out/before.png"
xdotool key ctrl+F1

# 1. The grabs go on until a picture no longer fits; then the message.
wait_until '[ "$(msgbox)" != none ] || ! alive' 240
text=$(msgbox)
check "the program is still running after the list filled up" alive
alive || exit 1
check "the refused picture is reported: \"$text\"" '[ "$text" = "$refused" ]'
n=$(count)
# 4 GB of address space hold about 640 pictures of 1920 x 1080 x 3 bytes;
# the 2048 entries of the list were not reached.
check "the list holds what fitted: $n pictures (more than 2.3 GB, fewer than 2048)" '[ "$n" -ge 400 ] && [ "$n" -lt 2048 ]'
wine "$mprobe" answer 1 >/dev/null 2>&1
check_within 10 "the message closes with OK" '[ "$(msgbox)" = none ]'
check "the program answers" answers
check "no picture is lost ($(count) listed)" '[ "$(count)" = "$n" ]'

# 2. The first picture saves (PNG, the default format) and shows the screen.
wine "$mprobe" select 0 >/dev/null 2>&1
focus
xdotool key ctrl+s
png="$savedir/Image1.png"
check_within 30 "Ctrl+S saves the first picture as Image1.png" '[ -s "$png" ] && answers && [ "$(msgbox)" = none ]'
if [ -s "$png" ]; then
  check "Image1.png is $geom" '[ "$(size_of "$png")" = "$geom" ]'
  crop "$png" "$region" "$out/saved_part.png"
  crop "$out/before.png" "$region" "$out/screen_part.png"
  differ=$(ae "$out/saved_part.png" "$out/screen_part.png")
  check "Image1.png equals the screen in $region (AE $differ)" '[ "$differ" = 0 ]'
fi

# 3. Another capture: refused the same way, the program goes on.
focus
xdotool key ctrl+F1
wait_until '[ "$(msgbox)" != none ] || ! alive' 60
text=$(msgbox)
check "a later capture is refused the same way: \"$text\"" 'alive && [ "$text" = "$refused" ]'
wine "$mprobe" answer 1 >/dev/null 2>&1
check_within 10 "the program answers after the second refusal" '[ "$(msgbox)" = none ] && answers'
check "the list still holds $n pictures ($(count))" '[ "$(count)" = "$n" ]'

stop
clear_ini
finish
