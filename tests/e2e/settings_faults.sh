#!/usr/bin/env bash
# The settings file that cannot be written or read: with a read-only file the
# program reports the failed save once at Exit and ends all the same; with an
# unreadable one it says so at start-up, runs with the defaults and leaves the
# file as it was at the end, unless the user changed a setting: then the exit
# writes the settings as they are.
set -u
NAME=settings_faults
source "$(dirname "$0")/common.sh"

box() { timeout 10 wine "$probe" msgbox 2>/dev/null | tr -d '\r'; }
ini="$bin/ravl_ap.ini"

# 1. A read-only settings file: Exit ends the program after one report.
clear_ini
printf '[Save]\r\nName=Kept\r\n' > "$ini"
chmod 444 "$ini"
before=$(md5sum < "$ini")
start
check "the program runs with a read-only settings file" 'answers'
wine "$probe" exit >/dev/null 2>&1
check_within 15 "Exit reports the failed save" 'box | grep -q "保存できませんでした"'
wine "$bin/main_probe.exe" answer 1 >/dev/null 2>&1
# (Wine returns from a message box at the next input after its answer.)
xdotool mousemove_relative 1 1 2>/dev/null
check_within 15 "the program ends after the report" '! kill -0 $pid 2>/dev/null'
check "the read-only file is unchanged" '[ "$(md5sum < "$ini")" = "$before" ]'
kill "$pid" 2>/dev/null
chmod 644 "$ini"
clear_ini

# 2. An unreadable settings file (another program holds it open without
# sharing): start-up reports it and goes on with the defaults; the exit does
# not replace the file, since no setting was changed.
printf '[Save]\r\nName=Locked\r\n' > "$ini"
before=$(md5sum < "$ini")
wine "$bin/main_probe.exe" lock "$(winepath -w "$ini")" 6000 >/dev/null 2>&1 &
locker=$!
wait_until '[ -f "$ini.locked" ]' 10
wine "$exe" >/dev/null 2>&1 &
pid=$!
check_within 30 "start-up reports the unreadable settings file" 'box | grep -q "読み込めませんでした"'
wine "$bin/main_probe.exe" answer 1 >/dev/null 2>&1
xdotool mousemove_relative 1 1 2>/dev/null
check_within 30 "the program runs with the defaults" '[ -n "$(main_window)" ] && answers'
check "the program did not end at start-up" 'kill -0 $pid 2>/dev/null'
wait "$locker" 2>/dev/null
stop
check "the program ended" '! kill -0 $pid 2>/dev/null'
check "the settings file is left as it was" '[ "$(md5sum < "$ini")" = "$before" ]'
clear_ini

# 3. The same unreadable file, but the user types a new image name: the exit
# writes the settings as they now are (the defaults and the new name).
printf '[Save]\r\nName=Locked\r\n' > "$ini"
before=$(md5sum < "$ini")
wine "$bin/main_probe.exe" lock "$(winepath -w "$ini")" 6000 >/dev/null 2>&1 &
locker=$!
wait_until '[ -f "$ini.locked" ]' 10
wine "$exe" >/dev/null 2>&1 &
pid=$!
check_within 30 "start-up reports the unreadable settings file again" 'box | grep -q "読み込めませんでした"'
wine "$bin/main_probe.exe" answer 1 >/dev/null 2>&1
xdotool mousemove_relative 1 1 2>/dev/null
check_within 30 "the program runs with the defaults again" '[ -n "$(main_window)" ] && answers'
edit_text() { timeout 10 wine "$bin/main_probe.exe" edit "$1" 2>/dev/null | tr -d '\r'; }
# The name box: the edit box that shows the default name.
nb=
for n in 0 1 2; do [ "$(edit_text $n)" = Image ] && { nb=$n; break; }; done
check "the name box shows the default name" '[ -n "$nb" ]'
if [ -n "$nb" ]; then
  read -r ex ey ew eh <<<"$(wine "$bin/main_probe.exe" origin Edit "$nb" 2>/dev/null | tr -d '\r')"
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
exit $fail
