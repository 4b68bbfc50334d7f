# Sourced by the end-to-end scripts: paths, the check reporter, waiting for a
# condition, the settings file beside the program, and starting, focusing and
# ending the program. Set NAME (the output folder's name) first.
root="${RV_ROOT:?}"
bin="${RV_BUILD_WIN:?}/bin"
exe="$bin/Ravelin.exe"
probe="$bin/capture_probe.exe"
out="${RV_BUILD_WIN}/e2e/${NAME:?}"
rm -rf "$out"; mkdir -p "$out"
fail=0
pid=
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }

# wait_until [-q] CONDITION SECONDS: evaluates the shell CONDITION every 0.1 s
# until it holds (status 0) or SECONDS (a decimal number) have passed; then it
# reports "FAILED: ... waited N s for: CONDITION", sets fail and returns 1.
# With -q a timeout is quiet and not a failure: for checks that something does
# NOT happen, as in `check "no picture" '! wait_until -q "[ \$(count) != 3 ]" 2'`.
wait_until() {
  local quiet=0
  if [ "${1:-}" = -q ]; then quiet=1; shift; fi
  local cond=${1:?wait_until: no condition} secs=${2:?wait_until: no time limit}
  local start_us=${EPOCHREALTIME/./} limit_us
  limit_us=$(awk -v s="$secs" 'BEGIN { printf "%d", s * 1000000 }')
  while :; do
    if eval "$cond"; then return 0; fi
    (( ${EPOCHREALTIME/./} - start_us >= limit_us )) && break
    sleep 0.1
  done
  if [ "$quiet" = 0 ]; then
    echo "FAILED: ${BASH_SOURCE[1]##*/}:${BASH_LINENO[0]}: waited ${secs} s for: $cond"
    fail=1
  fi
  return 1
}

# check_within SECONDS DESCRIPTION CONDITION: a check that waits up to SECONDS
# for its condition to hold.
check_within() { wait_until -q "$3" "$1"; check "$2" "$3"; }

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
# focus [WINDOW]: gives the keyboard focus to WINDOW (the main window by
# default) and waits until it has it.
focus() {
  local w=${1:-$(main_window)}
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  wait_until '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ]' 5
}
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
