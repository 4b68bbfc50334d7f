#!/usr/bin/env bash
# Names outside the ANSI code page (932 here) survive restarts of the real
# program: a settings file saved by an editor as UTF-8 with its byte-order mark
# names the save folder "été们"; the user pastes "été们😀" into the name box.
# The exit writes both whole (the file becomes UTF-16LE with its mark, as
# iconv reads it), and after each restart the name box shows the name and the
# hot key writes its numbered files into that folder.
set -u
NAME=unicode_paths
source "$(dirname "$0")/common.sh"
require iconv
name='été们😀'
savedir="$out/été们"
winsave=$(winpath "$savedir/")
# The settings file as iconv reads it (UTF-8 lines without CRs), or nothing.
ini_text() { local f; f=$(ini_files | head -n 1); [ -n "$f" ] && iconv -f UTF-16 -t UTF-8 "$f" | tr -d '\r'; }
ini_marked() { [ "$(head -c 2 "$(ini_files | head -n 1)" | od -An -tx1 | tr -d ' ')" = fffe ]; }
written() { [ -f "$1" ] && answers; }

clear_ini
{
  printf '\xEF\xBB\xBF[CaptureSetting]\r\nName0=Shot\r\nMethod0=1\r\nOutPutImageList0=false\r\nOutPutFile0=true\r\nKey0=Ctrl+F1\r\n'
  # (existing numbers are skipped: each run's counter starts again at 1)
  printf '[Save]\r\nDir=%s\r\nName=Shot\r\nSkipExistIndex=true\r\n' "$winsave"
} > "$bin/ravl_ap.ini"
start
# The user pastes the name into the main window's name box (copied in another
# program; xdotool's typing of characters outside the keyboard map loses some
# under Wine).
check_within 10 "the name box is shown" '[ -n "$(p editxy 0)" ]'
set -- $(p editxy 0)
wine "$probe" setcliptext "$name" >/dev/null 2>&1
focus
xdotool mousemove "$1" "$2" click 1
xdotool key End shift+Home ctrl+v
check_within 5 "the name box holds $name" '[ "$(p edit 0)" = "$name" ]' || echo "the name box: [$(p edit 0)]"
press ctrl+F1
check_within 10 "the hot key writes ${name}1.bmp into été们" 'written "$savedir/${name}1.bmp"'
stop
check "the exit writes the settings file as UTF-16LE with its mark" 'ini_marked'
check "the settings file holds the name whole" 'ini_text | grep -qxF "Name=$name"'
check "the settings file holds the save folder whole" 'ini_text | grep -qxF "Dir=$winsave"'

# Two restarts: each time the name and the folder are there, and captures land in it.
for round in 1 2; do
  start
  check_within 5 "restart $round: the name box shows $name" '[ "$(p edit 0)" = "$name" ]'
  press ctrl+F1
  check_within 10 "restart $round: the hot key writes ${name}$((round + 1)).bmp into été们" \
    'written "$savedir/${name}$((round + 1)).bmp"'
  stop
  check "restart $round: the settings file still holds both whole" \
    'ini_marked && ini_text | grep -qxF "Name=$name" && ini_text | grep -qxF "Dir=$winsave"'
done
check "the files are the screen's size" \
  '[ "$($ID -format "%wx%h" "$savedir/${name}3.bmp" 2>/dev/null)" = "$(screen_geom)" ]'
check "no other file in the folder" '[ "$(ls "$savedir" | wc -l)" = 3 ]'
clear_ini
finish "names outside the code page survive restarts"
