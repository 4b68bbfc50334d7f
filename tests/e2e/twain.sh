#!/usr/bin/env bash
# TWAIN acquisition in the real program with the test source installed in the
# prefix: the capture menu's TWAIN command shows the source manager's selection
# dialog, a click on OK acquires three pictures (1, 8 and 24 bits, one
# top-down) as three new unsaved entries named by the name pattern, with
# exactly the pixels the source sent; the command works again afterwards. A
# cancelled transfer, a close request, a failing transfer and a source that
# cannot be opened end with the layer's message or none, leave the store as it
# was and the program answering. Without TWAIN_32.DLL (a prefix of its own)
# the command says so.
NAME=twain
source "$(dirname "$0")/common.sh"
tp="$bin/twain_probe.exe"
install_twain_source "$bin" "$WINEPREFIX"

cfg="$out/source.cfg"
export RV_TWAIN_DS="@$(winpath "$cfg")"
configure() { echo "$* log=$(winpath "$out/source.log") dump=$(winpath "$out")" >"$cfg"; rm -f "$out/source.log"; }

name_of() { timeout 10 wine "$mprobe" item "$1" 0 2>/dev/null | tr -d '\r'; }
entries() { local n=0; while [ -n "$(name_of $n)" ]; do n=$((n + 1)); done; echo $n; }
caption() { timeout 10 wine "$tp" caption 2>/dev/null | tr -d '\r'; }

# The TWAIN command from the capture menu, by keyboard: the menu opens on its
# first item, and Up from there wraps round to the last, the TWAIN command.
# The keys go to the menu once it is shown; when it does not show or nothing
# comes of the keys (a busy machine, a new prefix), the menu is closed and the
# keys are given again.
twain_command() {  # twain_command CONDITION: runs the command until CONDITION holds (20 s each try)
  local try
  for try in 1 2 3; do
    focus; xdotool key alt+c
    if wait_until -q menu_open 5; then
      xdotool key Up Return
      wait_until -q "$1" 20 && return 0
    fi
    xdotool key Escape Escape
  done
  wait_until "$1" 1
}
dialog_shown() { timeout 10 wine "$tp" sources >"$out/sources.txt" 2>/dev/null; }
click_button() {  # click_button BUTTON-ID of the selection dialog
  local xy; xy=$(timeout 10 wine "$tp" button "$1" 2>/dev/null | tr -d '\r')
  # shellcheck disable=SC2086
  [ -n "$xy" ] && xdotool mousemove $xy sleep 0.2 click 1
}
# Runs the command and picks the source with OK.
acquire() { twain_command dialog_shown && click_button 1; }

clear_ini
configure "images=1/13x7,8/9x5/top,24/11x6"
start
acquire
check "the selection dialog lists the test source" 'grep -q "RV Test Scanner" "$out/sources.txt"'
check_within 20 "three pictures become three entries" '[ "$(entries)" = 3 ]'
check "the entries are named by the name pattern" '[ "$(name_of 0)|$(name_of 1)|$(name_of 2)" = "Image1|Image2|Image3" ]'
for i in 0 1 2; do
  n=$((i + 1))
  timeout 10 wine "$mprobe" select $i >/dev/null 2>&1
  # The clipboard holds text, then the entry's picture once Ctrl+C is handled.
  timeout 10 wine "$probe" setcliptext "entry $n" >/dev/null 2>&1
  focus; xdotool key ctrl+c
  wait_until 'timeout 20 wine "$bin/dibclip.exe" get "$(winpath "$out/entry_$n.bmp")" >/dev/null 2>&1' 10
  check "entry $n has exactly the pixels the source sent" \
    '[ -f "$out/entry_$n.bmp" ] && [ "$(pixels "$out/entry_$n.bmp")" = "$(pixels "$out/sent_$n.bmp")" ]'
done
check "no message was shown" '[ "$(msgbox)" = none ]'

# Each scripted end: the message (or none), then the store as it was.
run_case() {  # run_case DESCRIPTION SETTINGS EXPECTED-MESSAGE|none
  local want=$3  # (check evaluates its condition with its own arguments)
  configure "$2"
  acquire
  if [ "$want" = none ]; then
    wait_until '[ -f "$out/source.log" ] && grep -q CLOSEDS "$out/source.log"' 20
    check "$1: no message" '! wait_until -q "[ \"\$(msgbox)\" != none ]" 1'
  else
    # The message comes while the session is closed down behind it.
    wait_until '[ "$(msgbox)" != none ]' 20
    check "$1: the message says \"$want\"" '[ "$(msgbox)" = "$want" ]'
    check "$1: the message is captioned TWAIN Error" '[ "$(caption)" = "TWAIN Error" ]'
    timeout 10 wine "$mprobe" answer 1 >/dev/null 2>&1
    # Under Wine the box's loop returns at the next input after the answer, as
    # a user's next mouse move gives it.
    wait_until '[ "$(msgbox)" = none ]' 10
    xdotool mousemove_relative 5 5 sleep 0.2 mousemove_relative -- -5 -5
    wait_until -q 'grep -qs CLOSEDS "$out/source.log"' 5
  fi
  check "$1: the store is unchanged and the program answers" '[ "$(entries)" = 3 ] && answers'
}
run_case "cancelled transfer" "images=24 cancel=1 events=xfer,closereq" none
run_case "close request" "events=closereq" none
run_case "failing transfer" "images=24 failxfer=1" "TWAIN_ReportLastError: an error occurred"
check "failing transfer: asked three times, then the pending pictures were reset and the source closed" \
  '[ "$(grep -c "XFER 1 fail" "$out/source.log")" = 3 ] && [ "$(grep -A9 RESET "$out/source.log" | tr "\n" " ")" = "RESET DISABLEDS CLOSEDS " ]'
run_case "source that cannot be opened" "failopen=1" "TWAIN_ReportLastError: an error occurred"

# The command works again after all that.
configure "images=8/4x3"
acquire
check_within 20 "the command acquires again" '[ "$(entries)" = 4 ] && [ "$(name_of 3)" = Image4 ]'
stop

# No source manager: a prefix of its own without TWAIN_32.DLL.
noprefix="${WINEPREFIX%/}-notwain"
(
  export WINEPREFIX="$noprefix"
  prefix_without_twain
  start
  twain_command '[ "$(msgbox)" != none ]'
  check "no source manager: the command says so" '[ "$(msgbox)" = "Unable to load Source Manager (TWAIN_32.DLL)" ]'
  timeout 10 wine "$mprobe" answer 1 >/dev/null 2>&1
  check_within 10 "no source manager: nothing is acquired and the program answers" '[ "$(msgbox)" = none ] && [ "$(entries)" = 0 ] && answers'
  stop
  wineserver -k
  finish
) || fail=1

finish
