#!/usr/bin/env bash
# More captures on the real program, driven with xdotool and the probe: the
# rectangle drag (press, release, move, press) gives a picture of
# (|dx|+1) x (|dy|+1) with the screen's pixels; Escape and the right button
# abort it with no picture and no XOR traces; a repeat command with count 3
# gives three pictures, and one with the same-picture skip on a static screen;
# clipboard output is readable by another process as CF_DIB; with ClipCopy on
# a picture put on the clipboard by another process is captured, text is not.
# The sleeps left are the user's input: how long a button is held, pauses
# between a press and the next move of the pointer.
set -u
NAME=capture_more
source "$(dirname "$0")/common.sh"
# steady_shot FILE GEOM [SECONDS]: a screenshot of the whole screen into FILE,
# taken again until region GEOM (WxH+X+Y) is the same in two shots in a row, so
# that a window still painting is not caught half drawn.
steady_shot() {
  steady_file=$1 steady_geom=$2 steady_prev="$out/steady_prev.png"
  screenshot "$steady_prev"
  wait_until -q 'screenshot "$steady_file" && same_region "$steady_prev" "$steady_file" "$steady_geom" || { cp "$steady_file" "$steady_prev"; false; }' "${3:-10}"
}
geom=$(screen_geom)
savedir="$out/shots"; mkdir -p "$savedir"
winsave=$(winepath -w "$savedir/" 2>/dev/null)

# Command 5: the rectangle (window kept, list and file output); 6: repeat three
# times half a second apart (window hidden); 7: clipboard output only.
# Missing keys read as the record's plain defaults, so each command is spelt out.
write_ini() {  # $1: SkipSamePicture
  {
    printf '[CaptureSetting]\r\n'
    printf 'Name5=Rect\r\nMethod5=5\r\nHideForm5=false\r\nWaitTimer5=false\r\nFreqTimer5=false\r\n'
    printf 'OutPutImageList5=true\r\nOutPutFile5=true\r\nOutPutClipBoard5=false\r\nOutPutPrinter5=false\r\nSaveFormat5=0\r\nColor5=0\r\n'
    printf 'Name6=Repeat\r\nMethod6=1\r\nHideForm6=true\r\nWaitTimer6=false\r\nFreqTimer6=true\r\nFreqTime6=5\r\nMaxCapture6=3\r\n'
    printf 'OutPutImageList6=true\r\nOutPutFile6=false\r\nOutPutClipBoard6=false\r\nOutPutPrinter6=false\r\nColor6=0\r\n'
    printf 'Name7=Clip\r\nMethod7=1\r\nHideForm7=true\r\nWaitTimer7=false\r\nFreqTimer7=false\r\n'
    printf 'OutPutImageList7=false\r\nOutPutFile7=false\r\nOutPutClipBoard7=true\r\nOutPutPrinter7=false\r\nColor7=0\r\n'
    printf '[ClipCaptureSetting]\r\nColor=0\r\nOutPutImageList=true\r\nOutPutFile=false\r\nOutPutClipBoard=false\r\nOutPutPrinter=false\r\n'
    printf '[General]\r\nClipCopy=true\r\nStopKey=27\r\nStopMouseKey=2\r\n'
    printf '[Save]\r\nDir=%s\r\nName=Rect\r\nImgNameFormat=%%F%%I\r\nIndexDigit=1\r\nSkipSamePicture=%s\r\n' "$winsave" "$1"
  } > "$bin/ravl_ap.ini"
}

clear_ini
write_ini false
start
n0=$(count)

# 1. Rectangle: press and release at one corner, move, press at the other.
# Over the program's own window: Wine sees the buttons only over its windows.
# The list and picture view, where clicks that reach the window later do nothing.
read -r wx wy < <(xdotool getwindowgeometry "$(main_window)" | awk '/Position/{split($2,a,","); print a[1], a[2]}')
x1=$((wx + 450)); y1=$((wy + 320)); x2=$((wx + 60)); y2=$((wy + 180))   # right to left, bottom to top
want="$(( x1 - x2 + 1 ))x$(( y1 - y2 + 1 ))"
# The screen as the command will freeze it: the freshly started window fully painted.
steady_shot "$out/before.png" "$want+$x2+$y2"
wine "$probe" hotkey 5 >/dev/null 2>&1
focus
xdotool mousemove $x1 $y1; sleep 0.4
xdotool mousedown 1; sleep 0.2; xdotool mouseup 1; sleep 0.4
xdotool mousemove $x2 $y2; sleep 0.4
xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
wait_count $((n0 + 1))
check "rectangle gives one more picture" '[ "$(count)" = $((n0 + 1)) ]'
check "rectangle picture is $want ($(last_size))" '[ "$(last_size)" = "$want" ]'
shot="$savedir/Rect1.bmp"
wait_until '[ -f "$shot" ] && answers' 6
check "rectangle file is $want" '[ -f "$shot" ] && [ "$(size_of "$shot")" = "$want" ]'
if [ -f "$shot" ]; then
  crop "$out/before.png" "$want+$x2+$y2" "$out/rect_expect.png"
  ae=$(ae "$shot" "$out/rect_expect.png")
  check "rectangle picture has the screen's pixels there (AE $ae)" '[ "$ae" = 0 ]'
fi

