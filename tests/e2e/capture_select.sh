#!/usr/bin/env bash
# Selecting on a frozen screen, on the real program, over paintwatch (a test
# program that repaints its window all the time and records every click, key
# and focus change it receives): a rectangle dragged with xdotool and one
# made by click, move and click give pictures of (|dx|+1) x (|dy|+1) equal to
# the screen when the selection started, also when the window beneath changed
# meanwhile; paintwatch receives no click and no key and keeps the focus; the
# screen afterwards equals the screen before; Escape, the right button and an
# Escape pressed before the start behave as they should; the window pick grabs
# the window, client area or control with the sizes Win32 gives; the scroll
# capture's pick scrolls and joins the live control; a selection left open
# for 5 s uses little CPU time.
set -u
NAME=capture_select
source "$(dirname "$0")/common.sh"
watch="$bin/paintwatch.exe"
log="$out/paintwatch.log"
flip="$out/flip"
savedir="$out/shots"; mkdir -p "$savedir"
winsave=$(winepath -w "$savedir/" 2>/dev/null)
geom=$(screen_geom)

query() { timeout 10 wine "$watch" --query "$1" 2>/dev/null | tr -d '\r'; }
overlay_up() { [ "$(query overlay)" = up ]; }
inputs() { grep -c '^input' "$log" 2>/dev/null; }
# AE of two pictures with the main window's rectangle blacked out in both
# (its list changes with each capture).
masked_ae() {
  convert-im6.q16 "$1" -fill black -draw "rectangle $mask" "$out/ma.png"
  convert-im6.q16 "$2" -fill black -draw "rectangle $mask" "$out/mb.png"
  ae "$out/ma.png" "$out/mb.png"
}
# The screen now equals screenshot $1 outside the main window.
screen_as() { screenshot "$out/now.png"; [ "$(masked_ae "$1" "$out/now.png")" = 0 ]; }
begin_select() {  # $1: command number; the selection's overlay shows
  focus "$pw"
  wine "$probe" hotkey "$1" >/dev/null 2>&1
  wait_until overlay_up 10
}
end_select() { wait_until '! overlay_up' 10; }
move_steps() {  # x1 y1 x2 y2 steps: the pointer from one point to the other in steps
  local i
  for i in $(seq 1 "$5"); do
    xdotool mousemove $(( $1 + ($3 - $1) * i / $5 )) $(( $2 + ($4 - $2) * i / $5 )); sleep 0.05
  done
}

# Command 5: the rectangle; 6, 7, 8: the window pick of the window, client
# area and control; all to files only.
clear_ini
rm -f "$flip"
{
  printf '[CaptureSetting]\r\n'
  for i in 5 6 7 8; do
    method=$([ $i = 5 ] && echo 5 || echo $((i - 4)))
    printf 'Name%s=Sel%s\r\nMethod%s=%s\r\nSelectMouse%s=true\r\nHideForm%s=false\r\nWaitTimer%s=false\r\nFreqTimer%s=false\r\n' \
      $i $i $i "$method" $i $i $i $i
    printf 'OutPutImageList%s=false\r\nOutPutFile%s=true\r\nOutPutClipBoard%s=false\r\nOutPutPrinter%s=false\r\nSaveFormat%s=0\r\nColor%s=0\r\nCursor%s=false\r\n' \
      $i $i $i $i $i $i $i
  done
  # 9: the control picked with the mouse, then scrolled with Page Down and joined.
  printf 'Name9=Scroll\r\nMethod9=4\r\nSelectMouse9=true\r\nScrollMethod9=2\r\nScrollMinWait9=100\r\nHideForm9=false\r\nWaitTimer9=false\r\nFreqTimer9=false\r\n'
  printf 'OutPutImageList9=false\r\nOutPutFile9=true\r\nOutPutClipBoard9=false\r\nOutPutPrinter9=false\r\nSaveFormat9=0\r\nColor9=0\r\nCursor9=false\r\n'
  printf '[General]\r\nStopKey=27\r\nStopMouseKey=2\r\n'
  printf '[Save]\r\nDir=%s\r\nName=Sel\r\nImgNameFormat=%%F%%I\r\nIndexDigit=1\r\nSkipSamePicture=false\r\n' "$winsave"
} > "$bin/ravl_ap.ini"
start
wine "$watch" "$(winepath -w "$log")" --left 640 --top 300 --flip "$(winepath -w "$flip")" >/dev/null 2>&1 &
watchpid=$!
wait_until 'grep -q "^phase A" "$log" 2>/dev/null' 20
pw=$(xdotool search --onlyvisible --name '^paintwatch$' 2>/dev/null | tail -n 1)
read -r WL WT WR WB CL CT CR CB PL PT PR PB < <(query rects)
read -r mx my mw mh < <(xdotool getwindowgeometry --shell "$(main_window)" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}')
mask="$mx,$my $((mx + mw - 1)),$((my + mh - 1))"
check "paintwatch runs at $WL,$WT-$WR,$WB beside the program ($mx,$my ${mw}x$mh)" '[ -n "$pw" ] && [ -n "${PB:-}" ]'
focus "$pw"
check "paintwatch has the focus" '[ "$(query focus)" = yes ]'
n_in=$(inputs)

