#!/usr/bin/env bash
# The settings file that cannot be written or read: with a read-only file the
# program reports the failed save once at Exit (the close box, the File menu, a
# log-off) and ends all the same; with an
# unreadable one it says so at start-up, runs with the defaults and leaves the
# file as it was at the end, unless the user changed a setting: then the exit
# writes the settings as they are.
set -u
NAME=settings_faults
source "$(dirname "$0")/common.sh"

ini="$bin/ravl_ap.ini"

# 1. A read-only settings file: the close box and the File menu's Exit each
# end the program after one report; a log-off's query answers 1 after one
# report, and the Exit after it ends the program without another.
answer_box() {
  p answer 1 >/dev/null
  # (Wine returns from a message box at the next input after its answer.)
  xdotool mousemove_relative 1 1 2>/dev/null
}
clear_ini
printf '[Save]\r\nName=Kept\r\n' > "$ini"
chmod 444 "$ini"
before=$(md5sum < "$ini")
for way in "the close box" "the File menu's Exit"; do
  start
  check "$way: the program runs with a read-only settings file" 'answers'
  case $way in
    "the close box") wine "$probe" exit >/dev/null 2>&1 ;;
    *) focus; xdotool key alt+f; wait_until menu_open 10 && xdotool key x ;;
  esac
  check_within 15 "$way reports the failed save" 'msgbox | grep -q "保存できませんでした"'
  answer_box
  check_within 15 "$way: the program ends after the report" '! kill -0 $pid 2>/dev/null'
  check "$way: the read-only file is unchanged" '[ "$(md5sum < "$ini")" = "$before" ]'
  kill "$pid" 2>/dev/null
done
start
wine "$mprobe" queryend > "$out/queryend.txt" 2>/dev/null &
query=$!
check_within 15 "the log-off's query reports the failed save" 'msgbox | grep -q "保存できませんでした"'
answer_box
wait_until '! kill -0 $query 2>/dev/null' 15
check "the log-off's query answers 1" '[ "$(tr -d "\r" < "$out/queryend.txt")" = 1 ]'
check "the program runs on until the session ends" 'kill -0 $pid 2>/dev/null && answers'
wine "$probe" exit >/dev/null 2>&1
check_within 15 "Exit after the query ends the program without another report" '! kill -0 $pid 2>/dev/null'
check "the read-only file is still unchanged" '[ "$(md5sum < "$ini")" = "$before" ]'
kill "$pid" 2>/dev/null
chmod 644 "$ini"
clear_ini

# Starts the program while another program holds the settings file open
# without sharing; the start-up report is answered. $1 ends the check texts.
start_locked() {
  printf '[Save]\r\nName=Locked\r\n' > "$ini"
  before=$(md5sum < "$ini")
  wine "$mprobe" lock "$(winepath -w "$ini")" 6000 >/dev/null 2>&1 &
  locker=$!
  wait_until '[ -f "$ini.locked" ]' 10
  wine "$exe" >/dev/null 2>&1 &
  pid=$!
  check_within 30 "start-up reports the unreadable settings file$1" 'msgbox | grep -q "読み込めませんでした"'
  wine "$mprobe" answer 1 >/dev/null 2>&1
  xdotool mousemove_relative 1 1 2>/dev/null
  check_within 30 "the program runs with the defaults$1" '[ -n "$(main_window)" ] && answers'
}

# 2. An unreadable settings file (another program holds it open without
# sharing): start-up reports it and goes on with the defaults; the exit does
# not replace the file, since no setting was changed.
start_locked ''
check "the program did not end at start-up" 'kill -0 $pid 2>/dev/null'
wait "$locker" 2>/dev/null
stop
check "the program ended" '! kill -0 $pid 2>/dev/null'
check "the settings file is left as it was" '[ "$(md5sum < "$ini")" = "$before" ]'
clear_ini

# 3. The same unreadable file, but the user types a new image name: the exit
# writes the settings as they now are (the defaults and the new name).
start_locked ' again'
edit_text() { timeout 10 wine "$mprobe" edit "$1" 2>/dev/null | tr -d '\r'; }
# The name box: the edit box that shows the default name.
nb=
for n in 0 1 2; do [ "$(edit_text $n)" = Image ] && { nb=$n; break; }; done
check "the name box shows the default name" '[ -n "$nb" ]'
if [ -n "$nb" ]; then
  read -r ex ey ew eh <<<"$(wine "$mprobe" origin Edit "$nb" 2>/dev/null | tr -d '\r')"
  focus
  xdotool mousemove $((ex + ew / 2)) $((ey + eh / 2)) click 1
  xdotool key End
  xdotool type --delay 50 Typed
  check_within 10 "the name box takes the typed name" '[ "$(edit_text "$nb")" = ImageTyped ]'
fi
wait "$locker" 2>/dev/null
stop
check "the program ended" '! kill -0 $pid 2>/dev/null'
check "the exit replaced the settings file" '[ "$(md5sum < "$ini")" != "$before" ]'
check "the file holds the typed name" 'tr -d "\r" < "$ini" | grep -qx "Name=ImageTyped"'
check "the file holds the defaults of the rest" 'tr -d "\r" < "$ini" | grep -qx "CloseButton=true"'
clear_ini
finish
