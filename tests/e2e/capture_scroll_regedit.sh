#!/usr/bin/env bash
# The scroll capture on Wine's regedit: its key tree (a tree view with a
# selection that the Page Down key moves), HKEY_CURRENT_USER expanded whole,
# captured from the top as a control picked with the mouse, with every scroll
# method (scroll messages by the page and by the line, the Page Down key, the
# wheel), each several times in a row.
# The judge is regedit itself: its own screenfuls, page by page, by the
# scroll message (the selection at the first item) and by the Page Down key
# from the first item (the selection moving as in the capture). Every item of
# the tree must stand once in the picture, at its place (its index times the
# item height, as the tree reports them), exactly as one of those screenfuls
# shows it; the picture ends with the last item. After each capture the tree
# must stand still: grabbed a second apart for a few seconds, it does not move.
set -u
NAME=capture_scroll_regedit
source "$(dirname "$0")/common.sh"
require python3
shots_folder
vp="$bin/view_probe.exe"
cls=RegEdit_RegEdit
tree() { timeout 10 wine "$vp" tree $cls 2>/dev/null | tr -d '\r'; }

write_ini() {  # $1: the lines of command 11, $2: the base name of the pictures
  clear_ini
  {
    printf '[CaptureSetting]\r\n%b' "$1"
    printf 'Name11=Scroll\r\nMethod11=4\r\nSelectMouse11=true\r\nHideForm11=true\r\n'
    printf 'Key11=Ctrl+Shift+F4\r\nOutPutImageList11=false\r\nOutPutFile11=true\r\nOutPutClipBoard11=false\r\nOutPutPrinter11=false\r\n'
    printf '[Window]\r\nXpos=700\r\nYpos=600\r\nWidth=500\r\nHeight=300\r\nMaximized=false\r\n'
    printf '[Save]\r\nDir=%s\r\nName=%s\r\nImgNameFormat=%%F%%I\r\nIndexDigit=1\r\n' "$winsave" "$2"
  } > "$bin/ravl_ap.ini"
}

# One regedit, closed at the end (the tree read is that of the first window of its class).
close_regedit() {
  wait_until -q 'wine "$probe" close $cls >/dev/null 2>&1; sleep 0.3; [ -z "$(tree)" ]' 10
}
close_regedit
wine regedit >/dev/null 2>&1 &
on_exit close_regedit
wait_until '[ -n "$(tree)" ]' 30
regwin=$(xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do
  [ "$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/{print $2}')" != 1x1 ] && echo "$w"; done | head -n 1)
# HKEY_CURRENT_USER (the second item under the root) expanded whole.
# (regedit fills its tree after its window shows)
wait_until 'wine "$vp" expand $cls 1 >/dev/null 2>&1; [ "$(tree | awk "{print \$12}")" -gt 7 ]' 20
read -r WL WT WR WB CL CT CR CB IH _ VIS SHOWN _ <<< "$(tree)"
echo "tree window $WL $WT $WR $WB, client $CL $CT $CR $CB, item height $IH, $VIS in view, $SHOWN items"
check "HKEY_CURRENT_USER is expanded beyond three screenfuls ($SHOWN items, $VIS in view)" \
  '[ "${SHOWN:-0}" -gt $((2 * VIS)) ] && [ "$IH" -gt 0 ]'

# The tree at its first item, selected, with the keyboard focus.
# (The program's window, shown just before, may take the focus back at first:
# the focus is given again until the tree keeps it.)
tree_to_start() {
  wine "$vp" home $cls >/dev/null 2>&1
  wait_until 'xdotool windowfocus "$regwin" 2>/dev/null; wine "$vp" focus $cls >/dev/null 2>&1; sleep 0.3;
              [ "$(tree | awk "{print \$10, \$13, \$14}")" = "0 0 1" ]' 10
}
client_geom="$((CR - CL))x$((CB - CT))+$CL+$CT"
settled_tree_shot() {  # out file
  local file=$1
  wait_until 'screenshot "$out/settle.png"; sleep 0.3; screenshot "$file"; same_region "$out/settle.png" "$file" "$client_geom"' 15
}

# The tree's own screenfuls: lines "FIRST-ITEM FILE" in $out/screens.list,
# page by page by the scroll message, then by the Page Down key.
: > "$out/screens.list"
screenfuls() {  # name, how (page | key)
  local i=0 prev=-1 first now
  tree_to_start
  while [ $i -lt 60 ]; do
    settled_tree_shot "$out/$1_$i.png" || break
    now=$(tree | awk '{print $10, $13}')
    [ "$now" = "$prev" ] && break
    first=${now% *}
    echo "$first $out/$1_$i.png" >> "$out/screens.list"
    prev=$now
    wine "$vp" "$2" $cls >/dev/null 2>&1
    wait_until -q '[ "$(tree | awk "{print \$10, \$13}")" != "$prev" ]' 3
    i=$((i + 1))
  done
}
screenfuls page page
screenfuls key key
echo "screenfuls: $(awk '{print $1}' "$out/screens.list" | tr '\n' ' ')"
while read -r _ f; do $IM "$f" -depth 8 "rgb:${f%.png}.rgb"; done < "$out/screens.list"
screen_w=$($ID -format '%w' "$(head -n 1 "$out/screens.list" | cut -d' ' -f2)")

