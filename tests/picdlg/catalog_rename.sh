#!/bin/bash
# Renaming in the catalog as a user does: a click on the caption of the
# selected file opens its edit box, the new name is typed and Enter pressed;
# the file is renamed in the folder. A name already taken is refused and
# both files stay as they were.
set -u
bin=$1
source "$RV_ROOT/tools/wine-env.sh"
started=0
if [ -z "${DISPLAY:-}" ]; then rv_wine_start || exit 1; started=1; fi
work=$(mktemp -d)
trap '[ -n "${cat_pid:-}" ] && kill "$cat_pid" 2>/dev/null; rm -rf "$work"; [ $started = 1 ] && rv_wine_stop' EXIT
mkdir -p "$work/pics"
convert-im6.q16 -size 90x30 xc:red "BMP3:$work/pics/a.bmp" || exit 1
convert-im6.q16 -size 30x90 xc:blue "$work/pics/b.png" || exit 1
windir="Z:$(echo "$work/pics" | tr / '\\')"

# Opens the catalog with NAME selected, clicks its caption, types TEXT, Enter.
rename_by_typing() {
  local name=$1 text=$2
  rm -f "$work/pos.txt"
  wine "$bin/catalogrun.exe" "$windir" "Z:$(echo "$work/pos.txt" | tr / '\\')" "$name" >/dev/null 2>&1 &
  cat_pid=$!
  for i in $(seq 1 200); do [ -s "$work/pos.txt" ] && break; sleep 0.1; done
  [ -s "$work/pos.txt" ] || { echo "catalog did not show the items"; return 1; }
  read -r _ _ lx ly < <(tr -d '\r' < "$work/pos.txt")
  sleep 0.5
  local wid
  wid=$(xdotool search --name '^Catalog$' | head -1)
  [ -n "$wid" ] && xdotool windowfocus "$wid"
  xdotool mousemove "$lx" "$ly"; sleep 0.2
  xdotool click 1
  sleep 1.5
  xdotool key ctrl+a
  xdotool type --delay 30 "$text"
  xdotool key Return
  sleep 1
  kill "$cat_pid" 2>/dev/null; wait "$cat_pid" 2>/dev/null; cat_pid=
}

rename_by_typing a.bmp renamed.bmp || exit 1
if [ ! -f "$work/pics/renamed.bmp" ] || [ -f "$work/pics/a.bmp" ]; then
  echo "a.bmp was not renamed:"; ls "$work/pics"; exit 1
fi
cmp -s "$work/pics/renamed.bmp" <(convert-im6.q16 -size 90x30 xc:red BMP3:-) || { echo "renamed file changed"; exit 1; }

rename_by_typing b.png renamed.bmp || exit 1
if [ ! -f "$work/pics/b.png" ] || [ ! -f "$work/pics/renamed.bmp" ]; then
  echo "a taken name was not refused:"; ls "$work/pics"; exit 1
fi
identify-im6.q16 -format '%wx%h' "$work/pics/renamed.bmp" | grep -qx 90x30 || { echo "renamed.bmp was replaced"; exit 1; }
echo "renamed by typing; a taken name refused"
