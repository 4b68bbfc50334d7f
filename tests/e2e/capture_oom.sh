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
export RV_WINEPREFIX="$RV_BUILD_WIN/e2e/winefullhd" RV_SCREEN=1920x1080x24 RV_USE_DISPLAY=0 RV_NO_CUPS=1
unset DISPLAY
source "$RV_ROOT/tools/wine-env.sh"
trap rv_wine_stop EXIT
rv_wine_start || { echo "FAILED: no full-HD display"; exit 1; }
for tool in xdotool xdpyinfo import convert-im6.q16 compare-im6.q16 identify; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: $tool is missing"; exit 1; }
done
mp="$bin/main_probe.exe"
count() { timeout 30 wine "$probe" list 2>/dev/null | tr -d '\r' | grep -c .; }
box() { timeout 10 wine "$probe" msgbox 2>/dev/null | tr -d '\r'; }
alive() { kill -0 "$pid" 2>/dev/null; }
refused="GetMemory: Cannot Make View of File Map"
geom=$(xdpyinfo 2>/dev/null | awk '/dimensions:/{print $2; exit}')
check "the display is full HD ($geom)" '[ "$geom" = 1920x1080 ]'

clear_ini
savedir="$out/saved"; mkdir -p "$savedir"
winsave=$(winepath -w "$savedir/" 2>/dev/null)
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
wait_until '[ -n "$(xdotool search --onlyvisible --name "^scrolldoc\$" 2>/dev/null)" ]' 10
eval "$(xdotool getwindowgeometry --shell "$(main_window)" 2>/dev/null | grep -E '^(X|Y)=')"
# The band left of the program's window, below Wine's tray window (to y 42).
region="$(( ${X:-400} > 20 ? X - 10 : 10 ))x1032+0+48"
focus
import -window root "$out/before.png" 2>/dev/null
xdotool key ctrl+F1

# 1. The grabs go on until a picture no longer fits; then the message.
wait_until '[ "$(box)" != none ] || ! alive' 240
text=$(box)
check "the program is still running after the list filled up" alive
alive || exit 1
check "the refused picture is reported: \"$text\"" '[ "$text" = "$refused" ]'
n=$(count)
# 4 GB of address space hold about 640 pictures of 1920 x 1080 x 3 bytes;
# the 2048 entries of the list were not reached.
check "the list holds what fitted: $n pictures (more than 2.3 GB, fewer than 2048)" '[ "$n" -ge 400 ] && [ "$n" -lt 2048 ]'
wine "$mp" answer 1 >/dev/null 2>&1
check_within 10 "the message closes with OK" '[ "$(box)" = none ]'
check "the program answers" answers
check "no picture is lost ($(count) listed)" '[ "$(count)" = "$n" ]'

# 2. The first picture saves (PNG, the default format) and shows the screen.
wine "$mp" select 0 >/dev/null 2>&1
focus
xdotool key ctrl+s
png="$savedir/Image1.png"
check_within 30 "Ctrl+S saves the first picture as Image1.png" '[ -s "$png" ] && answers && [ "$(box)" = none ]'
if [ -s "$png" ]; then
  check "Image1.png is $geom" '[ "$(identify -format "%wx%h" "$png" 2>/dev/null)" = "$geom" ]'
  convert-im6.q16 "$png" -crop "$region" +repage "$out/saved_part.png"
  convert-im6.q16 "$out/before.png" -crop "$region" +repage "$out/screen_part.png"
  ae=$(compare-im6.q16 -metric AE "$out/saved_part.png" "$out/screen_part.png" null: 2>&1)
  check "Image1.png equals the screen in $region (AE $ae)" '[ "$ae" = 0 ]'
fi

# 3. Another capture: refused the same way, the program goes on.
focus
xdotool key ctrl+F1
wait_until '[ "$(box)" != none ] || ! alive' 60
text=$(box)
check "a later capture is refused the same way: \"$text\"" 'alive && [ "$text" = "$refused" ]'
wine "$mp" answer 1 >/dev/null 2>&1
check_within 10 "the program answers after the second refusal" '[ "$(box)" = none ] && answers'
check "the list still holds $n pictures ($(count))" '[ "$(count)" = "$n" ]'

kill $docpid 2>/dev/null
stop
clear_ini
exit $fail
