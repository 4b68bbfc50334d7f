#!/bin/bash
# The open command's picture dialog in the real program, driven with the mouse
# and keyboard: a folder typed into the file-name box, a click on its picture
# shows the size, depth and thumbnail; Details..., which needs format texts
# the main window does not give, opens no window and the dialog takes the next
# key; Cancel opens nothing.
NAME=open_details
source "$RV_ROOT/tests/e2e/common.sh"
clear_ini
new_work
convert-im6.q16 -size 320x200 xc:'#3080ff' -quality 90 "$work/shot.jpg" || exit 1
dialog() { xdotool search --onlyvisible --name '^画像の読み込み$' 2>/dev/null | head -n 1; }
details() { xdotool search --onlyvisible --name '^Details\.\.\.\[shot\.jpg\]$' 2>/dev/null | head -n 1; }

first_file() { timeout 10 wine "$mprobe" dlgitem '画像の読み込み' 0 2>/dev/null | tr -d '\r'; }
panel_says() { timeout 10 wine "$mprobe" child '画像の読み込み' Static "$1" >/dev/null 2>&1; }
start
focus
# File, then Open by its key once the menu is shown.
xdotool key alt+f
check_within 10 "the File menu opens" 'menu_open'
xdotool key o
check_within 10 "the open dialog is shown" '[ -n "$(dialog)" ]'
dlg=$(dialog)
[ -n "$dlg" ] || { stop; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$dlg")"
# Places inside the dialog as Wine lays it out: the file-name box, the first
# entry of the file list, the Details... button.
xdotool mousemove $((X + 330)) $((Y + 302)) click 1
focus "$dlg"
xdotool type --delay 20 "$(winpath "$work")"
xdotool key Return
check_within 10 "the typed folder is listed" '[ "$(first_file)" = shot.jpg ]'
xdotool mousemove $((X + 140)) $((Y + 45)) click 1
check_within 10 "a click on the picture shows its size" 'panel_says "Width:320  Height:200"'
xdotool mousemove $((X + 114)) $((Y + 428)) click 1
# A details window would be modal: the open dialog would not take Escape.
focus "$dlg"
xdotool key Escape
check_within 10 "after Details... the open dialog takes Escape and closes" '[ -z "$(dialog)" ]'
check "Details... opened no details window" '[ -z "$(details)" ]'
check "nothing was opened" 'answers && [ -z "$(wine "$probe" list 2>/dev/null | tr -d "\r")" ]'
stop
finish
