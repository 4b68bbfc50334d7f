#!/usr/bin/env bash
# The snapshot key (Alt+F1) while another program has the keyboard, on the
# real program beside Wine's notepad: a short press (xdotool's key, a few
# milliseconds down, shorter than the 10 ms poll can be sure to see) gives one
# snapshot, also with notepad focused; held for 1.2 s it gives three (at once,
# then each time more than 500 ms have passed); an extra modifier gives none;
# with the program focused a press gives one, not two. The key is not taken
# from the other program: notepad still gets the keys typed after it, and
# another program can still make Alt+F1 its hot key. With the snapshot
# switched off in the settings the key does nothing.
set -u
NAME=capture_snapshot_key
source "$(dirname "$0")/common.sh"
settings() {  # $1: DirectXSnap
  printf '[DXCaptureSetting]\r\nDirectXSnap=%s\r\nKey=Alt+F1\r\nMethod=1\r\nCursor=false\r\nSaveFormat=0\r\nColor=0\r\n' "$1"
  printf 'OutPutFile=false\r\nOutPutImageList=true\r\nOutPutClipBoard=false\r\nOutPutPrinter=false\r\n'
  printf '[Save]\r\nWarning=false\r\n'
}

text="$out/text.txt"
printf 'Some text in notepad.' > "$text"
open_notepad "$text"

# 1. The snapshot on: presses while notepad has the keyboard.
clear_ini
settings true > "$bin/ravl_ap.ini"
start
n0=$(count)
focus "$notepad_win"
xdotool key alt+F1
wait_count $((n0 + 1))
check "a short Alt+F1 in notepad gives one snapshot ($(( $(count) - n0 )))" '[ "$(count)" = $((n0 + 1)) ]'
focus "$notepad_win"
xdotool key alt+F1
wait_count $((n0 + 2))
check "a second short press gives one more ($(( $(count) - n0 )))" '[ "$(count)" = $((n0 + 2)) ]'
focus "$notepad_win"
xdotool keydown alt F1; sleep 1.2; xdotool keyup F1 alt
wait_count $((n0 + 5))
check "Alt+F1 held 1.2 s in notepad gives three ($(( $(count) - n0 - 2 )))" '[ "$(count)" = $((n0 + 5)) ]'
focus "$notepad_win"
# (F1 let go first: xdotool's key would let the modifiers go first, leaving
# Alt+F1 down for a moment)
xdotool keydown shift alt F1; xdotool keyup F1; xdotool keyup alt shift
# Nothing may come: a picture within 1.5 s fails at once.
wait_until -q '[ "$(count)" != $((n0 + 5)) ]' 1.5
check "Alt+Shift+F1 in notepad gives none ($(( $(count) - n0 - 5 )))" '[ "$(count)" = $((n0 + 5)) ]'
focus
xdotool key alt+F1
wait_count $((n0 + 6))
check "a short Alt+F1 in the program's window gives one ($(( $(count) - n0 - 5 )))" '[ "$(count)" = $((n0 + 6)) ]'
check "Alt+F1 stays free for other programs' hot keys" \
  '[ "$(wine "$probe" freekey 112 1 2>/dev/null | tr -d "\r")" = free ]'
# Typing in notepad after the snapshot key: the letters land in its text (a
# key taken from notepad would leave a lone Alt there, which opens its menu).
read -r ex ey _ < <(wine "$probe" client Notepad 2>/dev/null | tr -d '\r')
focus "$notepad_win"
xdotool mousemove $((ex + 300)) $((ey + 200)) click 1
xdotool key ctrl+End
n1=$(count)
xdotool key alt+F1
wait_count $((n1 + 1))
xdotool key q w
check_within 5 "notepad still gets the keys typed after Alt+F1 ($(wine "$probe" text Notepad 2>/dev/null | tr -d '\r\n' | tail -c 20))" \
  '[ "$(wine "$probe" text Notepad 2>/dev/null | tr -d "\r\n" | tail -c 2)" = qw ]'
stop

# 2. The snapshot off: the key gives nothing and stays free for others.
clear_ini
settings false > "$bin/ravl_ap.ini"
start
n0=$(count)
focus "$notepad_win"
xdotool key alt+F1
wait_until -q '[ "$(count)" != $n0 ]' 1.5
check "with the snapshot off Alt+F1 gives none ($(( $(count) - n0 )))" '[ "$(count)" = $n0 ]'
stop

close_notepad
clear_ini
finish
