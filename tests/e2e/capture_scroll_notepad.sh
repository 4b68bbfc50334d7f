#!/usr/bin/env bash
# The scroll capture on Wine's notepad holding a numbered text, on the real
# program. Notepad's text is an EDIT child of its window, between the menu and
# the status bar; its page step moves every line out of the view, and its text
# stands in whole lines above a strip that does not scroll.
#  1. The client area with scroll messages (Page Down), the window picked with
#     a click on the text while notepad has the focus: the click does not reach
#     notepad (its caret stays at the start of the text), and the picture joins
#     the whole text.
#  2. The built-in scroll command (the control under the pointer, the Page Down
#     key, picked with the mouse), started while the program's own window has
#     the focus, as from its tool button: the picked editor gets the keys, and
#     the picture joins the whole text.
#  3. The wheel on the editor.
# Each way three times in a row; after each capture the editor must stand
# still (grabbed a second apart for a few seconds, its text does not move).
# The judge is notepad itself: after each capture it is scrolled page by page
# with the keyboard and each screenful is taken with ImageMagick; every text
# row of every screenful must stand in the picture, exactly, at its line's
# place (first line times the line height, as the editor reports them), and
# the picture must hold every line of the text once.
set -u
NAME=capture_scroll_notepad
source "$(dirname "$0")/common.sh"
require python3
shots_folder
text="$out/numbered.txt"
rows=300
for i in $(seq 1 $rows); do
  printf 'line %03d: the quick brown fox jumps over the lazy dog %d\r\n' "$i" $(( (i * 7919) % 1000 ))
done > "$text"

# notepad keeps its place and size in the registry: right of the program's
# window (placed by the settings file), so that neither covers the other. Its
# settings as they were are put back at the end.
npkey='HKCU\Software\Microsoft\Notepad'
npsaved="$out/notepad.reg"
wine reg export "$npkey" "$(winpath "$npsaved")" /y >/dev/null 2>&1 || rm -f "$npsaved"
for v in "iWindowPosX 560" "iWindowPosY 40" "iWindowPosDX 680" "iWindowPosDY 520" "fWrap 0"; do
  set -- $v
  wine reg add "$npkey" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null 2>&1
done

edit() { timeout 10 wine "$probe" edit Notepad 2>/dev/null | tr -d '\r'; }
first_line() { edit | awk '{print $18}'; }
overlay_up() { [ "$(timeout 10 wine "$probe" overlay 2>/dev/null | tr -d '\r')" = up ]; }

write_ini() {  # $1: the lines of command 11, $2: the base name of the pictures
  clear_ini
  {
    printf '[CaptureSetting]\r\n%b' "$1"
    printf 'Key11=Ctrl+Shift+F4\r\nOutPutImageList11=false\r\nOutPutFile11=true\r\nOutPutClipBoard11=false\r\nOutPutPrinter11=false\r\n'
    printf '[Window]\r\nXpos=20\r\nYpos=600\r\nWidth=500\r\nHeight=300\r\nMaximized=false\r\n'
    printf '[Save]\r\nDir=%s\r\nName=%s\r\nImgNameFormat=%%F%%I\r\nIndexDigit=1\r\n' "$winsave" "$2"
  } > "$bin/ravl_ap.ini"
}

# Notepad at the start of its text: the view at the top, the caret before the first character.
# (The program's window, shown just before, may take the focus back at first:
# the key is pressed again until it arrives.)
notepad_to_start() {
  wait_until 'xdotool windowfocus "$notepad_win" 2>/dev/null; wine "$probe" activate Notepad >/dev/null 2>&1;
              xdotool key ctrl+Home; sleep 0.3; [ "$(edit | awk "{print \$18, \$20, \$21}")" = "0 0 0" ]' 10
}

