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
savedir="$out/shots"; mkdir -p "$savedir"
winsave=$(winepath -w "$savedir/" 2>/dev/null)
mprobe="$bin/main_probe.exe"

shot() { import -window root "$1" 2>/dev/null; }
# The number of pixels that differ ("missing" when a picture is missing).
ae() { if [ -f "$1" ] && [ -f "$2" ]; then compare-im6.q16 -metric AE "$1" "$2" null: 2>&1; else echo missing; fi; }
# A screenshot once the screen has settled (two shots 0.3 s apart are equal).
settled_shot() {
  settle_to=$1
  wait_until 'shot "$out/settle.png"; sleep 0.3; shot "$settle_to"; [ "$(ae "$out/settle.png" "$settle_to")" = 0 ]' 10
}
# crop PICTURE L T R B OUT: the part of a picture of the whole screen that
# shows the screen rectangle L T R B.
crop() { convert-im6.q16 "$1" -crop "$(( $4 - $2 ))x$(( $5 - $3 ))+$2+$3" +repage "$6"; }
colours() { identify -format %k "$1" 2>/dev/null; }
popup() { timeout 10 wine "$probe" popup "$1" 2>/dev/null | tr -d '\r'; }
# The number of pictures written so far; waits until the program answers
# again (the file is whole once the capture run is over).
files() { ls "$savedir" | wc -l; }
wait_file() { wait_until '[ "$(files)" -ge '"$1"' ] && answers' 10; }
newest() { ls -t "$savedir"/*.bmp 2>/dev/null | head -n 1; }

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
wine notepad "$(winepath -w "$text")" >/dev/null 2>&1 &
notepad_pid=$!
wait_until '[ -n "$(xdotool search --onlyvisible --name "^text.txt" 2>/dev/null)" ]' 20
start
read -r cx cy cw ch < <(wine "$probe" client TMainForm 2>/dev/null | tr -d '\r')
echo "main window client area: $cx $cy $cw $ch"

# open_menu: clicks the capture menu's title in the menu bar (the fourth,
# "取り込み(C)", 224 pixels right of the client area's left edge, in the bar
# just above it) and reads the rectangle of the menu that opens.
open_menu() {
  focus
  xdotool mousemove $((cx + 224)) $((cy - 9)) click 1
  wait_until '[ "$(popup "#32768")" != none ]' 5
  read -r ml mt mr mb < <(popup "#32768")
}
# choose ROW: clicks item ROW of the open menu (rows are 18 pixels high below
# a 3-pixel border) and waits for its picture.
choose() {
  local n; n=$(files)
  xdotool mousemove $((ml + 100)) $((mt + 12 + 18 * $1)); sleep 0.3
  xdotool click 1
  wait_file $((n + 1))
}

# 1. The screen snapshot from the menu: where the menu was, the picture shows
# what the screen shows without it, on our window and on notepad.
xdotool mousemove 150 900
settled_shot "$out/pre1.png"
open_menu
shot "$out/menu_open.png"
check "the capture menu opens ($ml $mt $mr $mb) and reaches below the window (client bottom $((cy + ch)))" \
  '[ -n "${mb:-}" ] && [ "$mb" -gt $((cy + ch + 20)) ]'
if [ -n "${mb:-}" ]; then
  crop "$out/pre1.png" $ml $mt $mr $mb "$out/pre1_menu.png"
  crop "$out/menu_open.png" $ml $mt $mr $mb "$out/open_menu.png"
fi
check "the screenshot shows the menu over the window and notepad (AE $(ae "$out/pre1_menu.png" "$out/open_menu.png"))" \
  '[ "$(ae "$out/pre1_menu.png" "$out/open_menu.png")" -gt 0 ] 2>/dev/null'
choose 0
pic=$(newest)
geom=$(xdpyinfo 2>/dev/null | awk '/dimensions:/{print $2; exit}')
check "the screen snapshot is written ($pic, $(identify -format %wx%h "$pic" 2>/dev/null), screen $geom)" \
  '[ -n "$pic" ] && [ "$(identify -format %wx%h "$pic" 2>/dev/null)" = "$geom" ]'
if [ -n "$pic" ]; then
  crop "$pic" $ml $mt $mr $mb "$out/screen_menu.png"
  check "the screen snapshot has no menu where it was (AE $(ae "$out/pre1_menu.png" "$out/screen_menu.png"))" \
    '[ "$(ae "$out/pre1_menu.png" "$out/screen_menu.png")" = 0 ]'
  # The part below our window is notepad's, painted by notepad itself.
  crop "$pic" $ml $((cy + ch + 2)) $mr $mb "$out/screen_notepad.png"
  crop "$out/pre1.png" $ml $((cy + ch + 2)) $mr $mb "$out/pre1_notepad.png"
  check "notepad's text lies under the menu's lower part ($(colours "$out/pre1_notepad.png") colours)" \
    '[ "$(colours "$out/pre1_notepad.png")" -gt 1 ] 2>/dev/null'
  check "below the window the picture shows notepad's text (AE $(ae "$out/pre1_notepad.png" "$out/screen_notepad.png"))" \
    '[ "$(ae "$out/pre1_notepad.png" "$out/screen_notepad.png")" = 0 ]'
fi

# 2. The client-area snapshot from the menu, the pointer (on the item) over
# our own window: the picture is the window's client area without the menu.
xdotool mousemove 150 900
settled_shot "$out/pre2.png"
open_menu
choose 2
pic=$(newest)
check "the client-area snapshot is written ($pic, $(identify -format %wx%h "$pic" 2>/dev/null), client ${cw}x${ch})" \
  '[ -n "$pic" ] && [ "$(identify -format %wx%h "$pic" 2>/dev/null)" = "${cw}x${ch}" ]'
if [ -n "$pic" ]; then
  crop "$out/pre2.png" $cx $cy $((cx + cw)) $((cy + ch)) "$out/pre2_client.png"
  convert-im6.q16 "$pic" "$out/client.png"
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
sleep 0.3
shot "$out/tip_shown.png"
if [ -n "${tb:-}" ]; then
  crop "$out/pre3.png" $tl $tt $tr $tb "$out/pre3_tip.png"
  crop "$out/tip_shown.png" $tl $tt $tr $tb "$out/shown_tip.png"
fi
check "the tip shows on the screen ($tl $tt $tr $tb, AE $(ae "$out/pre3_tip.png" "$out/shown_tip.png"))" \
  '[ -n "${tb:-}" ] && [ "$(ae "$out/pre3_tip.png" "$out/shown_tip.png")" -gt 0 ] 2>/dev/null'
n=$(files)
xdotool key ctrl+F1
wait_file $((n + 1))
pic=$(newest)
if [ -n "${tb:-}" ] && [ -n "$pic" ]; then
  crop "$pic" $tl $tt $tr $tb "$out/screen_tip.png"
  check "the hot key's picture has no tip (AE $(ae "$out/pre3_tip.png" "$out/screen_tip.png"))" \
    '[ "$(ae "$out/pre3_tip.png" "$out/screen_tip.png")" = 0 ]'
else
  check "the hot key writes a picture while the tip shows" false
fi

# 4. Ctrl+F1 pressed while the capture menu is open: the menu closes first,
# and the picture shows the screen without it.
xdotool mousemove 150 900
settled_shot "$out/pre4.png"
open_menu
n=$(files)
xdotool key ctrl+F1
wait_file $((n + 1))
pic=$(newest)
check "the menu is closed ($(popup "#32768"))" '[ "$(popup "#32768")" = none ]'
if [ -n "${mb:-}" ] && [ -n "$pic" ]; then
  crop "$out/pre4.png" $ml $mt $mr $mb "$out/pre4_menu.png"
  crop "$pic" $ml $mt $mr $mb "$out/hotkey_menu.png"
  check "the hot key's picture has no menu (AE $(ae "$out/pre4_menu.png" "$out/hotkey_menu.png"))" \
    '[ "$(ae "$out/pre4_menu.png" "$out/hotkey_menu.png")" = 0 ]'
else
  check "the hot key over the open menu writes a picture" false
fi

stop
wine "$probe" close Notepad >/dev/null 2>&1
wait_until '! kill -0 "$notepad_pid" 2>/dev/null' 10
kill "$notepad_pid" 2>/dev/null
clear_ini
exit $fail
