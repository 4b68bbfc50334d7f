#!/usr/bin/env bash
# The settings file that cannot be written or read: with a read-only file the
# program reports the failed save once at Exit and ends all the same; with an
# unreadable one it says so at start-up, runs with the defaults and leaves the
# file as it was at the end.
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
exit $fail
