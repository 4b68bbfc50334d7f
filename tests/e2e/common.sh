# Sourced by the end-to-end scripts that run the real program: paths, the
# check reporter, the settings file beside the program, and starting,
# focusing and ending the program. Set NAME (the output folder's name) first.
root="${RV_ROOT:?}"
bin="${RV_BUILD_WIN:?}/bin"
exe="$bin/Ravelin.exe"
probe="$bin/capture_probe.exe"
out="${RV_BUILD_WIN}/e2e/${NAME:?}"
rm -rf "$out"; mkdir -p "$out"
fail=0
pid=
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }
ini_files() { find "$bin" -maxdepth 1 -iname 'ravl_ap.ini'; }
clear_ini() { ini_files | xargs -r rm -f; }
main_window() { xdotool search --onlyvisible --name '^Ravelin - Light -$' 2>/dev/null | tail -n 1; }
start() {
  wine "$exe" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do [ -n "$(main_window)" ] && break; sleep 0.2; done
  sleep 1.5
}
focus() {
  local w; w=$(main_window)
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  sleep 0.3
}
stop() {
  wine "$probe" exit >/dev/null 2>&1
  sleep 1
  # Unsaved pictures: the confirmation's default button (Yes) ends the program.
  if kill -0 "$pid" 2>/dev/null; then
    local d; d=$(xdotool search --onlyvisible --name '.' 2>/dev/null | tail -n 1)
    [ -n "$d" ] && xdotool windowfocus "$d" 2>/dev/null; sleep 0.3; xdotool key Return
  fi
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill "$pid" 2>/dev/null
}