# 1. A drag from inside paintwatch's pane up and left past its window.
x1=$((PL + 60)); y1=$((PT + 50)); x2=$((WL - 70)); y2=$((WT - 40))
want="$(( x1 - x2 + 1 ))x$(( y1 - y2 + 1 ))"
xdotool mousemove $x1 $y1; sleep 0.2
settled_shot "$out/before.png"
begin_select 5
check "the overlay shows for the rectangle" 'overlay_up'
screenshot "$out/crosshair.png"
xdotool mousedown 1; sleep 0.1
move_steps $x1 $y1 $x2 $y2 6
screenshot "$out/dragging.png"
xdotool mouseup 1
end_select
f="$savedir/Sel1.bmp"
wait_until '[ -s "$f" ]' 10
check "the drag gives a picture of $want ($(size_of "$f"))" '[ "$(size_of "$f")" = "$want" ]'
crop "$out/before.png" "$want+$x2+$y2" "$out/drag_expect.png"
check "the drag's picture equals the screen before, no frame (AE $(ae "$f" "$out/drag_expect.png"))" \
  '[ "$(ae "$f" "$out/drag_expect.png")" = 0 ]'
check "the crosshair was drawn while waiting" '[ "$(ae "$out/before.png" "$out/crosshair.png")" != 0 ]'
check "the band was drawn while dragging" '[ "$(ae "$out/crosshair.png" "$out/dragging.png")" != 0 ]'
wait_until 'screen_as "$out/before.png"' 5
screenshot "$out/after_drag.png"
check "the screen after the drag equals the screen before (AE $(masked_ae "$out/before.png" "$out/after_drag.png"))" \
  '[ "$(masked_ae "$out/before.png" "$out/after_drag.png")" = 0 ]'
check "paintwatch received no click or key ($(($(inputs) - n_in)))" '[ "$(inputs)" = "$n_in" ]'
check "paintwatch still has the focus" '[ "$(query focus)" = yes ]'

# 2. Click, move and click; paintwatch changes its picture after the start:
# the picture is the screen as it was when the selection started.
x1=$((WR + 30)); y1=$((WB + 25)); x2=$((CL + 10)); y2=$((CT + 12))   # right to left, bottom to top
want="$(( x1 - x2 + 1 ))x$(( y1 - y2 + 1 ))"
xdotool mousemove $x1 $y1; sleep 0.2
settled_shot "$out/before2.png"
begin_select 5
touch "$flip"
check "paintwatch paints its other picture beneath the overlay" 'wait_until "grep -q \"^phase B\" \"$log\"" 10'
xdotool click 1; sleep 0.2
move_steps $x1 $y1 $x2 $y2 5
screenshot "$out/band.png"
xdotool click 1
end_select
f="$savedir/Sel2.bmp"
wait_until '[ -s "$f" ]' 10
check "click, move, click gives $want ($(size_of "$f"))" '[ "$(size_of "$f")" = "$want" ]'
crop "$out/before2.png" "$want+$x2+$y2" "$out/click_expect.png"
check "its picture is the screen at the start (AE $(ae "$f" "$out/click_expect.png"))" '[ "$(ae "$f" "$out/click_expect.png")" = 0 ]'
screenshot "$out/live_b.png"
check "the live screen shows the other picture now" '[ "$(masked_ae "$out/before2.png" "$out/live_b.png")" != 0 ]'
rm -f "$flip"
wait_until 'grep -q "^phase A" <(tail -n 1 "$log")' 10
wait_until 'screen_as "$out/before2.png"' 5
screenshot "$out/after_click.png"
check "the screen after equals the screen before (AE $(masked_ae "$out/before2.png" "$out/after_click.png"))" \
  '[ "$(masked_ae "$out/before2.png" "$out/after_click.png")" = 0 ]'
