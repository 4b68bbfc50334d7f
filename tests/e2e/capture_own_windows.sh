#!/usr/bin/env bash
# The program's own menu and tips stay out of its captures, on the real
# program over Wine's notepad (another program that paints its own window):
# a snapshot command chosen with the mouse from the capture menu gives the
# screen as it is without the menu (the menu closed, our window and notepad
# beneath it painted again); a hot key pressed while a tool button's tip shows
# gives a picture without the tip, and one pressed while the menu is open
# closes the menu before it grabs. The references are screenshots of the
# display taken before the menu or tip was opened.
set -u
NAME=capture_own_windows
source "$(dirname "$0")/common.sh"
shots_folder

# rect L T R B: the geometry (WxH+X+Y) of the screen rectangle L T R B, for
# crop on a picture of the whole screen.
rect() { echo "$(( $3 - $1 ))x$(( $4 - $2 ))+$1+$2"; }
popup() { timeout 10 wine "$probe" popup "$1" 2>/dev/null | tr -d '\r'; }
# new_picture XDOTOOL-ARGS...: the user's action (xdotool with these
# arguments), then the picture it writes: pic (the file is whole once the
# capture run is over and the program answers again).
files() { count_files "$savedir" '*.bmp'; }
new_picture() {
  local n; n=$(files)
  xdotool "$@"
  wait_until '[ "$(files)" -gt '"$n"' ] && answers' 10
  pic=$(ls -t "$savedir"/*.bmp 2>/dev/null | head -n 1)
}
# screen_differs PICTURE "L T R B": in that rectangle the screen now differs
# from PICTURE (a screenshot); the two parts in $out/then_part.png and
# $out/now_part.png.
screen_differs() {
  screenshot "$out/now.png"
  crop "$1" "$(rect $2)" "$out/then_part.png"
  crop "$out/now.png" "$(rect $2)" "$out/now_part.png"
  [ "$(ae "$out/then_part.png" "$out/now_part.png")" -gt 0 ] 2>/dev/null
}

# Commands 0 to 3 are the snapshots (screen, window, client area, control),
# written as BMP files only, at once (no hidden window, no delay, no cursor).
clear_ini
names=(スクリーンスナップショット ウィンドウスナップショット クライアントスナップショット オブジェクトスナップショット)
{
  printf '[CaptureSetting]\r\n'
  for i in 0 1 2 3; do
    printf 'Name%s=%s\r\nMethod%s=%s\r\nKey%s=Ctrl+F%s\r\nSelectMouse%s=false\r\nHideForm%s=false\r\nWaitTimer%s=false\r\nFreqTimer%s=false\r\n' \
      $i "${names[$i]}" $i $((i + 1)) $i $((i + 1)) $i $i $i $i
    printf 'OutPutImageList%s=false\r\nOutPutFile%s=true\r\nOutPutClipBoard%s=false\r\nOutPutPrinter%s=false\r\nSaveFormat%s=0\r\nColor%s=0\r\nCursor%s=false\r\n' \
      $i $i $i $i $i $i $i
  done
  printf '[Save]\r\nDir=%s\r\nName=Shot\r\nImgNameFormat=%%F%%I\r\nIndexDigit=1\r\nSkipSamePicture=false\r\n' "$winsave"
  # A low window: the capture menu reaches below it, over notepad.
  printf '[Window]\r\nXpos=300\r\nYpos=200\r\nWidth=700\r\nHeight=200\r\nMaximized=false\r\n'
} | iconv -f UTF-8 -t CP932 > "$bin/ravl_ap.ini"

# Notepad first, full of text, under the program's window.
text="$out/text.txt"
for i in $(seq 1 60); do printf 'Line %02d: the quick brown fox jumps over the lazy dog, 0123456789 ABCDEFGHIJ; pack my box with five dozen liquor jugs, 9876543210 KLMNOPQRST.\r\n' "$i"; done > "$text"
open_notepad "$text"
start
read -r cx cy cw ch < <(wine "$probe" client TMainForm 2>/dev/null | tr -d '\r')
echo "main window client area: $cx $cy $cw $ch"

# open_menu BEFORE: clicks the capture menu's title in the menu bar (the
# fourth, "取り込み(C)", 224 pixels right of the client area's left edge, in
# the bar just above it), reads the rectangle of the menu that opens and waits
# until the menu is painted over the screen as it was (BEFORE, a screenshot);
# the screen with the menu in $out/menu_open.png.
open_menu() {
  local before=$1
  ml='' mt='' mr='' mb=''
  focus
  xdotool mousemove $((cx + 224)) $((cy - 9)) click 1
  wait_until '[ "$(popup "#32768")" != none ]' 5
  read -r ml mt mr mb < <(popup "#32768")
  [ -n "${mb:-}" ] && wait_until -q 'screen_differs "$before" "$ml $mt $mr $mb"' 5
  screenshot "$out/menu_open.png"
}
# choose ROW: clicks item ROW of the open menu (rows are 18 pixels high below
# a 3-pixel border), once the pointer's item is highlighted; its picture: pic.
choose() {
  xdotool mousemove $((ml + 100)) $((mt + 12 + 18 * $1))
  wait_until -q 'screen_differs "$out/menu_open.png" "$ml $mt $mr $mb"' 5
  new_picture click 1
}
# as_before DESC BEFORE "L T R B": a check that in that rectangle the picture
# $pic equals the screenshot BEFORE.
as_before() {
  crop "$2" "$(rect $3)" "$out/before_part.png"
  crop "$pic" "$(rect $3)" "$out/pic_part.png"
  local differ; differ=$(ae "$out/before_part.png" "$out/pic_part.png")
  check "$1 (AE $differ)" '[ "$differ" = 0 ]'
}

# 1. The screen snapshot from the menu: where the menu was, the picture shows
# what the screen shows without it, on our window and on notepad.
xdotool mousemove 150 900
settled_shot "$out/pre1.png"
open_menu "$out/pre1.png"
check "the capture menu opens ($ml $mt $mr $mb) and reaches below the window (client bottom $((cy + ch)))" \
  '[ -n "${mb:-}" ] && [ "$mb" -gt $((cy + ch + 20)) ]'
if [ -n "${mb:-}" ]; then
  crop "$out/pre1.png" "$(rect $ml $mt $mr $mb)" "$out/pre1_menu.png"
  crop "$out/menu_open.png" "$(rect $ml $mt $mr $mb)" "$out/open_menu.png"
fi
check "the screenshot shows the menu over the window and notepad (AE $(ae "$out/pre1_menu.png" "$out/open_menu.png"))" \
  '[ "$(ae "$out/pre1_menu.png" "$out/open_menu.png")" -gt 0 ] 2>/dev/null'
choose 0
geom=$(screen_geom)
check "the screen snapshot is written ($pic, $(size_of "$pic"), screen $geom)" \
  '[ -n "$pic" ] && [ "$(size_of "$pic")" = "$geom" ]'
if [ -n "$pic" ]; then
  as_before "the screen snapshot has no menu where it was" "$out/pre1.png" "$ml $mt $mr $mb"
  # The part below our window is notepad's, painted by notepad itself.
  crop "$out/pre1.png" "$(rect $ml $((cy + ch + 2)) $mr $mb)" "$out/pre1_notepad.png"
  check "notepad's text lies under the menu's lower part ($(colours "$out/pre1_notepad.png") colours)" \
    '[ "$(colours "$out/pre1_notepad.png")" -gt 1 ] 2>/dev/null'
  as_before "below the window the picture shows notepad's text" "$out/pre1.png" "$ml $((cy + ch + 2)) $mr $mb"
fi

# 2. The client-area snapshot from the menu, the pointer (on the item) over
# our own window: the picture is the window's client area without the menu.
xdotool mousemove 150 900
settled_shot "$out/pre2.png"
open_menu "$out/pre2.png"
choose 2
check "the client-area snapshot is written ($pic, $(size_of "$pic"), client ${cw}x${ch})" \
  '[ -n "$pic" ] && [ "$(size_of "$pic")" = "${cw}x${ch}" ]'
if [ -n "$pic" ]; then
  crop "$out/pre2.png" "$(rect $cx $cy $((cx + cw)) $((cy + ch)))" "$out/pre2_client.png"
  $IM "$pic" "$out/client.png"
  check "the client-area snapshot equals the window without the menu (AE $(ae "$out/pre2_client.png" "$out/client.png"))" \
    '[ "$(ae "$out/pre2_client.png" "$out/client.png")" = 0 ]'
fi

# 3. A tool button's tip: the pointer rests on the screen-snapshot button
# until its tip shows; Ctrl+F1 then gives the screen without the tip.
xdotool mousemove 150 900
settled_shot "$out/pre3.png"
read -r bx by < <(wine "$mprobe" tbbutton 13 0 2>/dev/null | tr -d '\r')
focus
xdotool mousemove "$bx" "$by"
wait_until '[ "$(popup tooltips_class32)" != none ]' 10
read -r tl tt tr tb < <(popup tooltips_class32)
[ -n "${tb:-}" ] && wait_until -q 'screen_differs "$out/pre3.png" "$tl $tt $tr $tb"' 5
check "the tip shows on the screen (${tl:-} ${tt:-} ${tr:-} ${tb:-}, AE $(ae "$out/then_part.png" "$out/now_part.png"))" \
  '[ -n "${tb:-}" ] && [ "$(ae "$out/then_part.png" "$out/now_part.png")" -gt 0 ] 2>/dev/null'
new_picture key ctrl+F1
if [ -n "${tb:-}" ] && [ -n "$pic" ]; then
  as_before "the hot key's picture has no tip" "$out/pre3.png" "$tl $tt $tr $tb"
else
  check "the hot key writes a picture while the tip shows" false
fi

# 4. Ctrl+F1 pressed while the capture menu is open: the menu closes first,
# and the picture shows the screen without it.
xdotool mousemove 150 900
settled_shot "$out/pre4.png"
open_menu "$out/pre4.png"
new_picture key ctrl+F1
check "the menu is closed ($(popup "#32768"))" '[ "$(popup "#32768")" = none ]'
if [ -n "${mb:-}" ] && [ -n "$pic" ]; then
  as_before "the hot key's picture has no menu" "$out/pre4.png" "$ml $mt $mr $mb"
else
  check "the hot key over the open menu writes a picture" false
fi

stop
close_notepad
clear_ini
finish