judge() {  # picture
  local size; size=$(size_of "$1")
  $IM "$1" -depth 8 "rgb:$out/pic.rgb"
  python3 - "$out/pic.rgb" "${size/x/ }" "$WL $WT $WR $WB $CL $CT $CR $CB $IH $VIS $SHOWN" "$out/screens.list" "$screen_w" <<'EOF'
import sys
pic_file, size, geo, list_file, sw = sys.argv[1:]
pw, ph = map(int, size.split())
wl, wt, wr, wb, cl, ct, cr, cb, ih, vis, shown = map(int, geo.split())
sw = int(sw)
pic = open(pic_file, 'rb').read()
errors = []
want_h = (ct - wt) + shown * ih + (wb - ct - vis * ih)
if (pw, ph) != (wr - wl, want_h):
    errors.append('picture %dx%d, want %dx%d (%d items of %d rows)' % (pw, ph, wr - wl, want_h, shown, ih))
# How each item looks in the tree's own screenfuls.
looks = [set() for _ in range(shown)]
for line in open(list_file):
    first, f = line.split()
    first = int(first)
    shot = open(f[:-4] + '.rgb', 'rb').read()
    for k in range(vis):
        i = first + k
        if i >= shown:
            break
        y0 = ct + k * ih
        looks[i].add(b''.join(shot[(y * sw + cl) * 3:(y * sw + cr) * 3] for y in range(y0, y0 + ih)))
bad = []
for i in range(shown):
    p0 = (ct - wt) + i * ih
    if p0 + ih > ph:
        bad.append('item %d lies below the picture' % i)
        break
    band = b''.join(pic[(y * pw + cl - wl) * 3:(y * pw + cr - wl) * 3] for y in range(p0, p0 + ih))
    if band not in looks[i]:
        bad.append('item %d (picture rows %d-%d) as in no screenful' % (i, p0, p0 + ih - 1))
if bad:
    errors.append('%d items wrong: %s' % (len(bad), ', '.join(bad[:3])))
print('; '.join(errors) if errors else 'ok: %d items of %d rows' % (shown, ih))
sys.exit(1 if errors else 0)
EOF
}

# The tree stands still after the capture: its client area grabbed a second
# apart, four times, is the same each time.
stands_still() {
  local k
  screenshot "$out/still0.png"
  for k in 1 2 3; do
    sleep 1
    screenshot "$out/still$k.png"
    same_region "$out/still0.png" "$out/still$k.png" "$client_geom" || return 1
  done
}

px=$((CL + 60)); py=$((CT + 10 * IH + IH / 2))
# scroll_capture NAME RUN: command 11 by its hot key, the tree picked with the
# mouse (the pointer comes to it in two steps and rests on it before the click).
scroll_capture() {
  tree_to_start
  xdotool mousemove $((px + 40)) $((py + 30))
  wine "$probe" hotkey 11 >/dev/null 2>&1
  check_within 15 "the pick's overlay shows" '[ "$(timeout 10 wine "$probe" overlay 2>/dev/null | tr -d "\r")" = up ]'
  xdotool mousemove $((px + 20)) $((py + 15)); sleep 0.1; xdotool mousemove $px $py; sleep 0.3
  xdotool click 1
  shot="$savedir/${1}$2.bmp"
  wait_until '[ -f "$shot" ] && answers' 120
  if check "$1 run $2 writes ${shot##*/}" '[ -f "$shot" ]'; then
    check "$1 run $2: the tree stands still after the capture" stands_still
    result=$(judge "$shot")
    check "$1 run $2 joins the whole tree: $result" '[ "${result#ok}" != "$result" ]'
  fi
}

runs() {  # name, settings of command 11, number of runs
  write_ini "$2" "$1"
  start
  local r
  for r in $(seq 1 "$3"); do scroll_capture "$1" "$r"; done
  stop
}
runs Messages 'ScrollMethod11=1\r\nScrollPageDown11=true\r\n' 3
runs Lines 'ScrollMethod11=1\r\nScrollPageDown11=false\r\n' 2
runs Key 'ScrollMethod11=2\r\n' 3
runs Wheel 'ScrollMethod11=3\r\n' 3

clear_ini
finish