# The text rows of the editor in a screenshot, without its caret's columns
# (the caret blinks at the start of a line).
text_crop() {  # screenshot, out file
  read -r _ _ _ _ _ _ _ _ cl _ _ _ tl tt tr tb _ <<< "$(edit)"
  crop "$1" "$((tr - cl - 3))x$((tb - tt))+$((cl + 3))+$tt" "$2"
}
# A screenshot once the editor's text stands still (two shots 0.3 s apart show
# the same text rows).
settled_text_shot() {  # out file
  local file=$1
  wait_until 'screenshot "$out/a.png"; text_crop "$out/a.png" "$out/ac.png";
              sleep 0.3; screenshot "$file"; text_crop "$file" "$out/bc.png";
              [ "$(ae "$out/ac.png" "$out/bc.png")" = 0 ]' 15
}

# Notepad's own screenfuls, page by page with the Page Down key from the top:
# lines "FIRST-LINE FILE" in $out/$1.list.
screenfuls() {  # name
  local list="$out/$1.list" i=0 prev=-1 first
  : > "$list"
  notepad_to_start
  while [ $i -lt 100 ]; do
    settled_text_shot "$out/$1_$i.png" || break
    first=$(first_line)
    [ "$first" = "$prev" ] && break
    echo "$first $out/$1_$i.png" >> "$list"
    prev=$first
    xdotool key Next
    wait_until -q '[ "$(first_line)" != "$prev" ]' 3
    i=$((i + 1))
  done
}

# Checks picture $1 of area "l t r b" ($2) against the screenfuls of list $3.
judge() {
  local pic=$1 area=$2 list=$3 geo
  geo=$(edit)
  $IM "$pic" -depth 8 "rgb:$out/pic.rgb"
  local size; size=$(size_of "$pic")
  while read -r _ f; do $IM "$f" -depth 8 "rgb:${f%.png}.rgb"; done < "$list"
  python3 - "$out/pic.rgb" "${size/x/ }" "$area" "$geo" "$list" "$($ID -format '%w' "$(head -n 1 "$list" | cut -d' ' -f2)")" <<'EOF'
import sys
pic_file, size, area, geo, list_file, screen_w = sys.argv[1:]
pw, ph = map(int, size.split())
al, at, ar, ab = map(int, area.split())
g = list(map(int, geo.split()))
cl, ct, cr, cb = g[8:12]          # the editor's client area
tl, tt, tr, tb = g[12:16]         # its text rectangle
lh, _, lines = g[16], g[17], g[18]
sw = int(screen_w)
pic = open(pic_file, 'rb').read()
vis = (tb - tt) // lh             # whole lines in the view
errors = []
want_h = (tt - at) + lines * lh + (ab - tb)
if (pw, ph) != (ar - al, want_h):
    errors.append('picture %dx%d, want %dx%d (%d lines of %d rows)' % (pw, ph, ar - al, want_h, lines, lh))
screens = [l.split() for l in open(list_file)]
firsts = [int(s[0]) for s in screens]
if not firsts or firsts[0] != 0 or firsts[-1] + vis != lines:
    errors.append('the screenfuls do not span the text: first lines %s, %d lines in view, %d lines' % (firsts, vis, lines))
x0, x1 = cl + 3, tr                # the text's columns, without the caret's
for first, f in screens:
    first = int(first)
    shot = open(f[:-4] + '.rgb', 'rb').read()
    for k in range(vis * lh):
        y = tt + k
        py = (tt - at) + first * lh + k
        if py >= ph:
            errors.append('screenful at line %d: row %d lies below the picture' % (first, k))
            break
        s = shot[(y * sw + x0) * 3:(y * sw + x1) * 3]
        p = pic[(py * pw + x0 - al) * 3:(py * pw + x1 - al) * 3]
        if s != p:
            errors.append('screenful at line %d: text row %d differs from picture row %d' % (first, k, py))
            break
print('; '.join(errors[:4]) if errors else 'ok: %d screenfuls, %d lines of %d rows' % (len(screens), lines, lh))
sys.exit(1 if errors else 0)
EOF
}

open_notepad "$text"
wait_until '[ "$(edit | awk "{print \$19}")" = $((rows + 1)) ]' 20
read -r NL NT NR NB EL ET ER EB CL CT CR CB TL TT TR TB LH _ LINES _ <<< "$(edit)"
echo "notepad client $NL $NT $NR $NB, editor $EL $ET $ER $EB, text $TL $TT $TR $TB, line height $LH, $LINES lines"
check "notepad holds the text in its editor ($LINES lines: $rows and the empty one after the last line break)" \
  '[ "$LINES" = $((rows + 1)) ] && [ "$LH" -gt 0 ]'
