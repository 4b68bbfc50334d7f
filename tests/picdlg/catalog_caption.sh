#!/bin/bash
# A caption edited in the catalog as a user does it: a click on the caption of
# the selected file opens its edit box, a new name is typed (here the name of
# the other file) and Enter pressed. The list shows the new caption, but no
# file in the folder changes; dragging the item out and picking it with OK
# both still give the file under its own name.
set -u
bin=$1
source "$RV_ROOT/tools/wine-env.sh"
started=0
if [ -z "${DISPLAY:-}" ]; then rv_wine_start || exit 1; started=1; fi
work=$(mktemp -d)
trap '[ -n "${cat_pid:-}" ] && kill "$cat_pid" 2>/dev/null; [ -n "${drop_pid:-}" ] && kill "$drop_pid" 2>/dev/null; rm -rf "$work"; [ $started = 1 ] && rv_wine_stop' EXIT
mkdir -p "$work/pics"
convert-im6.q16 -size 90x30 xc:red "BMP3:$work/pics/a.bmp" || exit 1
convert-im6.q16 -size 30x90 xc:blue "$work/pics/b.png" || exit 1
folder() { (cd "$work/pics" && ls -A && md5sum -- *); }
before=$(folder)
windir="Z:$(echo "$work/pics" | tr / '\\')"
pos="$work/pos.txt"
wine "$bin/droptarget.exe" "Z:$(echo "$work/dropped.txt" | tr / '\\')" 1000 100 250 250 >/dev/null 2>&1 &
drop_pid=$!
wine "$bin/catalogrun.exe" "$windir" "Z:$(echo "$pos" | tr / '\\')" a.bmp >/dev/null 2>&1 &
cat_pid=$!
for i in $(seq 1 200); do [ -s "$pos" ] && break; sleep 0.1; done
[ -s "$pos" ] || { echo "catalog did not show the items"; exit 1; }
read -r x y lx ly < <(tr -d '\r' < "$pos" | sed -n 1p)
read -r okx oky < <(tr -d '\r' < "$pos" | sed -n 2p)
sleep 0.5
wid=$(xdotool search --name '^Catalog$' | head -1)
[ -n "$wid" ] && xdotool windowfocus "$wid"

# The new caption, typed into the caption's edit box.
xdotool mousemove "$lx" "$ly"; sleep 0.2
xdotool click 1
sleep 1.5
xdotool key ctrl+a
xdotool type --delay 30 "b.png"
xdotool key Return
sleep 1
fail=0
[ "$(folder)" = "$before" ] || { echo "the folder changed after the caption edit:"; ls -A "$work/pics"; fail=1; }

# Dragged out onto another program's window: the file's own path.
xdotool mousemove "$x" "$y"; sleep 0.2
xdotool mousedown 1; sleep 0.2
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $(( x + (1120 - x) * step / 10 )) $(( y + (220 - y) * step / 10 )); sleep 0.1
done
sleep 0.3
xdotool mouseup 1
for i in $(seq 1 100); do [ -s "$work/dropped.txt" ] && break; sleep 0.1; done
dropped=$(tr -d '\r' < "$work/dropped.txt" 2>/dev/null)
[ "$dropped" = "$windir\\a.bmp" ] || { echo "dropped: [$dropped], expected [$windir\\a.bmp]"; fail=1; }

# Picked with OK: the file's own path; the list showed the new caption.
xdotool mousemove "$okx" "$oky"; sleep 0.2
xdotool click 1
for i in $(seq 1 100); do kill -0 "$cat_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$cat_pid" 2>/dev/null && { echo "the catalog did not close with OK"; fail=1; }
wait "$cat_pid" 2>/dev/null; cat_pid=
report=$(tr -d '\r' < "$pos" | sed -n '3,$p')
expected=$(printf 'caption ..\ncaption b.png\ncaption b.png\npicked %s\\a.bmp' "$windir")
[ "$report" = "$expected" ] || { echo "catalog reported: [$report]"; echo "expected: [$expected]"; fail=1; }
[ "$(folder)" = "$before" ] || { echo "the folder changed:"; ls -A "$work/pics"; fail=1; }
[ $fail = 0 ] && echo "the caption changed in the list only; drag and OK gave the file's own path"
exit $fail
