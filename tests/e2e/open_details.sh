#!/bin/bash
# The open command's picture dialog in the real program, driven with the mouse
# and keyboard: a folder typed into the file-name box, a click on its picture
# shows the size, depth and thumbnail; Details... opens the details window of
# that file (screenshot kept); OK closes it; Cancel opens nothing.
NAME=open_details
source "$RV_ROOT/tests/e2e/common.sh"
clear_ini
pics=$(mktemp -d)
trap 'rm -rf "$pics"' EXIT
convert-im6.q16 -size 320x200 xc:'#3080ff' -quality 90 "$pics/shot.jpg" || exit 1
dialog() { xdotool search --onlyvisible --name '^画像の読み込み$' 2>/dev/null | head -n 1; }
details() { xdotool search --onlyvisible --name '^Details\.\.\.\[shot\.jpg\]$' 2>/dev/null | head -n 1; }

start
focus
xdotool key alt+f; sleep 0.5; xdotool key o
check_within 10 "the open dialog is shown" '[ -n "$(dialog)" ]'
dlg=$(dialog)
[ -n "$dlg" ] || { stop; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$dlg")"
# Places inside the dialog as Wine lays it out: the file-name box, the first
# entry of the file list, the Details... button.
xdotool mousemove $((X + 330)) $((Y + 302)) click 1; sleep 0.3
xdotool windowfocus "$dlg"; sleep 0.3
xdotool type --delay 20 "Z:$(echo "$pics" | tr / '\\')"
xdotool key Return; sleep 1
xdotool mousemove $((X + 140)) $((Y + 45)) click 1; sleep 1
xdotool mousemove $((X + 114)) $((Y + 428)) click 1
check_within 10 "Details... opens the details window of the selected file" '[ -n "$(details)" ]'
sleep 0.5
import -window root "$out/details.png"
w=$(details)
if [ -n "$w" ]; then
  xdotool windowfocus "$w"; sleep 0.3
  xdotool key Return
fi
check_within 10 "OK closes the details window" '[ -z "$(details)" ]'
check "the open dialog stays open" '[ -n "$(dialog)" ]'
xdotool windowfocus "$dlg"; sleep 0.3
xdotool key Escape
check_within 10 "Cancel closes the open dialog" '[ -z "$(dialog)" ]'
check "nothing was opened" 'answers && [ -z "$(wine "$probe" list 2>/dev/null | tr -d "\r")" ]'
stop
exit $fail