# 2. Aborts: Escape while the crosshair is up, the right button during the band.
n1=$(count)
screenshot "$out/before_abort.png"
# The screen left of the main window (the crosshair's lines cross it) as it was before.
screen_restored() {
  screenshot "$out/now.png"
  same_region "$out/before_abort.png" "$out/now.png" "${wx}x${geom#*x}+0+0"
}
wine "$probe" hotkey 5 >/dev/null 2>&1
focus
xdotool mousemove $((wx + 100)) $((wy + 200))
check_within 5 "the crosshair is up while the command waits" '! screen_restored'
cp "$out/now.png" "$out/during.png"
focus
xdotool key Escape
# The selection is over when its lines are gone and the program answers again.
wait_until 'screen_restored && answers' 10
check "Escape aborts with no picture" '[ "$(count)" = "$n1" ]'
wine "$probe" hotkey 5 >/dev/null 2>&1
focus
xdotool mousemove $((wx + 100)) $((wy + 200)); sleep 0.4
xdotool mousedown 1; sleep 0.2; xdotool mouseup 1; sleep 0.4
xdotool mousemove $((wx + 300)) $((wy + 300)); sleep 0.4
xdotool click 3
wait_until 'screen_restored && answers' 10
check "right button aborts with no picture" '[ "$(count)" = "$n1" ]'
screenshot "$out/after_abort.png"
# Beside and below the main window: the crosshair's lines crossed both strips.
check "no XOR traces after the aborts" 'same_region "$out/before_abort.png" "$out/after_abort.png" "${geom%x*}x200+0+$(( ${geom#*x} - 250 ))" && same_region "$out/before_abort.png" "$out/after_abort.png" "${wx}x${geom#*x}+0+0"'
# The program still answers: the next rectangle works.
wine "$probe" hotkey 5 >/dev/null 2>&1
focus
xdotool mousemove $((wx + 100)) $((wy + 200)); sleep 0.4; xdotool click 1; sleep 0.4; xdotool mousemove $((wx + 110)) $((wy + 215)); sleep 0.4; xdotool click 1
wait_count $((n1 + 1))
check "a rectangle after the aborts is 11x16 ($(last_size))" '[ "$(last_size)" = 11x16 ]'

# 3. Repeat, count 3, without the skip: three pictures.
n2=$(count)
wine "$probe" hotkey 6 >/dev/null 2>&1
wait_count $((n2 + 3)) 40
check "repeat with count 3 gives three pictures ($(( $(count) - n2 )))" '[ "$(count)" = $((n2 + 3)) ]'

# 4. Clipboard output: CF_DIB for another process, not captured back by ClipCopy.
# Text first (not captured: checked below), so that the picture that appears is the command's.
wine "$probe" setcliptext "before the clipboard output" >/dev/null 2>&1
answers
n3=$(count)
screenshot "$out/before_clip.png"
wine "$probe" hotkey 7 >/dev/null 2>&1
clip="$out/clip.bmp"
clip_dib() { [ "$(wine "$probe" clipdib "$(winepath -w "$clip")" 2>/dev/null | tr -d '\r')" = dib ]; }
wait_until 'clip_dib && answers' 10
res=$(wine "$probe" clipdib "$(winepath -w "$clip")" 2>/dev/null | tr -d '\r')
check "clipboard output gives CF_DIB of the display's size" '[ "$res" = dib ] && [ "$(size_of "$clip")" = "$geom" ]'
if [ "$res" = dib ]; then
  check "clipboard DIB has the screen's pixels" 'same_region "$clip" "$out/before_clip.png" "400x200+0+$(( ${geom#*x} - 250 ))"'
fi
check "the program's own clipboard output is not captured" '[ "$(count)" = "$n3" ]'

# 5. Another process's clipboard: a picture is captured, text is not.
convert-im6.q16 -size 23x17 gradient:'#00ff00-#ff00ff' -type TrueColor "BMP3:$out/put.bmp"
wine "$probe" setclipbmp "$(winepath -w "$out/put.bmp")" >/dev/null 2>&1
wait_count $((n3 + 1))
check "a picture from another process is captured ($(last_size))" '[ "$(count)" = $((n3 + 1)) ] && [ "$(last_size)" = 23x17 ]'
wine "$probe" setcliptext "plain text" >/dev/null 2>&1
# Clipboard changes reach the watcher in order: the text before the picture.
answers
# The watcher must still be alive after the text: a picture put next is captured,
# and it is the only new entry.
convert-im6.q16 -size 19x13 gradient:'#ff0000-#0000ff' -type TrueColor "BMP3:$out/put2.bmp"
wine "$probe" setclipbmp "$(winepath -w "$out/put2.bmp")" >/dev/null 2>&1
wait_count $((n3 + 2))
check "text from another process is not captured, the picture after it is ($(last_size))" \
  '[ "$(count)" = $((n3 + 2)) ] && [ "$(last_size)" = 19x13 ]'
stop

# 6. Repeat, count 3, with the same-picture skip on a static screen: one picture.
clear_ini
write_ini true
start
n4=$(count)
wine "$probe" hotkey 6 >/dev/null 2>&1
wait_count $((n4 + 1))
check "same-picture skip keeps one of three ($(( $(count) - n4 )))" '[ "$(count)" = $((n4 + 1)) ]'
stop
clear_ini
finish
