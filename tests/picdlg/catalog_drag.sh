#!/bin/bash
# Drag-out from the catalog: two selected files are dragged with the mouse
# (button down, moves, button up) onto a drop-target window of another
# program, which must receive both full paths.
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
windir=$(winpath "$work/pics")
wine "$bin/droptarget.exe" "$(winpath "$work/dropped.txt")" 1000 100 250 250 >/dev/null 2>&1 &
drop_pid=$!
wine "$bin/catalogrun.exe" "$windir" "$(winpath "$work/pos.txt")" a.bmp b.png >/dev/null 2>&1 &
cat_pid=$!
# The items are selected and placed; the catalog's window is up and takes input.
wait_until '[ -s "$work/pos.txt" ]' 20 || { echo "catalog did not show the items"; exit 1; }
read -r x y _ < <(tr -d '\r' < "$work/pos.txt")
wait_until '[ -n "$(xdotool search --onlyvisible --name "^Catalog\$" 2>/dev/null)" ] && timeout 10 wine "$bin/main_probe.exe" dlgitem Catalog 0 >/dev/null 2>&1' 10
# The user's drag: rests on the icon, holds the button, moves in steps, lets go.
mouse_drag "$x" "$y" 1120 220
expected=$(printf '%s\\a.bmp\n%s\\b.png\n' "$windir" "$windir")
check_within 10 "the drop target received both full paths" '[ "$(cat "$work/dropped.txt" 2>/dev/null)" = "$expected" ]'
[ "$fail" = 0 ] || { echo "dropped: [$(cat "$work/dropped.txt" 2>/dev/null)]"; echo "expected: [$expected]"; }
finish "dropped both paths"
