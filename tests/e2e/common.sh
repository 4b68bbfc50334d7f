# shellcheck shell=bash
# Sourced by the end-to-end scripts (set NAME, the output folder's name,
# first): the test kit (tests/lib/testkit.sh: check, bad, finish, wait_until,
# check_within, the picture and file helpers) and what drives the real program:
#   root bin exe probe mprobe out   the source tree, the programs, the output
#                                   folder $RV_BUILD_WIN/e2e/NAME (made empty)
#   pid                             the program started by `start`
#   start / stop                    starts the program and waits until it answers;
#                                   ends it (answering an unsaved-pictures question)
#   focus [WINDOW]                  the keyboard focus to WINDOW (default: the main
#                                   window), waiting until it has it
#   press KEY                       focus, then KEY (an xdotool key name)
#   answers                         the program answers a message (no command holds
#                                   its GUI thread)
#   main_window                     the main window's X id
#   ini_files / clear_ini           the settings file beside the program
#   p ARGS...                       main_probe's answer (CRs removed)
#   msgbox                          the text of the program's message box, or none
#   menu_open                       a menu of the program is shown
#   count / last_size               entries in the list; the last one's size
#   wait_count N [SECONDS]          waits until the list holds N entries, then half
#                                   a second more unless a further one comes
#   screen_geom                     the display's "WxH"
#   screenshot FILE                 the whole screen into FILE
#   same_region A B GEOM            region GEOM (WxH+X+Y) of two pictures is equal
#   free_region                     a region of the screen away from the program's
#                                   window and Wine's tray window
#   settled_shot FILE               a screenshot once the screen has settled
#   shots_folder                    savedir: $out/shots, made empty; winsave: its
#                                   Wine name ending in a backslash (for [Save] Dir)
#   open_notepad FILE               Wine's notepad on FILE, waiting until its window
#                                   shows; notepad_pid, notepad_win (its X id)
#   close_notepad                   closes it without a question and waits until it ends
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
require xdotool import convert-im6.q16 compare-im6.q16 identify-im6.q16
root="${RV_ROOT:?}"
bin="${RV_BUILD_WIN:?}/bin"
exe="$bin/Ravelin.exe"
probe="$bin/capture_probe.exe"
mprobe="$bin/main_probe.exe"
out="${RV_BUILD_WIN}/e2e/${NAME:?}"
rm -rf "$out"; mkdir -p "$out"
pid=

ini_files() { find "$bin" -maxdepth 1 -iname 'ravl_ap.ini'; }
clear_ini() { ini_files | xargs -r rm -f; }
main_window() { xdotool search --onlyvisible --name '^Ravelin - Light -$' 2>/dev/null | tail -n 1; }
# The program answers a message sent to its list view: its start-up is done and
# no command holds the GUI thread (a capture run or selection does not pump).
answers() { timeout 10 wine "$probe" list >/dev/null 2>&1; }
start() {
  wine "$exe" >/dev/null 2>&1 &
  pid=$!
  wait_until '[ -n "$(main_window)" ] && answers' 30
}
focus() {
  local w=${1:-$(main_window)}
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  wait_until '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ]' 5
}
press() { focus; xdotool key "$1"; }
stop() {
  wine "$probe" exit >/dev/null 2>&1
  # Unsaved pictures: the confirmation's default button (Yes) ends the program.
  if ! wait_until -q '! kill -0 "$pid" 2>/dev/null || [ "$(timeout 10 wine "$probe" msgbox 2>/dev/null | tr -d "\r")" != none ]' 10; then :; fi
  if kill -0 "$pid" 2>/dev/null; then
    local d; d=$(xdotool search --onlyvisible --name '.' 2>/dev/null | tail -n 1)
    [ -n "$d" ] && xdotool windowfocus "$d" 2>/dev/null
    xdotool key Return
  fi
  wait_until '! kill -0 "$pid" 2>/dev/null' 10
  kill "$pid" 2>/dev/null
}

p() { wine "$mprobe" "$@" 2>/dev/null | tr -d '\r'; }
msgbox() { timeout 10 wine "$mprobe" msgbox 2>/dev/null | tr -d '\r'; }
menu_open() { [ "$(timeout 10 wine "$mprobe" menu 2>/dev/null | tr -d '\r')" = open ]; }
# (A program stuck in a selection answers no messages: the probe gets a time limit.)
count() { timeout 10 wine "$probe" list 2>/dev/null | tr -d '\r' | grep -c .; }
last_size() { timeout 10 wine "$probe" list 2>/dev/null | tr -d '\r' | tail -n 1 | cut -f3; }
# (The checks that follow count exactly.)
wait_count() {
  wait_until -q '[ "$(count)" -ge '"$1"' ]' "${2:-10}"
  wait_until -q '[ "$(count)" -gt '"$1"' ]' 0.5
}

screen_geom() { xdpyinfo 2>/dev/null | awk '/dimensions:/{print $2; exit}'; }
screenshot() { import -window root "$1" 2>/dev/null; }
same_region() {
  crop "$1" "$3" "$out/a.png"
  crop "$2" "$3" "$out/b.png"
  [ "$(ae "$out/a.png" "$out/b.png")" = 0 ]
}
# The band above the program's window (shown before a capture, hidden during
# it) below the tray window at the top left, or else the band left of it.
free_region() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(main_window)" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  if [ "${Y:-0}" -ge 110 ]; then echo "400x$((Y - 60))+0+48"; else echo "$((X > 10 ? X - 10 : 1))x300+0+48"; fi
}

# (Two shots 0.3 s apart are equal: a window that was covered is painted again
# when its program gets to it, under load a while later.)
settled_shot() {
  local file=$1
  wait_until 'screenshot "$out/settle.png"; sleep 0.3; screenshot "$file"; [ "$(ae "$out/settle.png" "$file")" = 0 ]' 10
}

shots_folder() {
  savedir="$out/shots"
  rm -rf "$savedir"; mkdir -p "$savedir"
  winsave=$(winpath "$savedir/")
}

# Notepad's title begins with the file's name.
open_notepad() {
  local name=${1##*/}
  wine notepad "$(winpath "$1")" >/dev/null 2>&1 &
  notepad_pid=$!
  wait_until '[ -n "$(xdotool search --onlyvisible --name "^$name" 2>/dev/null)" ]' 20
  notepad_win=$(xdotool search --onlyvisible --name "^$name" 2>/dev/null | head -n 1)
}
close_notepad() {
  wine "$probe" close Notepad >/dev/null 2>&1
  wait_until '! kill -0 "$notepad_pid" 2>/dev/null' 10
  kill "$notepad_pid" 2>/dev/null
}
