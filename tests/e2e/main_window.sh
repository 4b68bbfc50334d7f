#!/usr/bin/env bash
# The main window as a user meets it: it appears with its title and layout
# (a screenshot is kept), a second start ends at once and brings the first
# forward, a minimised first instance is restored by a second start, one
# hidden in the notification area stays there (the second start just ends),
# and a double click on the tray icon restores it.
set -u
NAME=main_window
source "$(dirname "$0")/common.sh"

# Window ids of Wine's application window: X windows named like the title.
app_window() { xdotool search --name '^Ravelin - Light -$' 2>/dev/null | head -n 1; }
# Ask Wine itself about a window of class TApplication through a tiny probe.
app_probe="$bin/app_probe.exe"
state_is() { [ "$(wine "$app_probe" state 2>/dev/null | tr -d '\r')" = "$1" ]; }

wine "$exe" >/dev/null 2>&1 &
first=$!
wait_until '[ -n "$(app_window)" ] && answers' 30
check "main window appears" '[ -n "$(app_window)" ]'
# The screenshot shows the program's own layout: the white list on the left,
# the gray picture pane on the right (taken again until the window is painted).
pixel() { convert-im6.q16 "$out/main_window.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null; }
painted() {
  # The window may still be placed while it paints: its geometry is read each time.
  eval "$(xdotool getwindowgeometry --shell "$(main_window)")"
  screenshot "$out/main_window.png"
  [ "$(pixel $((X + 100)) $((Y + HEIGHT / 2)))" = FFFFFF ] && [ "$(pixel $((X + WIDTH - 60)) $((Y + HEIGHT / 2)))" = 808080 ]
}
wait_until -q painted 30
check "screenshot shows the white list ($(pixel $((X + 100)) $((Y + HEIGHT / 2))))" \
  '[ "$(pixel $((X + 100)) $((Y + HEIGHT / 2)))" = FFFFFF ]'
check "screenshot shows the gray picture pane ($(pixel $((X + WIDTH - 60)) $((Y + HEIGHT / 2))))" \
  '[ "$(pixel $((X + WIDTH - 60)) $((Y + HEIGHT / 2)))" = 808080 ]'
check "application window found by class and title" 'state_is visible'

# A second start ends at once.
start=$(date +%s%N)
timeout 20 wine "$exe" >/dev/null 2>&1
rc=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "second start ends (rc $rc, ${ms} ms)" '[ $rc -eq 0 ] && [ $ms -lt 10000 ]'
check "first instance still runs" 'kill -0 $first 2>/dev/null'

# Minimised (not hidden): a second start restores it. Minimised into the
# notification area (MinimizeHide): the second start ends and leaves it there.
# (The cases come on descriptor 3: Wine's processes read standard input.)
while IFS='|' read -r action state gone after back <&3; do
  wine "$app_probe" "$action" >/dev/null 2>&1
  wait_until "state_is $state" 10
  check "$gone" "state_is $state"
  timeout 20 wine "$exe" >/dev/null 2>&1
  rc=$?
  check "the second start ended (rc $rc)" '[ $rc -eq 0 ]'
  [ "$after" = visible ] && wait_until 'state_is visible' 10
  check "$back" "state_is $after && answers"
done 3<<'CASES'
minimize-keep|iconic|first instance minimised|visible|second start restored the minimised first
minimize|hidden|first instance hidden in the notification area|hidden|second start left the first hidden in the notification area
CASES
check "its main window is not shown" '[ -z "$(main_window)" ]'
# Hidden again for the tray icon's turn.
wine "$app_probe" minimize >/dev/null 2>&1
wait_until 'state_is hidden' 10

# A double click on the icon in Wine's tray window restores it.
tray=$(xdotool search --name 'Wine System Tray' 2>/dev/null | head -n 1)
if [ -n "$tray" ]; then
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  xdotool mousemove $((X + 10)) $((Y + 10)) click --repeat 2 --delay 80 1
  wait_until 'state_is visible' 10
  check "tray double click restored the window" 'state_is visible'
  # The pointer leaves the icon, or its tip stays on the screen into the next test's pictures.
  xdotool mousemove 640 1000
else
  bad "no Wine System Tray window"
fi

wine "$app_probe" exit >/dev/null 2>&1
wait_until '! kill -0 $first 2>/dev/null' 10
check "program ended by the close box" '! kill -0 $first 2>/dev/null'
kill $first 2>/dev/null
finish
