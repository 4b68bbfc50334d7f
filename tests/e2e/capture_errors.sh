#!/usr/bin/env bash
# A capture whose file cannot be written (a full volume: a small tmpfs filled
# up) while the program sits hidden in the notification area and the user
# types in notepad: the failure shows in an error box that stays on top of
# notepad; hot keys pressed while it is open still capture, but open no box on
# top of it: once it is answered, one more box tells their failures; every
# picture reaches the list, nothing half-written stays on the volume, and the
# program lives on. A main window that the user brings back from the tray
# icon while the box is open stays shown when the box is answered. With
# IgnoreSaveError on, the same capture shows no box.
# Needs root (mount); without it the test fails under CI=true and is skipped
# elsewhere.
set -u
NAME=capture_errors
source "$(dirname "$0")/common.sh"
judges mount umount || finish
new_work
full="$work/full"
mkdir -p "$full"
if ! mount -t tmpfs -o size=64k rv_full "$full" 2>"$work/mount.txt"; then
  judge_missing "a small volume ($(cat "$work/mount.txt"))"
  finish
fi
on_exit 'umount "$full"'
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
winfull=$(winpath "$full/")
boxes() { p boxes; }
state_is() { [ "$(wine "$bin/app_probe.exe" state 2>/dev/null | tr -d '\r')" = "$1" ]; }

write_ini() {
  clear_ini
  {
    printf '[CaptureSetting]\r\nName0=Shot\r\nMethod0=1\r\nOutPutImageList0=true\r\nOutPutFile0=true\r\nKey0=Ctrl+F1\r\n'
    printf '[Save]\r\nDir=%s\r\nName=Image\r\nStartIndex=1\r\nIgnoreSaveError=%s\r\n' "$winfull" "$1"
    printf '[General]\r\nMinimizeHide=true\r\n'
  } > "$bin/ravl_ap.ini"
}
# The program minimised into the notification area (MinimizeHide): its main
# window exists but is hidden.
start_hidden() {
  start
  # (Asked again until it is done: a request during the start-up may be lost.)
  wait_until '{ state_is hidden || wine "$bin/app_probe.exe" minimize >/dev/null 2>&1; } &&
    state_is hidden && [ -z "$(main_window)" ] && answers' 20
}
hot_key() { focus "$notepad_win"; xdotool key ctrl+F1; }

echo "typed text" > "$work/notes.txt"
open_notepad "$work/notes.txt"
write_ini false
start_hidden
check "the main window is hidden in the notification area" 'state_is hidden && [ -z "$(main_window)" ]'
hot_key
check_within 15 "the failed file shows in an error box" '[ "$(msgbox)" != none ]'
text=$(msgbox)
echo "box: $text"
check "the box names the file" '[[ "$text" == *"${winfull}Image1.bmp"* ]]'
echo "boxes: $(boxes)"
check "one box, on top" '[ "$(boxes)" = "1 1" ]'
check "the picture is in the list" '[ "$(count)" = 1 ]'
settled_shot "$out/box.png"
for try in 2 3; do
  hot_key
  check_within 10 "hot key $try while the box is open: the picture is in the list" '[ "$(count)" = "$try" ]'
  echo "boxes: $(boxes)"
  check "hot key $try: still one box" '[ "$(boxes)" = "1 1" ]'
done
p answer 1 >/dev/null
xdotool mousemove_relative 1 1 2>/dev/null
check_within 10 "once answered, one more box tells the later failures" \
  '[ "$(msgbox)" != none ] && [[ "$(msgbox)" != "$text" ]]'
echo "next box: $(msgbox)"
# (Each list entry takes the number after its file's.)
check "it names their files" '[[ "$(msgbox)" == *Image3.bmp* ]] && [[ "$(msgbox)" == *Image5.bmp* ]]'
check "one box, on top" '[ "$(boxes)" = "1 1" ]'
p answer 1 >/dev/null
xdotool mousemove_relative 1 1 2>/dev/null
check_within 10 "then no box is left" '[ "$(boxes)" = "0 0" ]'
check "and the main window is back in the notification area" 'state_is hidden && [ -z "$(main_window)" ]'
check "the program lives on with the three pictures" 'answers && [ "$(count)" = 3 ]'
check "nothing half-written on the volume" '[ "$(ls -A "$full")" = filler ]'
stop

# The user brings the window back from the tray icon while the box is open;
# answering the box leaves it shown (twice: the second box comes while it is shown).
start_hidden
tray=$(xdotool search --name 'Wine System Tray' 2>/dev/null | head -n 1)
check "Wine's tray window is there" '[ -n "$tray" ]'
eval "$(xdotool getwindowgeometry --shell "$tray")"
for try in 1 2; do
  hot_key
  check_within 15 "box $try: the failure shows in a box" '[ "$(boxes)" = "1 1" ]'
  if [ "$try" = 1 ]; then
    xdotool mousemove $((X + 10)) $((Y + 10)) click --repeat 2 --delay 80 1
    # (The pointer leaves the icon, or its tip stays on the screen.)
    xdotool mousemove 640 1000
    check_within 10 "the tray icon brought the program back while the box is open" 'state_is visible && [ "$(p shown)" = visible ]'
  fi
  p answer 1 >/dev/null
  check_within 10 "box $try answered: no box is left" '[ "$(boxes)" = "0 0" ]'
  check "and the main window stays shown" 'answers && state_is visible && [ "$(p shown)" = visible ]'
done
stop

write_ini true
start_hidden
hot_key
check_within 10 "IgnoreSaveError: the picture is in the list" '[ "$(count)" = 1 ]'
sleep 1
check "and no box" '[ "$(boxes)" = "0 0" ] && answers'
check "the main window stays in the notification area" 'state_is hidden && [ -z "$(main_window)" ]'
check "nothing half-written on the volume" '[ "$(ls -A "$full")" = filler ]'
stop
close_notepad
clear_ini
finish "a failed capture file is shown in one box at a time, on top, and the program lives on"
