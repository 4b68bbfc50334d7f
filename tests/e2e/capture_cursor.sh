#!/usr/bin/env bash
# The mouse pointer in a screen snapshot, on the real program driven by its
# hot keys while Wine's notepad (another program) has the keyboard: with the
# pointer over notepad's text the picture holds the I-beam, over the desktop
# the arrow, each with its hot spot at the pointer, several times in a row;
# with the command's cursor option off the picture holds no pointer. The same
# with the program's own window holding the keyboard (the system then reports
# the program's own cursor, not the one shown over notepad).
# Judges: the X server's own screenshot (`import -window root`, which never
# holds the pointer) taken just before the key, and that screenshot with the
# system cursor's own pictures (its mask and colours, read by capture_probe
# from the cursor itself, not drawn by the system) laid over it by ImageMagick
# at the pointer minus the cursor's hot spot.
set -u
NAME=capture_cursor
source "$(dirname "$0")/common.sh"
shots_folder

# Command 0 (Ctrl+F1) the screen with the pointer, command 1 (Ctrl+F2) the
# screen without it; BMP files only, at once. Command 2 (Ctrl+F3) as 0, with
# the main window hidden for the grab.
clear_ini
{
  printf '[CaptureSetting]\r\n'
  for i in 0 1 2; do
    hide=false; [ $i = 2 ] && hide=true
    printf 'Name%s=Screen%s\r\nMethod%s=1\r\nKey%s=Ctrl+F%s\r\nSelectMouse%s=false\r\nHideForm%s=%s\r\nWaitTimer%s=false\r\nFreqTimer%s=false\r\n' \
      $i $i $i $i $((i + 1)) $i $i $hide $i $i
    printf 'OutPutImageList%s=false\r\nOutPutFile%s=true\r\nOutPutClipBoard%s=false\r\nOutPutPrinter%s=false\r\nSaveFormat%s=0\r\nColor%s=0\r\n' \
      $i $i $i $i $i $i
  done
  printf 'Cursor0=true\r\nCursor1=false\r\nCursor2=true\r\n'
  printf '[Save]\r\nDir=%s\r\nName=Shot\r\nImgNameFormat=%%F%%I\r\nIndexDigit=1\r\nSkipSamePicture=false\r\n' "$winsave"
  # The program's window low at the right: notepad and the desktop stay free.
  printf '[Window]\r\nXpos=900\r\nYpos=760\r\nWidth=360\r\nHeight=220\r\nMaximized=false\r\n'
} > "$bin/ravl_ap.ini"

text="$out/text.txt"
for i in $(seq 1 40); do printf 'Line %02d: the quick brown fox jumps over the lazy dog, 0123456789 ABCDEFGHIJ.\r\n' "$i"; done > "$text"
open_notepad "$text"
start
read -r nx ny nw nh < <(wine "$probe" client Notepad 2>/dev/null | tr -d '\r')
echo "notepad's client area: $nx $ny $nw $nh"
check "notepad shows" '[ -n "${nh:-}" ]' || { stop; close_notepad; finish; }

# The cursors' own pictures and hot spots.
for c in ibeam arrow; do
  read -r _ _ hx hy < <(wine "$probe" cursorimage $c "$(winpath "$out/$c.pam")" 2>/dev/null | tr -d '\r')
  eval "hot_$c=\"${hx:-} ${hy:-}\""
  check "the $c cursor's picture is read (hot spot ${hx:-?},${hy:-?})" '[ -s "$out/$c.pam" ] && [ -n "${hy:-}" ]'
done

files() { count_files "$savedir" '*.bmp'; }
# snap KEY X Y WINDOW: WINDOW has the keyboard, the pointer rests at X,Y; the
# screenshot $out/shot.png, then KEY; the picture it writes: pic.
snap() {
  local n; n=$(files)
  focus "$4"
  xdotool mousemove "$2" "$3"
  sleep 0.3
  settled_shot "$out/shot.png"
  xdotool key "$1"
  pic=
  wait_until '[ "$(files)" -gt '"$n"' ] && answers' 10 && pic=$(ls -t "$savedir"/*.bmp | head -n 1)
}
# around X Y: the 48x48 square centred on X,Y (inside the screen here).
around() { echo "48x48+$(($1 - 24))+$(($2 - 24))"; }
# with_cursor NAME X Y OUT: the screenshot with cursor NAME laid over it at X,Y.
with_cursor() {
  local h; eval "h=\$hot_$1"
  set -- "$1" "$2" "$3" "$4" $h
  $IM "$out/shot.png" "$out/$1.pam" -geometry "+$(($2 - $5))+$(($3 - $6))" -composite "$4"
}

# (cursor, where, x, y, keyboard, key): over the text, points away from
# notepad's caret (at the text's start); over the desktop, free of every
# window. The program's window hidden for the grab leaves the keyboard to no
# window (the desktop's).
main=$(main_window)
cases=(
  "ibeam|notepad's text|$((nx + 200))|$((ny + 120))|notepad|ctrl+F1"
  "ibeam|notepad's text|$((nx + 420))|$((ny + 300))|notepad|ctrl+F1"
  "ibeam|notepad's text|$((nx + 311))|$((ny + 213))|notepad|ctrl+F1"
  "arrow|the desktop|1100|300|notepad|ctrl+F1"
  "arrow|the desktop|1150|550|notepad|ctrl+F1"
  "arrow|the desktop|1033|417|notepad|ctrl+F1"
  "ibeam|notepad's text|$((nx + 250))|$((ny + 160))|the program|ctrl+F1"
  "arrow|the desktop|1120|480|the program|ctrl+F1"
  "arrow|the desktop|1090|350|the program|ctrl+F3"
  "arrow|the desktop|1140|380|the program|ctrl+F3"
)
for c in "${cases[@]}"; do
  IFS='|' read -r cur where x y keys key <<<"$c"
  if [ "$keys" = notepad ]; then win=$notepad_win; else win=$main; fi
  snap "$key" "$x" "$y" "$win"
  check "${key^} with the pointer over $where at $x,$y, $keys with the keyboard, writes a picture" '[ -n "$pic" ]' || continue
  g=$(around "$x" "$y")
  crop "$pic" "$g" "$out/pic_part.png"
  crop "$out/shot.png" "$g" "$out/shot_part.png"
  with_cursor "$cur" "$x" "$y" "$out/expected.png"
  crop "$out/expected.png" "$g" "$out/expected_part.png"
  shown=$(ae "$out/pic_part.png" "$out/shot_part.png")
  check "the picture differs from the screen around the pointer (AE $shown)" '[ "$shown" -gt 20 ] 2>/dev/null'
  # The cursor's half-transparent shadow may round differently: a small fuzz.
  off=$($CMP -metric AE -fuzz 2% "$out/pic_part.png" "$out/expected_part.png" null: 2>&1)
  check "it holds the $cur at its hot spot, as the cursor's own pictures give it (AE $off)" '[ "$off" = 0 ]' ||
    cp "$pic" "$out/failed_${cur}_${x}_${y}.bmp"

  snap ctrl+F2 "$x" "$y" "$win"
  check "Ctrl+F2 (cursor off) over $where writes a picture" '[ -n "$pic" ]' || continue
  crop "$pic" "$g" "$out/pic_part.png"
  crop "$out/shot.png" "$g" "$out/shot_part.png"
  same=$(ae "$out/pic_part.png" "$out/shot_part.png")
  check "without the cursor option it equals the screen around the pointer (AE $same)" '[ "$same" = 0 ]'
done

stop
close_notepad
clear_ini
finish
