#!/bin/bash
# Drag-out from the catalog: selected files are dragged with the mouse
# (button down, moves, button up) onto a drop-target window of another
# program, which must receive the full paths, whole: also names the ANSI code
# page cannot hold ("café.png" beside a "cafe.png" that a best-fit name would
# hit instead, a simplified Chinese character, an emoji).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
bin=$1
require xdotool $IM
use_wine_display
new_work
on_exit '[ -n "${cat_pid:-}" ] && kill "$cat_pid" 2>/dev/null; [ -n "${drop_pid:-}" ] && kill "$drop_pid" 2>/dev/null'
mkdir -p "$work/pics/sub"
$IM -size 90x30 xc:red "BMP3:$work/pics/a.bmp" || exit 1
$IM -size 30x90 xc:blue "$work/pics/b.png" || exit 1
$IM -size 50x50 xc:green "$work/pics/c.jpg" || exit 1
$IM -size 20x20 xc:white "$work/pics/café.png" || exit 1
$IM -size 20x20 xc:black "$work/pics/cafe.png" || exit 1
$IM -size 20x20 xc:gray "$work/pics/们😀.png" || exit 1
windir=$(winpath "$work/pics")
# drag_round NAME...: the catalog with NAME... selected, dragged onto the drop
# target; the target must receive exactly their full paths.
drag_round() {
  local x y expected
  rm -f "$work/pos.txt" "$work/dropped.txt"
  wine "$bin/droptarget.exe" "$(winpath "$work/dropped.txt")" 1000 100 250 250 >/dev/null 2>&1 &
  drop_pid=$!
  wine "$bin/catalogrun.exe" "$windir" "$(winpath "$work/pos.txt")" "$@" >/dev/null 2>&1 &
  cat_pid=$!
  # The items are selected and placed; the catalog's window is up and takes input.
  wait_until '[ -s "$work/pos.txt" ]' 20 || { bad "catalog did not show the items"; return; }
  read -r x y _ < <(tr -d '\r' < "$work/pos.txt")
  wait_until '[ -n "$(xdotool search --onlyvisible --name "^Catalog\$" 2>/dev/null)" ] && timeout 10 wine "$bin/main_probe.exe" dlgitem Catalog 0 >/dev/null 2>&1' 10
  # The user's drag: rests on the icon, holds the button, moves in steps, lets go.
  mouse_drag "$x" "$y" 1120 220
  # (in any order: the catalog's order of names outside ASCII is the system's)
  expected=$(for n; do printf '%s\\%s\n' "$windir" "$n"; done | sort)
  check_within 10 "the drop target received the full paths of $*" \
    '[ "$(sort "$work/dropped.txt" 2>/dev/null)" = "$expected" ]'
  [ "$fail" = 0 ] || { echo "dropped: [$(cat "$work/dropped.txt" 2>/dev/null)]"; echo "expected: [$expected]"; }
  kill "$cat_pid" "$drop_pid" 2>/dev/null
  wait_until '! kill -0 "$cat_pid" 2>/dev/null && ! kill -0 "$drop_pid" 2>/dev/null' 10
}
drag_round a.bmp b.png
drag_round café.png 们😀.png
finish "dropped the paths whole"
