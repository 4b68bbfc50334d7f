# Sourced by the scripts that run Windows programs: prepares one Wine run.
#   Xvfb on a free display (-displayfd), a 32-bit prefix under build/, a
#   persistent wineserver, the Japanese locale (code page 932) and font, and
#   the DLL overrides. Call rv_wine_stop when done (the callers trap it).
# Settings: RV_WINEPREFIX (prefix folder), RV_SCREEN (WxHxD, default
# 1280x1024x24), RV_USE_DISPLAY=1 to use the caller's $DISPLAY instead of Xvfb,
# RV_NO_CUPS=1 to start no printing (a prefix that must list no printer).
rv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${RV_WINEPREFIX:-$rv_root/build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
rv_xvfb_pid=
rv_wmstate_pid=
rv_cups_pid=  # the CUPS daemon this run started (none when one was running already)

# Japanese locale: system-wide when installed, else built under build/locale.
if locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$'; then
  export LANG=ja_JP.UTF-8
else
  mkdir -p "$rv_root/build/locale"
  [ -d "$rv_root/build/locale/ja_JP.UTF-8" ] || localedef -i ja_JP -f UTF-8 "$rv_root/build/locale/ja_JP.UTF-8" 2>/dev/null || true
  export LOCPATH="$rv_root/build/locale"
  export LANG=ja_JP.UTF-8
fi
# A locale under LOCPATH serves the programs started from here, not this shell,
# which cannot load it and would warn; its warning is not the user's concern.
export LC_ALL=ja_JP.UTF-8 2>/dev/null

# Waits up to N tenths of a second for FILE to have content; true when it has.
rv_wait_for_output() {
  local i
  for i in $(seq 1 "$2"); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  [ -s "$1" ]
}

rv_start_xvfb() {
  local screen=${RV_SCREEN:-1280x1024x24}
  local tmp
  tmp=$(mktemp)
  Xvfb -displayfd 9 -screen 0 "$screen" -nolisten tcp -nolisten unix 9>"$tmp" >/dev/null 2>&1 &
  rv_xvfb_pid=$!
  if ! rv_wait_for_output "$tmp" 100; then
    echo "wine-env: Xvfb did not start" >&2
    rm -f "$tmp"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$tmp" | tr -d '[:space:]')"
  rm -f "$tmp"
  rv_start_wmstate
}

# The WM_STATE keeper (tools/wmstate.c) on our Xvfb: without it Wine waits 2 s
# for a window manager each time it shows or hides a window. Built on first use.
rv_start_wmstate() {
  local bin="$rv_root/build/tools/wmstate" src="$rv_root/tools/wmstate.c"
  if [ ! -x "$bin" ] || [ "$src" -nt "$bin" ]; then
    mkdir -p "$(dirname "$bin")"
    cc -O2 -Wall -Wextra -Werror -o "$bin" "$src" -lX11 || {
      echo "wine-env: wmstate did not build: windows show and hide 2 s slower" >&2
      return 0
    }
  fi
  local ready
  ready=$(mktemp)
  "$bin" >"$ready" 2>/dev/null </dev/null &
  rv_wmstate_pid=$!
  rv_wait_for_output "$ready" 50 || echo "wine-env: wmstate did not start" >&2
  rm -f "$ready"
}

# Printing: a CUPS queue "PDF" that prints into PDF files (cups-pdf), the
# system default, so that Wine lists it as the default printer. cupsd must run
# before the first Wine process of a prefix starts. Does nothing when CUPS is
# not installed; idempotent. Printed files land in $RV_PDF_DIR.
export RV_PDF_DIR=${RV_PDF_DIR:-$HOME/PDF}
rv_cups_running() { LC_ALL=C lpstat -r 2>/dev/null | grep -q 'is running'; }
rv_start_cups() {
  command -v cupsd >/dev/null 2>&1 || return 0
  if ! rv_cups_running; then
    # Detached from the caller's pipes, or ctest would wait for it. The shell
    # that becomes the daemon (exec keeps its pid) writes that pid down, so
    # that rv_wine_stop ends this daemon and no other.
    local pidfile
    pidfile=$(mktemp)
    setsid sh -c 'echo $$ >"$1"; exec cupsd -f' sh "$pidfile" </dev/null >/dev/null 2>&1 &
    local i
    for i in $(seq 1 50); do
      [ -s "$pidfile" ] && rv_cups_running && break
      sleep 0.1
    done
    rv_cups_pid=$(cat "$pidfile" 2>/dev/null)
    rm -f "$pidfile"
  fi
  if ! lpstat -p PDF >/dev/null 2>&1; then
    local model
    model=$(lpinfo -m 2>/dev/null | awk 'tolower($0) ~ /cups-pdf/ {print $1; exit}')
    [ -n "$model" ] && lpadmin -p PDF -v cups-pdf:/ -E -m "$model" >/dev/null 2>&1
  fi
  lpstat -d 2>/dev/null | grep -q ': PDF$' || lpadmin -d PDF >/dev/null 2>&1
  mkdir -p "$RV_PDF_DIR"
  return 0
}

rv_wine_start() {
  [ "${RV_NO_CUPS:-0}" = 1 ] || rv_start_cups
  if [ "${RV_USE_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
    :
  else
    rv_start_xvfb || return 1
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAGothic /f >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p >/dev/null 2>&1 </dev/null
  # Start Wine's system processes (services, explorer, ...) now, detached from
  # any pipe: started later by a test, they would inherit its output pipe and
  # keep ctest waiting for it to close.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

rv_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  # Only what this run started: a daemon that was running before stays.
  if [ -n "$rv_cups_pid" ]; then
    kill "$rv_cups_pid" 2>/dev/null || true
    wait "$rv_cups_pid" 2>/dev/null || true
    rv_cups_pid=
  fi
  if [ -n "$rv_wmstate_pid" ]; then
    kill "$rv_wmstate_pid" 2>/dev/null || true
    wait "$rv_wmstate_pid" 2>/dev/null || true
    rv_wmstate_pid=
  fi
  if [ -n "$rv_xvfb_pid" ]; then
    kill "$rv_xvfb_pid" 2>/dev/null || true
    wait "$rv_xvfb_pid" 2>/dev/null || true
    rv_xvfb_pid=
  fi
}