# A point on the text, ten lines down.
px=$(( (TL + TR) / 3 )); py=$(( TT + 10 * LH + LH / 2 ))

# The editor stands still after the capture: its text grabbed a second apart,
# four times, is the same each time.
stands_still() {
  local k
  screenshot "$out/still0.png"; text_crop "$out/still0.png" "$out/still0c.png"
  for k in 1 2 3; do
    sleep 1
    screenshot "$out/still$k.png"; text_crop "$out/still$k.png" "$out/stillc.png"
    [ "$(ae "$out/still0c.png" "$out/stillc.png")" = 0 ] || return 1
  done
}

# scroll_capture NAME RUN: command 11 by its hot key, the text picked with the
# mouse (the pointer comes to it in two steps and rests on it before the
# click, as a user's would); NAME$RUN.bmp is written at the end of the run.
scroll_capture() {
  xdotool mousemove $((px + 40)) $((py + 30))
  wine "$probe" hotkey 11 >/dev/null 2>&1
  check_within 15 "the pick's overlay shows" overlay_up
  xdotool mousemove $((px + 20)) $((py + 15)); sleep 0.1; xdotool mousemove $px $py; sleep 0.3
  xdotool click 1
  shot="$savedir/${1}$2.bmp"
  wait_until '[ -f "$shot" ] && answers' 90
  check "$1 run $2 writes ${shot##*/}" '[ -f "$shot" ]' &&
    check "$1 run $2: the editor stands still after the capture" stands_still
}

# Runs of one way to capture, each judged: NAME, the lines of command 11,
# the number of runs, the area judged ("client" notepad's client area, else
# the editor), "program" to start each run with the program's own window
# focused (as from its tool button) rather than notepad.
runs() {
  local name=$1 r area
  write_ini "$2" "$name"
  [ "$4" = client ] && area="$NL $NT $NR $NB" || area="$EL $ET $ER $EB"
  start
  for r in $(seq 1 "$3"); do
    notepad_to_start
    [ "${5:-}" = program ] && focus
    scroll_capture "$name" "$r"
    if [ "$name$r" = Messages1 ]; then
      check "the pick's click does not reach notepad: the caret is still at the start ($(edit | awk '{print $20, $21}'))" \
        '[ "$(edit | awk "{print \$20, \$21}")" = "0 0" ]'
    fi
    [ -f "$shot" ] || continue
    result=$(judge "$shot" "$area" "$out/screens.list")
    check "$name run $r joins the whole text: $result" '[ "${result#ok}" != "$result" ]'
  done
  stop
}

screenfuls screens
# 1. Client area, scroll messages, Page Down, picked with a click on the text
# while notepad has the focus.
runs Messages 'Name11=Scroll\r\nMethod11=3\r\nScrollMethod11=1\r\nScrollPageDown11=true\r\nSelectMouse11=true\r\nHideForm11=true\r\nWaitTimer11=true\r\nWaitTime11=5\r\n' 3 client
# 2. The built-in scroll command (the control under the pointer, the Page
# Down key), started while the program's own window has the focus.
runs Keys 'Name11=Scroll\r\nMethod11=4\r\nScrollMethod11=2\r\nSelectMouse11=true\r\nHideForm11=true\r\nWaitTimer11=true\r\nWaitTime11=5\r\n' 3 editor program
# 3. The wheel, the editor picked while notepad has the focus.
runs Wheel 'Name11=Scroll\r\nMethod11=4\r\nScrollMethod11=3\r\nSelectMouse11=true\r\nHideForm11=true\r\n' 3 editor

close_notepad
wine reg delete "$npkey" /f >/dev/null 2>&1
[ -s "$npsaved" ] && wine reg import "$(winpath "$npsaved")" >/dev/null 2>&1
clear_ini
finish
