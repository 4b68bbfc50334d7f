#!/usr/bin/env bash
# The mouse on the real main window, driven through the X server as a user's
# mouse would be: a picture dropped on the window is selected in the list; in
# select mode a drag from picture point (50,60) to (10,20) shows the
# normalised rectangle in status panel 1 and leaves the dotted shape on the
# screen; the shape is resized by its corner and moved by its inside; a double
# click crops the entry, which then counts as unsaved when the program ends.
set -u
exe="${RV_BUILD_WIN:?}/bin/Ravelin.exe"
probe="${RV_BUILD_WIN}/bin/main_probe.exe"
out="${RV_BUILD_WIN}/e2e/mouse"
mkdir -p "$out"
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }
p() { wine "$probe" "$@" 2>/dev/null | tr -d '\r'; }

# A 160 x 120 picture of one colour; the shape's dotted pen inverts it.
convert-im6.q16 -size 160x120 'xc:rgb(0,128,255)' "BMP3:$out/pick.bmp"
inverted='#FF7F00'

wine "$exe" >/dev/null 2>&1 &
prog=$!
for _ in $(seq 1 100); do [ "$(p origin TScrollBox)" != "" ] && [ "$(p origin TScrollBox)" != none ] && break; sleep 0.2; done
sleep 1
for w in $(xdotool search --name '^Ravelin - Light -$' 2>/dev/null); do xdotool windowfocus "$w" 2>/dev/null; done

p drop "$(winepath -w "$out/pick.bmp")"
for _ in $(seq 1 50); do [ "$(p item 0 2)" = 160x120 ] && break; sleep 0.2; done
check "dropped picture is in the list" '[ "$(p item 0 2)" = 160x120 ]'
p select 0
sleep 0.5

# The tool button "領域選択": the first button of the sixth tool bar.
read -r tx ty _ _ <<<"$(p origin ToolbarWindow32 5)"
xdotool mousemove $((tx + 10)) $((ty + 10)) click 1
sleep 0.3
read -r sx sy _ _ <<<"$(p origin TScrollBox)"
at() { echo $((sx + $1)) $((sy + $2)); }
# Inverted pixels of the screen in a one-pixel column x, rows y0..y1 (scroll-box client coordinates).
column() {
  import -window root "$out/shot.png" 2>/dev/null
  convert-im6.q16 "$out/shot.png" -crop "1x$(($3 - $2 + 1))+$((sx + $1))+$((sy + $2))" +repage txt:- | grep -c "$inverted"
}

xdotool mousemove $(at 50 60) mousedown 1
xdotool mousemove $(at 40 50)
xdotool mousemove $(at 30 40)
xdotool mousemove $(at 10 20)
sleep 0.5
panel=$(p status 1 | tr -d "\t")
check "drag shows the normalised rectangle (got '$panel')" '[ "$panel" = "(10,20) > (50,60)" ]'
xdotool mouseup 1
sleep 0.5
check "panel 1 no longer shows the rectangle after release" '[ "$(p status 1 | tr -d "\t")" != "(10,20) > (50,60)" ]'
import -window root "$out/selected.png" 2>/dev/null
check "shape's left edge on the screen" '[ "$(column 10 22 58)" -ge 10 ]'
check "shape's right edge on the screen" '[ "$(column 50 22 58)" -ge 10 ]'

# Resize by the bottom-right corner (picture point (50,60)) to (70,80).
xdotool mousemove $(at 50 60)
sleep 0.2
xdotool mousedown 1
xdotool mousemove $(at 60 70)
xdotool mousemove $(at 70 80)
xdotool mouseup 1
sleep 0.5
check "resized: right edge at 70" '[ "$(column 70 25 75)" -ge 10 ]'
check "resized: old right edge gone" '[ "$(column 50 25 75)" -eq 0 ]'

# Move by the inside: 10 to the right and 10 down.
xdotool mousemove $(at 40 50)
sleep 0.2
xdotool mousedown 1
xdotool mousemove $(at 45 55)
xdotool mousemove $(at 50 60)
xdotool mouseup 1
sleep 0.5
check "moved: right edge at 80" '[ "$(column 80 35 85)" -ge 10 ]'
check "moved: left edge at 20" '[ "$(column 20 35 85)" -ge 10 ]'
check "moved: old left edge gone" '[ "$(column 10 35 85)" -eq 0 ]'
import -window root "$out/moved.png" 2>/dev/null

# A double click inside crops the entry to the shape: (20,30)-(80,90).
xdotool mousemove $(at 50 60)
sleep 0.2
xdotool click --repeat 2 --delay 60 1
for _ in $(seq 1 25); do [ "$(p item 0 2)" = 61x61 ] && break; sleep 0.2; done
check "double click cropped the entry (size $(p item 0 2))" '[ "$(p item 0 2)" = 61x61 ]'

# The cropped entry is unsaved: ending the program asks first; No keeps it running.
p close
for _ in $(seq 1 25); do [ "$(p msgbox)" != none ] && break; sleep 0.2; done
check "ending asks about the unsaved picture" 'p msgbox | grep -q "保存していない画像"'
p answer 7
sleep 1
check "No keeps the program running" 'kill -0 $prog 2>/dev/null && [ "$(p msgbox)" = none ]'
p close
for _ in $(seq 1 25); do [ "$(p msgbox)" != none ] && break; sleep 0.2; done
p answer 6
for _ in $(seq 1 50); do kill -0 $prog 2>/dev/null || break; sleep 0.2; done
check "Yes ends the program" '! kill -0 $prog 2>/dev/null'
kill $prog 2>/dev/null
exit $fail
