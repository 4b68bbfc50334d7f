#!/bin/bash
# Drag-out from the catalog: two selected files are dragged with the mouse
# (button down, moves, button up) onto a drop-target window of another
# program, which must receive both full paths.
set -u
bin=$1
source "$RV_ROOT/tools/wine-env.sh"
started=0
if [ -z "${DISPLAY:-}" ]; then rv_wine_start || exit 1; started=1; fi
work=$(mktemp -d)
trap '[ -n "${cat_pid:-}" ] && kill "$cat_pid" 2>/dev/null; [ -n "${drop_pid:-}" ] && kill "$drop_pid" 2>/dev/null; rm -rf "$work"; [ $started = 1 ] && rv_wine_stop' EXIT
mkdir -p "$work/pics/sub"
convert-im6.q16 -size 90x30 xc:red "BMP3:$work/pics/a.bmp" || exit 1
convert-im6.q16 -size 30x90 xc:blue "$work/pics/b.png" || exit 1
convert-im6.q16 -size 50x50 xc:green "$work/pics/c.jpg" || exit 1
windir="Z:$(echo "$work/pics" | tr / '\\')"
wine "$bin/droptarget.exe" "Z:$(echo "$work/dropped.txt" | tr / '\\')" 1000 100 250 250 >/dev/null 2>&1 &
drop_pid=$!
wine "$bin/catalogrun.exe" "$windir" "Z:$(echo "$work/pos.txt" | tr / '\\')" a.bmp b.png >/dev/null 2>&1 &
cat_pid=$!
for i in $(seq 1 200); do [ -s "$work/pos.txt" ] && break; sleep 0.1; done
[ -s "$work/pos.txt" ] || { echo "catalog did not show the items"; exit 1; }
read -r x y _ < <(tr -d '\r' < "$work/pos.txt")
sleep 0.5
xdotool mousemove "$x" "$y"; sleep 0.2
xdotool mousedown 1; sleep 0.2
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $(( x + (1120 - x) * step / 10 )) $(( y + (220 - y) * step / 10 )); sleep 0.1
done
sleep 0.3
xdotool mouseup 1
for i in $(seq 1 100); do [ -s "$work/dropped.txt" ] && break; sleep 0.1; done
expected=$(printf '%s\\a.bmp\n%s\\b.png\n' "$windir" "$windir")
got=$(cat "$work/dropped.txt" 2>/dev/null)
if [ "$got" != "$expected" ]; then
  echo "dropped: [$got]"; echo "expected: [$expected]"; exit 1
fi
echo "dropped both paths"
