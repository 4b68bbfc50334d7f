#!/usr/bin/env bash
# The capture keys on the real program: the polled snapshot key held for 1.2 s
# runs three snapshots (at once, then each time more than 500 ms have passed);
# a hot key already taken by another program is skipped without a message and
# the other hot keys still work; the window pick over another program's window
# takes the window, its client area or the control under the pointer.
# The sleeps left are the user's input: how long a key or button is held, and
# the pause between pressing the command's key and clicking on the window.
set -u
NAME=capture_keys
source "$(dirname "$0")/common.sh"

# 1. The snapshot key (Alt+F1), polled every 10 ms, held for 1.2 s: snapshots
# at 0, just after 500 and just after 1000 ms, to the list only.
clear_ini
{
  printf '[DXCaptureSetting]\r\nDirectXSnap=true\r\nKey=Alt+F1\r\nMethod=1\r\nCursor=false\r\nSaveFormat=0\r\nColor=0\r\n'
  printf 'OutPutFile=false\r\nOutPutImageList=true\r\nOutPutClipBoard=false\r\nOutPutPrinter=false\r\n'
} > "$bin/ravl_ap.ini"
start
n0=$(count)
focus
xdotool keydown alt F1; sleep 1.2; xdotool keyup F1 alt
wait_count $((n0 + 3))
check "snapshot key held 1.2 s gives three pictures ($(( $(count) - n0 )))" '[ "$(count)" = $((n0 + 3)) ]'
# Released and pressed again: one more at once.
focus
xdotool keydown alt F1; sleep 0.2; xdotool keyup F1 alt
wait_count $((n0 + 4))
check "a new short press gives one more ($(( $(count) - n0 )))" '[ "$(count)" = $((n0 + 4)) ]'
# An extra modifier does not match the key.
focus
xdotool keydown shift alt F1; sleep 0.3; xdotool keyup F1 alt shift
# Nothing may come: a picture within 1.5 s of the release fails at once.
wait_until -q '[ "$(count)" != $((n0 + 4)) ]' 1.5
check "Alt+Shift+F1 gives none ($(( $(count) - n0 )))" '[ "$(count)" = $((n0 + 4)) ]'
stop

# 2. Ctrl+F2 (command 1's key) held by another program before the start.
clear_ini
hold="$out/hold.txt"
wine "$probe" holdkey 113 2 40 > "$hold" 2>/dev/null &
holdpid=$!
wait_until 'grep -q held "$hold" 2>/dev/null' 10
check "another program holds Ctrl+F2" 'grep -q held "$hold"'
start
box=$(timeout 10 wine "$probe" msgbox 2>/dev/null | tr -d '\r')
check "the program starts without a message box ($box)" '[ "$box" = none ]'
check "its other hot keys are registered (Ctrl+F1, Ctrl+F3, Ctrl+Shift+F4)" \
  '[ "$(wine "$probe" freekey 112 2 2>/dev/null | tr -d "\r")" = taken ] &&
   [ "$(wine "$probe" freekey 114 2 2>/dev/null | tr -d "\r")" = taken ] &&
   [ "$(wine "$probe" freekey 115 6 2>/dev/null | tr -d "\r")" = taken ]'
n0=$(count)
focus
xdotool key ctrl+F1
wait_count $((n0 + 1))
geom=$(screen_geom)
check "Ctrl+F1 still captures the screen ($(last_size), screen $geom)" '[ "$(count)" = $((n0 + 1)) ] && [ "$(last_size)" = "$geom" ]'
kill $holdpid 2>/dev/null
stop
wait $holdpid 2>/dev/null

# 3. The window pick over scrolldoc: commands 5, 6 and 7 pick with the mouse
# (window, client area, control), the program's window stays up.
clear_ini
{
  printf '[CaptureSetting]\r\n'
  for i in 5 6 7; do
    printf 'Name%s=Pick%s\r\nMethod%s=%s\r\nSelectMouse%s=true\r\nHideForm%s=false\r\nWaitTimer%s=false\r\nFreqTimer%s=false\r\n' \
      $i $i $i $((i - 3)) $i $i $i $i
    printf 'OutPutImageList%s=true\r\nOutPutFile%s=false\r\nOutPutClipBoard%s=false\r\nOutPutPrinter%s=false\r\nColor%s=0\r\n' $i $i $i $i $i
  done
  printf '[General]\r\nStopKey=27\r\nStopMouseKey=2\r\n'
} > "$bin/ravl_ap.ini"
start
wine "$bin/scrolldoc.exe" 1000 --left 420 --top 120 >/dev/null 2>&1 &
docpid=$!
wait_until '[ -n "$(xdotool search --onlyvisible --name "^scrolldoc\$" 2>/dev/null)" ] && [ -n "$(wine "$probe" winsize RvScrollDoc 2>/dev/null)" ]' 10
read -r ww wh cw ch < <(wine "$probe" winsize RvScrollDoc 2>/dev/null | tr -d '\r')
px=570; py=300
read -r ow oh < <(wine "$probe" pointwin $px $py 2>/dev/null | tr -d '\r')
for i in 5 6 7; do
  case $i in 5) want="${ww}x${wh}"; what=window;; 6) want="${cw}x${ch}"; what="client area";; 7) want="${ow}x${oh}"; what=control;; esac
  n0=$(count)
  xdotool mousemove $px $py; sleep 0.3
  wine "$probe" hotkey $i >/dev/null 2>&1
  sleep 0.8
  xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
  wait_count $((n0 + 1))
  check "pick of the $what gives one picture of $want ($(last_size))" '[ "$(count)" = $((n0 + 1)) ] && [ "$(last_size)" = "$want" ]'
done
kill $docpid 2>/dev/null
stop
clear_ini
finish
