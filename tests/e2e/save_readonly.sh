#!/usr/bin/env bash
# Saving into a read-only folder (a read-only volume), tried several times
# each way: a capture's file reports the failure in the status bar and in an
# error box once the capture is done, the File menu's save (Ctrl+S) in a
# message box. Each report names the file the user
# asked for (the folder and the picture's name), never the temporary file the
# save was writing; the program lives on, the captured pictures stay in the
# list, and nothing is left on the volume.
# Needs root (mount); without it the test fails under CI=true and is skipped
# elsewhere.
set -u
NAME=save_readonly
source "$(dirname "$0")/common.sh"
judges mount umount || finish
new_work
ro="$work/ro"
mkdir -p "$ro"
if ! mount -t tmpfs -o ro,size=64k rv_readonly "$ro" 2>"$work/mount.txt"; then
  judge_missing "a read-only volume ($(cat "$work/mount.txt"))"
  finish
fi
on_exit 'umount "$ro"'
winro=$(winpath "$ro/")

clear_ini
{
  printf '[CaptureSetting]\r\nName0=Shot\r\nMethod0=1\r\nOutPutImageList0=true\r\nOutPutFile0=true\r\nKey0=Ctrl+F1\r\n'
  printf '[Save]\r\nDir=%s\r\nName=Image\r\nStartIndex=12\r\nIgnoreSaveError=false\r\n' "$winro"
} > "$bin/ravl_ap.ini"
start
status0() { wine "$probe" status 0 2>/dev/null | tr -d '\r'; }
names_asked_for() {
  [[ "$1" == *"\"${winro}Image"[0-9]*".bmp\""* ]] && [[ "$1" != *".~"* ]]
}
for try in 1 2; do
  press ctrl+F1
  check_within 10 "capture $try: the failed file is reported in the status bar" \
    '[[ "$(status0)" == 出力できませんでした:* ]]'
  text=$(status0)
  echo "capture $try: $text"
  check "capture $try: the report names the file asked for, no temporary file" 'names_asked_for "$text"'
  check_within 10 "capture $try: the failure is shown in an error box" '[ "$(msgbox)" != none ]'
  text=$(msgbox)
  echo "capture $try box: $text"
  check "capture $try: the box names the file asked for, no temporary file" 'names_asked_for "$text"'
  p answer 1 >/dev/null
  xdotool mousemove_relative 1 1 2>/dev/null
  check_within 10 "capture $try: the picture is in the list and the box is gone" \
    '[ "$(msgbox)" = none ] && [ "$(count)" = "$try" ]'
done
p select 0 >/dev/null
for try in 1 2; do
  press ctrl+s
  check_within 10 "save $try: the failed save is reported" '[ "$(msgbox)" != none ]'
  text=$(msgbox)
  echo "save $try: $text"
  check "save $try: the message names the file asked for, no temporary file" 'names_asked_for "$text"'
  p answer 1 >/dev/null
  # (Wine returns from a message box at the next input after its answer.)
  xdotool mousemove_relative 1 1 2>/dev/null
  check_within 10 "save $try: the program lives on with both pictures" '[ "$(msgbox)" = none ] && [ "$(count)" = 2 ]'
done
check "nothing is left on the volume" '[ -z "$(ls -A "$ro")" ]'
stop
clear_ini
finish "a save into a read-only folder names the file asked for"
