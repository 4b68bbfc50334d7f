#!/usr/bin/env bash
# The mouse on the real main window, driven through the X server as a user's
# mouse would be: a picture dropped on the window is selected in the list; in
# select mode a drag from picture point (50,60) to (10,20) shows the
# normalised rectangle in status panel 1 and leaves the dotted shape on the
# screen; the shape is resized by its corner and moved by its inside; a double
# click crops the entry, which then counts as unsaved when the program ends.
set -u
NAME=mouse
source "$(dirname "$0")/common.sh"

# A 160 x 120 picture of one colour; the shape's dotted pen inverts it.
convert-im6.q16 -size 160x120 'xc:rgb(0,128,255)' "BMP3:$out/pick.bmp"
inverted='#FF7F00'

wine "$exe" >/dev/null 2>&1 &
prog=$!
wait_until '[ "$(p origin TScrollBox)" != "" ] && [ "$(p origin TScrollBox)" != none ] && answers' 30
for w in $(xdotool search --name '^Ravelin - Light -$' 2>/dev/null); do xdotool windowfocus "$w" 2>/dev/null; done

p drop "$(winepath -w "$out/pick.bmp")"
wait_until '[ "$(p item 0 2)" = 160x120 ]' 10
check "dropped picture is in the list" '[ "$(p item 0 2)" = 160x120 ]'
p select 0
read -r sx sy _ _ <<<"$(p origin TScrollBox)"
at() { echo $((sx + $1)) $((sy + $2)); }
# drag X Y X Y...: the button goes down at the first picture point and the
# pointer moves through the others; the caller lets go.
drag() {
  xdotool mousemove $(at "$1" "$2") mousedown 1
  shift 2
  while [ $# -ge 2 ]; do xdotool mousemove $(at "$1" "$2"); shift 2; done
}
# The screen shows colour $3 (#RRGGBB) at scroll-box client point ($1,$2).
shows() {
  screenshot "$out/shot.png"
  convert-im6.q16 "$out/shot.png" -crop "1x1+$((sx + $1))+$((sy + $2))" +repage -depth 8 txt:- | grep -q "$3"
}
# Inverted pixels of the screen in a one-pixel column x, rows y0..y1 (scroll-box client coordinates).
column() {
  screenshot "$out/shot.png"
  convert-im6.q16 "$out/shot.png" -crop "1x$(($3 - $2 + 1))+$((sx + $1))+$((sy + $2))" +repage txt:- | grep -c "$inverted"
}
wait_until 'shows 80 60 "#0080FF"' 10

# The tool button "領域選択": the first button of the sixth tool bar.
read -r tx ty _ _ <<<"$(p origin ToolbarWindow32 5)"
xdotool mousemove $((tx + 10)) $((ty + 10)) click 1

drag 50 60  40 50  30 40  10 20
wait_until -q '[ "$(p status 1 | tr -d "\t")" = "(10,20) > (50,60)" ]' 5
panel=$(p status 1 | tr -d "\t")
check "drag shows the normalised rectangle (got '$panel')" '[ "$panel" = "(10,20) > (50,60)" ]'
xdotool mouseup 1
check_within 5 "panel 1 no longer shows the rectangle after release" '[ "$(p status 1 | tr -d "\t")" != "(10,20) > (50,60)" ]'
check_within 5 "shape's left edge on the screen" '[ "$(column 10 22 58)" -ge 10 ]'
check_within 5 "shape's right edge on the screen" '[ "$(column 50 22 58)" -ge 10 ]'
screenshot "$out/selected.png"

# Resize by the bottom-right corner (picture point (50,60)) to (70,80).
drag 50 60  60 70  70 80
xdotool mouseup 1
check_within 5 "resized: right edge at 70" '[ "$(column 70 25 75)" -ge 10 ]'
check_within 5 "resized: old right edge gone" '[ "$(column 50 25 75)" -eq 0 ]'

# Move by the inside: 10 to the right and 10 down.
drag 40 50  45 55  50 60
xdotool mouseup 1
check_within 5 "moved: right edge at 80" '[ "$(column 80 35 85)" -ge 10 ]'
check_within 5 "moved: left edge at 20" '[ "$(column 20 35 85)" -ge 10 ]'
check_within 5 "moved: old left edge gone" '[ "$(column 10 35 85)" -eq 0 ]'
screenshot "$out/moved.png"

# A double click inside crops the entry to the shape: (20,30)-(80,90).
xdotool mousemove $(at 50 60)
xdotool click --repeat 2 --delay 60 1
wait_until -q '[ "$(p item 0 2)" = 61x61 ]' 5
check "double click cropped the entry (size $(p item 0 2))" '[ "$(p item 0 2)" = 61x61 ]'

# The cropped entry is unsaved: ending the program asks first; No keeps it running.
p close
check_within 5 "ending asks about the unsaved picture" 'p msgbox | grep -q "保存していない画像"'
p answer 7
# The answer is handled once the box is gone and the program answers again.
wait_until '[ "$(p msgbox)" = none ] && answers' 10
check "No keeps the program running" 'kill -0 $prog 2>/dev/null && [ "$(p msgbox)" = none ]'
p close
wait_until '[ "$(p msgbox)" != none ]' 5
p answer 6
check_within 10 "Yes ends the program" '! kill -0 $prog 2>/dev/null'
kill $prog 2>/dev/null
finish