check "paintwatch received no click or key ($(($(inputs) - n_in)))" '[ "$(inputs)" = "$n_in" ]'

# 3. Aborts: Escape at the crosshair, the right button during the band.
# Neither gives a file; nothing reaches paintwatch; no trace stays.
nfiles() { count_files "$savedir" '*.bmp'; }
n0=$(nfiles)
xdotool mousemove $((PL + 20)) $((PT + 20)); sleep 0.2
screenshot "$out/before_abort.png"
begin_select 5
xdotool key Escape
check "Escape closes the overlay" 'end_select'
xdotool mousemove $((PL + 30)) $((PT + 30))
begin_select 5
xdotool click 1; sleep 0.2
move_steps $((PL + 30)) $((PT + 30)) $((WR + 40)) $((WB + 30)) 4
xdotool click 3
check "the right button closes the overlay" 'end_select'
check "the aborts give no picture" '! wait_until -q "[ \$(nfiles) != $n0 ]" 1.5'
xdotool mousemove $((PL + 20)) $((PT + 20)); sleep 0.3
screenshot "$out/after_abort.png"
check "no trace after the aborts (AE $(masked_ae "$out/before_abort.png" "$out/after_abort.png"))" \
  '[ "$(masked_ae "$out/before_abort.png" "$out/after_abort.png")" = 0 ]'
check "paintwatch received no click or key ($(($(inputs) - n_in)))" '[ "$(inputs)" = "$n_in" ]'
check "paintwatch has the focus after the aborts" '[ "$(query focus)" = yes ]'

# 4. Escape and the right button pressed before the start, and Escape held
# down across it, do not abort.
focus "$pw"
esc() { grep -c '^input WM_KEYDOWN 27' "$log"; }
e0=$(esc)
xdotool key Escape; xdotool click 3
xdotool keydown Escape
wait_until '[ "$(esc)" -ge $((e0 + 2)) ]' 5
x1=$((CL + 5)); y1=$((CT + 5))
xdotool mousemove $x1 $y1
wine "$probe" hotkey 5 >/dev/null 2>&1
wait_until overlay_up 10
# The held key repeats (the display's auto-repeat): up to here paintwatch saw them.
sleep 0.3
n_pre=$(wc -l < "$log")
xdotool keyup Escape; sleep 0.3
check "Escape held from before does not abort" 'overlay_up'
xdotool click 1; sleep 0.2; move_steps $x1 $y1 $((x1 + 20)) $((y1 + 10)) 3; xdotool click 1
end_select
f="$savedir/Sel3.bmp"
wait_until '[ -s "$f" ]' 10
check "the selection after the early presses gives 21x11 ($(size_of "$f"))" '[ "$(size_of "$f")" = 21x11 ]'
# Once the overlay was up, only the release of the held Escape went on to
# paintwatch, which had seen it go down (its repeats did not).
check "paintwatch got only the held key's release ($(tail -n +$((n_pre + 1)) "$log" | grep '^input' | tr '\n' ' '))" \
  '[ "$(tail -n +$((n_pre + 1)) "$log" | grep "^input" | tr "\n" " ")" = "input WM_KEYUP 27 " ]'
n_in=$(inputs)

