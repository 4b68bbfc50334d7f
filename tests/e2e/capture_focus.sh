#!/usr/bin/env bash
# Captures that hide the main window while they run, started by hot key while
# the user types in notepad with the main window shown beside it: after each
# run the main window is back on the screen, but the keyboard stays with
# notepad, so that what the user types next lands there; several times in a
# row for every such command (the screen, the active window, its client area,
# the window under the pointer, a rectangle drawn with the mouse, the scroll
# capture), and an active-window capture takes notepad's window, not Wine's
# tray window. A user who started the capture from the main window gets the
# keyboard back there.
set -u
NAME=capture_focus
source "$(dirname "$0")/common.sh"
new_work

# (Rows: command, method, its hot key as xdotool and as the settings file
# name it, what it takes. Commands 0 and 11 are set as the screen command and
# the scroll capture come: they hide the window and wait half a second; the
# scroll capture picks a control with the mouse and presses Page Down.)
COMMANDS='0|1|ctrl+F1|Ctrl+F1|the screen
1|6|ctrl+F2|Ctrl+F2|the active window
2|7|ctrl+F3|Ctrl+F3|the active window'"'"'s client area
3|2|ctrl+F4|Ctrl+F4|the window under the pointer
4|5|ctrl+F5|Ctrl+F5|a rectangle drawn on notepad
11|4|ctrl+shift+F4|Shift+Ctrl+F4|the scroll capture of notepad'"'"'s text'
clear_ini
{
  printf '[CaptureSetting]\r\n'
  while IFS='|' read -r i method _ key _; do
    printf 'Method%s=%s\r\nKey%s=%s\r\nHideForm%s=true\r\nOutPutImageList%s=true\r\n' "$i" "$method" "$i" "$key" "$i" "$i"
    case $i in
      0) printf 'Cursor0=true\r\nWaitTimer0=true\r\nWaitTime0=5\r\n'; continue ;;
      11) printf 'SelectMouse11=true\r\nWaitTimer11=true\r\nWaitTime11=5\r\nScrollMethod11=2\r\n'; continue ;;
    esac
    printf 'Name%s=Hide%s\r\nSelectMouse%s=false\r\nWaitTimer%s=false\r\nFreqTimer%s=false\r\n' "$i" "$i" "$i" "$i" "$i"
    printf 'OutPutFile%s=false\r\nOutPutClipBoard%s=false\r\nOutPutPrinter%s=false\r\n' "$i" "$i" "$i"
  done <<<"$COMMANDS"
} > "$bin/ravl_ap.ini"

: > "$work/notes.txt"
open_notepad "$work/notes.txt"
start
# (The main window itself: the application window has the same title.)
shown() { [ "$(p shown)" = visible ]; }
check "the main window is shown" 'shown'
notes() { timeout 10 wine "$probe" text Notepad 2>/dev/null | tr -d '\r\n'; }
read -r nw nh ncw nch < <(wine "$probe" winsize Notepad 2>/dev/null | tr -d '\r')
# The user clicks into notepad's text once, beside the main window, and then
# only types and presses hot keys; the pointer rests there (the window under
# the pointer is notepad).
read -r cx cy _ < <(wine "$probe" client Notepad 2>/dev/null | tr -d '\r')
xdotool mousemove $((cx + 60)) $((cy + 60)) click 1
typed=
for round in 1 2 3; do
  while IFS='|' read -r i _ key _ what <&3; do
    n0=$(count)
    xdotool key "$key"
    if [ "$i" = 4 ]; then
      # The selection's overlay takes the mouse and the keyboard meanwhile.
      wait_until '[ "$(wine "$probe" overlay 2>/dev/null | tr -d "\r")" = up ]' 10
      mouse_drag $((cx + 100)) $((cy + 100)) $((cx + 300)) $((cy + 200))
      xdotool mousemove $((cx + 60)) $((cy + 60))
    elif [ "$i" = 11 ]; then
      # The user picks notepad's text; the capture presses Page Down in it.
      wait_until '[ "$(wine "$probe" overlay 2>/dev/null | tr -d "\r")" = up ]' 10
      xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
    fi
    wait_count $((n0 + 1))
    # The run has ended: the program answers and its window is shown again.
    wait_until 'answers && shown' 10
    check "round $round, $what: one picture, the main window shown again" \
      '[ "$(count)" = $((n0 + 1)) ] && shown'
    case $i in
      1 | 3) check "round $round: $what is notepad's window ($(last_size), notepad ${nw}x${nh})" '[ "$(last_size)" = "${nw}x${nh}" ]' ;;
      2) check "round $round: $what is notepad's ($(last_size), notepad ${ncw}x${nch})" '[ "$(last_size)" = "${ncw}x${nch}" ]' ;;
      4) check "round $round: $what ($(last_size))" '[ "$(last_size)" = 201x101 ]' ;;
    esac
    word="r${round}c${i}"
    xdotool type --delay 30 "$word "
    typed="$typed$word "
    check_within 5 "round $round, after $what: the typed \"$word\" reached notepad" '[ "$(notes)" = "$typed" ]'
    check "notepad keeps the keyboard ($(p keyboard))" '[ "$(p keyboard)" = "Notepad Edit" ]'
  done 3<<<"$COMMANDS"
done
echo "notepad: $(notes)"
# (Kept to look at: the main window on the screen beside notepad's text.)
settled_shot "$out/after.png"

# Started from the main window (the user clicked into its list), the capture
# gives the main window the keyboard back, on the list.
eval "$(xdotool getwindowgeometry --shell "$(main_window)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
xdotool mousemove $((X + 100)) $((Y + HEIGHT / 2)) click 1
wait_until '[ "$(p keyboard)" = "TMainForm SysListView32" ]' 5
for round in 1 2; do
  n0=$(count)
  xdotool key ctrl+F1
  wait_count $((n0 + 1))
  wait_until 'answers && shown' 10
  check "from the main window, round $round: one picture, the main window has the keyboard again ($(p keyboard))" \
    '[ "$(count)" = $((n0 + 1)) ] && [ "$(p keyboard)" = "TMainForm SysListView32" ]'
done
check "and notepad got nothing more" '[ "$(notes)" = "$typed" ]'

stop
close_notepad
clear_ini
finish "captures that hide the main window leave the keyboard with the program the user types in"
