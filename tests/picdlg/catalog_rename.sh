#!/bin/bash
# Renaming in the catalog as a user does: a click on the caption of the
# selected file opens its edit box, the new name is typed and Enter pressed;
# the file is renamed in the folder. A name already taken is refused and
# both files stay as they were.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
bin=$1
require xdotool $IM $ID
use_wine_display
new_work
on_exit '[ -n "${cat_pid:-}" ] && kill "$cat_pid" 2>/dev/null'
mkdir -p "$work/pics"
$IM -size 90x30 xc:red "BMP3:$work/pics/a.bmp" || exit 1
$IM -size 30x90 xc:blue "$work/pics/b.png" || exit 1
windir=$(winpath "$work/pics")
mprobe="$bin/main_probe.exe"

catalog_window() { xdotool search --onlyvisible --name '^Catalog$' 2>/dev/null | head -1; }
# The caption's edit box is open.
editing() { timeout 10 wine "$mprobe" child Catalog Edit '*' >/dev/null 2>&1; }
# The catalog has handled every input before this (its list answers).
handled() { timeout 10 wine "$mprobe" dlgitem Catalog 0 >/dev/null 2>&1; }

# Opens the catalog with NAME selected, clicks its caption, types TEXT, Enter,
# and waits until the catalog has taken the new name or refused it.
rename_by_typing() {
  local name=$1 text=$2 wid
  rm -f "$work/pos.txt"
  wine "$bin/catalogrun.exe" "$windir" "$(winpath "$work/pos.txt")" "$name" >/dev/null 2>&1 &
  cat_pid=$!
  wait_until '[ -s "$work/pos.txt" ]' 20 || { echo "catalog did not show the items"; return 1; }
  read -r _ _ lx ly < <(tr -d '\r' < "$work/pos.txt")
  wait_until '[ -n "$(catalog_window)" ] && handled' 10 || return 1
  wid=$(catalog_window)
  xdotool windowfocus "$wid"
  wait_until '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]' 5
  xdotool mousemove "$lx" "$ly"; sleep 0.2
  xdotool click 1
  # A click on the selected item's caption opens the box after the
  # double-click time has passed without a second click.
  wait_until editing 10 || return 1
  xdotool key ctrl+a
  xdotool type --delay 30 "$text"
  xdotool key Return
  wait_until '! editing && handled' 10
  kill "$cat_pid" 2>/dev/null; wait "$cat_pid" 2>/dev/null; cat_pid=
}

rename_by_typing a.bmp renamed.bmp || finish
check "a.bmp is renamed to renamed.bmp" '[ -f "$work/pics/renamed.bmp" ] && [ ! -f "$work/pics/a.bmp" ]' || ls "$work/pics"
check "the renamed file is unchanged" 'cmp -s "$work/pics/renamed.bmp" <($IM -size 90x30 xc:red BMP3:-)'
[ "$fail" = 0 ] || finish

rename_by_typing b.png renamed.bmp || finish
check "a taken name is refused: both files stay" '[ -f "$work/pics/b.png" ] && [ -f "$work/pics/renamed.bmp" ]' || ls "$work/pics"
check "renamed.bmp is not replaced" '[ "$(size_of "$work/pics/renamed.bmp")" = 90x30 ]'
finish "renamed by typing; a taken name refused"