# 5. The window pick: window, client area and control (the pane), sizes and
# places from Win32, pixels from the screen at the start.
px=$((PL + 30)); py=$((PT + 30))
k=4
for i in 6 7 8; do
  case $i in
    6) r="$WL $WT $WR $WB"; what=window;;
    7) r="$CL $CT $CR $CB"; what="client area";;
    8) r="$PL $PT $PR $PB"; what=control;;
  esac
  read -r l t rr b <<< "$r"
  want="$((rr - l))x$((b - t))"
  xdotool mousemove $px $py; sleep 0.2
  screenshot "$out/before_pick$i.png"
  begin_select $i
  xdotool mousemove $((px + 3)) $((py + 2)); sleep 0.3
  screenshot "$out/pick$i.png"
  xdotool click 1
  end_select
  f="$savedir/Sel$k.bmp"
  wait_until '[ -s "$f" ]' 10
  check "the pick of the $what gives $want ($(size_of "$f"))" '[ "$(size_of "$f")" = "$want" ]'
  crop "$out/before_pick$i.png" "$want+$l+$t" "$out/pick_expect.png"
  check "its picture is the screen at the start, no frame (AE $(ae "$f" "$out/pick_expect.png"))" \
    '[ "$(ae "$f" "$out/pick_expect.png")" = 0 ]'
  check "the frame of the $what was drawn" '[ "$(ae "$out/before_pick$i.png" "$out/pick$i.png")" != 0 ]'
  k=$((k + 1))
done
check "paintwatch received no click or key in the picks ($(($(inputs) - n_in)))" '[ "$(inputs)" = "$n_in" ]'

# 6. A selection left open for 5 s with a few pointer moves uses little CPU time.
xdotool mousemove 100 100
# The program's own process: user + system time in ms from /proc (Wine gives
# other processes no times).
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$pid/stat"; }
check "the program's process is $pid" '[ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Ravelin.exe ]'
begin_select 5
c0=$(cpu_ms)
for j in 1 2 3 4 5; do xdotool mousemove $((100 + j * 37)) $((100 + j * 23)); sleep 1; done
c1=$(cpu_ms)
xdotool key Escape
end_select
# Well under 0.5 s: a fifth of it (the overlay waits for its messages; a busy
# loop would take the whole 5 s).
check "CPU time of a 5 s selection is under 0.1 s ($((c1 - c0)) ms)" '[ -n "$c0" ] && [ -n "$c1" ] && [ $((c1 - c0)) -lt 100 ]'

# 7. The scroll capture's pick: the control picked on the overlay, then the
# live control scrolled (Page Down goes to scrolldoc, which kept the focus)
# and joined: the whole document, row by row.
kill $watchpid 2>/dev/null
rows=1000
wine "$bin/scrolldoc.exe" $rows --left 960 --top 80 >/dev/null 2>&1 &
docpid=$!
wait_until '[ -n "$(xdotool search --onlyvisible --name "^scrolldoc$" 2>/dev/null)" ]' 20
doc=$(xdotool search --onlyvisible --name '^scrolldoc$' 2>/dev/null | tail -n 1)
xdotool windowfocus "$doc" 2>/dev/null
wine "$probe" activate RvScrollDoc >/dev/null 2>&1
xdotool mousemove 1100 290; sleep 0.3
wine "$probe" hotkey 9 >/dev/null 2>&1
wait_until overlay_up 10
xdotool mousemove 1110 300; sleep 0.3
screenshot "$out/scroll_pick.png"
xdotool click 1
end_select
f="$savedir/Sel7.bmp"
wait_until '[ -s "$f" ]' 30
check "the scroll pick writes the whole document, 300x$rows ($(size_of "$f"))" '[ "$(size_of "$f")" = "300x$rows" ]'
if [ -s "$f" ]; then
  document_rows "$f" > "$out/rows.txt"
  check "every row is its document row, once and in order $(head -c 200 "$out/rows.txt")" '[ ! -s "$out/rows.txt" ]'
fi
kill $docpid 2>/dev/null
stop
clear_ini
finish
