#!/bin/bash
# A caption edited in the catalog as a user does it: a click on the caption of
# the selected file opens its edit box, a new name is typed (here the name of
# the other file) and Enter pressed. The list shows the new caption, but no
# file in the folder changes; dragging the item out and picking it with OK
# both still give the file under its own name.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
bin=$1
require xdotool $IM
use_wine_display
new_work
mkdir -p "$work/pics"
$IM -size 90x30 xc:red "BMP3:$work/pics/a.bmp" || exit 1
$IM -size 30x90 xc:blue "$work/pics/b.png" || exit 1
folder() { (cd "$work/pics" && ls -A && md5sum -- *); }
before=$(folder)
windir=$(winpath "$work/pics")
pos="$work/pos.txt"
probe() { timeout 10 wine "$bin/main_probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
wine "$bin/droptarget.exe" "$(winpath "$work/dropped.txt")" 1000 100 250 250 >/dev/null 2>&1 &
on_exit "kill $! 2>/dev/null"
wine "$bin/catalogrun.exe" "$windir" "$(winpath "$pos")" a.bmp >/dev/null 2>&1 &
cat_pid=$!
on_exit '[ -n "$cat_pid" ] && kill "$cat_pid" 2>/dev/null'
wait_until '[ -s "$pos" ]' 20 || { echo "catalog did not show the items"; exit 1; }
read -r x y lx ly < <(tr -d '\r' < "$pos" | sed -n 1p)
read -r okx oky < <(tr -d '\r' < "$pos" | sed -n 2p)
# The catalog's window is up and takes input, and has the keyboard.
wait_until '[ -n "$(xdotool search --onlyvisible --name "^Catalog\$" 2>/dev/null)" ] && [ -n "$(probe dlgitem Catalog 0)" ]' 10
wid=$(xdotool search --onlyvisible --name '^Catalog$' 2>/dev/null | head -n 1)
[ -n "$wid" ] && xdotool windowfocus "$wid" 2>/dev/null
wait_until '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]' 5

# The new caption, typed into the caption's edit box (the list's only edit
# box), which opens a moment after the click.
edit_box() { [ -n "$(probe childrect Catalog Edit '*')" ]; }
xdotool mousemove "$lx" "$ly"; sleep 0.2
xdotool click 1
wait_until edit_box 10
xdotool key ctrl+a
xdotool type --delay 30 "b.png"
xdotool key Return
# The edit ends: its box closes and the item (after "..") shows the new caption.
wait_until '! edit_box && [ "$(probe dlgitem Catalog 1)" = b.png ]' 10
check "the folder is unchanged after the caption edit $(ls -A "$work/pics" | tr '\n' ' ')" '[ "$(folder)" = "$before" ]'

# Dragged out onto another program's window: the file's own path.
mouse_drag "$x" "$y" 1120 220
check_within 10 "the drop target received the file's own path" \
  '[ "$(tr -d "\r" 2>/dev/null <"$work/dropped.txt")" = "$windir\\a.bmp" ]' ||
  echo "dropped: [$(tr -d '\r' 2>/dev/null <"$work/dropped.txt")], expected [$windir\a.bmp]"

# Picked with OK: the file's own path; the list showed the new caption.
xdotool mousemove "$okx" "$oky"; sleep 0.2
xdotool click 1
check_within 10 "the catalog closes with OK" '! kill -0 "$cat_pid" 2>/dev/null'
wait "$cat_pid" 2>/dev/null; cat_pid=
report=$(tr -d '\r' < "$pos" | sed -n '3,$p')
expected=$(printf 'caption ..\ncaption b.png\ncaption b.png\npicked %s\\a.bmp' "$windir")
check "the list showed the new caption and OK gave the file's own path" '[ "$report" = "$expected" ]' ||
  { echo "catalog reported: [$report]"; echo "expected: [$expected]"; }
check "the folder is unchanged $(ls -A "$work/pics" | tr '\n' ' ')" '[ "$(folder)" = "$before" ]'
finish "the caption changed in the list only; drag and OK gave the file's own path"
