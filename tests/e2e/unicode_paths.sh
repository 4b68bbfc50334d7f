#!/usr/bin/env bash
# Names outside the ANSI code page (932 here) survive restarts of the real
# program: with a settings file saved by an editor as UTF-8 with its
# byte-order mark, the user pastes the save folder "été们" into the options
# dialog (which makes it) and "été们😀" into the name box.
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

dialog() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1; }
# paste_into X Y TEXT: TEXT copied (in another program) and pasted over the
# whole text of the edit box at X Y. (xdotool's typing of characters outside
# the keyboard map loses some under Wine.)
paste_into() {
  wine "$probe" setcliptext "$3" >/dev/null 2>&1
  xdotool mousemove "$1" "$2" click 1
  xdotool key End shift+Home ctrl+v
}

# The settings file as an editor saved it: UTF-8 with its byte-order mark,
# the save folder still an ASCII one.
clear_ini
first="$out/first"
mkdir -p "$first"
{
  printf '\xEF\xBB\xBF[CaptureSetting]\r\nName0=Shot\r\nMethod0=1\r\nOutPutImageList0=false\r\nOutPutFile0=true\r\nKey0=Ctrl+F1\r\n'
  # (existing numbers are skipped: each run's counter starts again at 1)
  printf '[Save]\r\nDir=%s\r\nName=Shot\r\nSkipExistIndex=true\r\n' "$(winpath "$first/")"
} > "$bin/ravl_ap.ini"
start
# The user pastes the folder into the options dialog's save-folder box; the
# dialog offers to make the missing folder, and the user says yes.
wait_until -q '[ -n "$(p tbbutton 4 2)" ]' 10
set -- $(p tbbutton 4 2)
xdotool mousemove "$1" "$2" click 1
check_within 10 "the options dialog opens" '[ -n "$(dialog 動作設定)" ]'
set -- $(p tabxy 動作設定 1)
xdotool mousemove "$1" "$2" click 1
# (the first edit box of the page)
check_within 5 "its save page shows the folder box" '[ -n "$(p child 動作設定 Edit "*")" ]'
set -- $(p child 動作設定 Edit "*")
paste_into "$1" "$2" "$winsave"
set -- $(p child 動作設定 Button OK)
xdotool mousemove "$1" "$2" click 1
check_within 10 "the dialog offers to make the folder" '[[ "$(msgbox)" == "$winsave"* ]]'
p answer 6 >/dev/null  # Yes
xdotool mousemove_relative 1 1 2>/dev/null
check_within 10 "the dialog closes and the folder is made" '[ -z "$(dialog 動作設定)" ] && [ -d "$savedir" ]'
# The user pastes the name into the main window's name box.
check_within 10 "the name box is shown" '[ -n "$(p editxy 0)" ]'
set -- $(p editxy 0)
focus
paste_into "$1" "$2" "$name"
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
