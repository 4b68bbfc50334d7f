#!/usr/bin/env bash
# The main window as a user meets it: it appears with its title and layout
# (a screenshot is kept), a second start ends at once and brings the first
# forward, a minimised first instance is restored by a second start, one
# hidden in the notification area stays hidden, and a double click on the
# tray icon restores it.
set -u
exe="${RV_BUILD_WIN:?}/bin/Ravelin.exe"
out="${RV_BUILD_WIN}/e2e"
mkdir -p "$out"
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }

# Window ids of Wine's application window: X windows named like the title.
app_window() { xdotool search --name '^Ravelin - Light -$' 2>/dev/null | head -n 1; }
# Ask Wine itself about a window of class TApplication through a tiny probe.
probe="${RV_BUILD_WIN}/bin/app_probe.exe"

wine "$exe" >/dev/null 2>&1 &
first=$!
for _ in $(seq 1 100); do [ -n "$(app_window)" ] && break; sleep 0.2; done
sleep 2
check "main window appears" '[ -n "$(app_window)" ]'
import -window root "$out/main_window.png" 2>/dev/null
check "screenshot taken" '[ -s "$out/main_window.png" ]'
check "application window found by class and title" '[ "$(wine "$probe" state 2>/dev/null | tr -d "\r")" = visible ]'

# A second start ends at once.
start=$(date +%s%N)
timeout 20 wine "$exe" >/dev/null 2>&1
rc=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "second start ends (rc $rc, ${ms} ms)" '[ $rc -eq 0 ] && [ $ms -lt 10000 ]'
check "first instance still runs" 'kill -0 $first 2>/dev/null'

# Minimised (not hidden): the second start restores it.
wine "$probe" minimize-keep >/dev/null 2>&1
sleep 1
check "first instance minimised" '[ "$(wine "$probe" state | tr -d "\r")" = iconic ]'
timeout 20 wine "$exe" >/dev/null 2>&1
sleep 1
check "second start restored the minimised first" '[ "$(wine "$probe" state | tr -d "\r")" = visible ]'

# Minimised into the notification area (MinimizeHide): the second start leaves it hidden.
wine "$probe" minimize >/dev/null 2>&1
sleep 1
check "first instance hidden in the notification area" '[ "$(wine "$probe" state | tr -d "\r")" = hidden ]'
timeout 20 wine "$exe" >/dev/null 2>&1
sleep 1
check "second start left the hidden first hidden" '[ "$(wine "$probe" state | tr -d "\r")" = hidden ]'

# A double click on the icon in Wine's tray window restores it.
tray=$(xdotool search --name 'Wine System Tray' 2>/dev/null | head -n 1)
if [ -n "$tray" ]; then
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  xdotool mousemove $((X + 10)) $((Y + 10)) click --repeat 2 --delay 80 1
  sleep 1.5
  check "tray double click restored the window" '[ "$(wine "$probe" state | tr -d "\r")" = visible ]'
else
  echo "FAILED: no Wine System Tray window"; fail=1
fi

wine "$probe" exit >/dev/null 2>&1
for _ in $(seq 1 50); do kill -0 $first 2>/dev/null || break; sleep 0.2; done
check "program ended by the close box" '! kill -0 $first 2>/dev/null'
kill $first 2>/dev/null
exit $fail
