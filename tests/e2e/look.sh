#!/usr/bin/env bash
# What the user sees of the pictures, judged on screenshots with ImageMagick:
# the File menu shows the open command's picture (found in the screenshot as
# the theme's own icon), and the filter buttons, disabled while no picture is
# shown, show greyed forms of their pictures (greys of many levels, not a flat grey).
set -u
NAME=look
source "$(dirname "$0")/common.sh"
clear_ini
start
focus
# The filter bar (20 buttons with its separators): its first three buttons,
# looked at again until the window has painted them.
button_stats() {  # B: "COLOURED LEVELS" of button B's 16 x 16 picture in a fresh screenshot
  local cx cy
  read -r cx cy < <(wine "$mprobe" tbbutton 20 "$1" 2>/dev/null | tr -d '\r')
  screenshot "$out/bars.png"
  convert-im6.q16 "$out/bars.png" -crop 16x16+$((cx - 8))+$((cy - 8)) +repage -depth 8 txt:- |
    awk 'NR>1{gsub(/[(),]/," "); if ($3!=$4||$4!=$5) c++; u[$3" "$4" "$5]=1} END{n=0; for(k in u)n++; print c+0, n}'
}
for b in 0 1 2; do
  wait_until -q '[ "$(button_stats $b | cut -d" " -f2)" -ge 8 ]' 10
  read -r colour levels <<<"$(button_stats $b)"
  check "disabled filter button $b is grey ($colour coloured pixels)" '[ "$colour" = 0 ]'
  check "disabled filter button $b shows a picture ($levels grey levels)" '[ "$levels" -ge 8 ]'
done
# The File menu, opened with the mouse: the open command's picture beside its
# text, looked for in fresh screenshots until the menu has painted it.
convert-im6.q16 /usr/share/icons/Tango/16x16/actions/document-open.png -background white -flatten "$out/open_icon.png"
rmse=
menu_shows_icon() {  # sets rmse: how far the best match of the picture in the menu's place is
  screenshot "$out/file_menu.png"
  crop "$out/file_menu.png" 60x60+$X+$((Y + 15)) "$out/menu_part.png"
  rmse=$(compare-im6.q16 -metric RMSE -subimage-search "$out/menu_part.png" "$out/open_icon.png" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' | head -n 1)
  [ -n "$rmse" ] && awk -v r="$rmse" "BEGIN{exit !(r < 0.05)}"
}
eval "$(xdotool getwindowgeometry --shell "$(main_window)")"
xdotool mousemove $((X + 20)) $((Y + 10)) click 1
check_within 10 "the File menu opens" 'menu_open'
wait_until -q 'menu_shows_icon' 10
xdotool key Escape Escape
check "the open command's picture is in the File menu (RMSE ${rmse:-none})" \
  '[ -n "$rmse" ] && awk -v r="$rmse" "BEGIN{exit !(r < 0.05)}"'
stop
finish
