#!/usr/bin/env bash
# The run command: sets up and builds if needed, then starts Ravelin under Wine
# on $DISPLAY, or on a private Xvfb when there is none (a screenshot of it is
# then written to build/screen.png every few seconds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/build/.setup-done-v2" ]; then
  if [ "$(id -u)" = 0 ]; then "$root/tools/setup.sh"; else sudo "$root/tools/setup.sh"; fi
fi
"$root/tools/build.sh" win
# shellcheck source=tools/wine-env.sh
source "$root/tools/wine-env.sh"
if [ -n "${DISPLAY:-}" ]; then export RV_USE_DISPLAY=1; fi
trap rv_wine_stop EXIT
rv_wine_start
if [ "${RV_USE_DISPLAY:-0}" != 1 ]; then
  echo "No display: Ravelin runs on a private Xvfb ($DISPLAY); see build/screen.png"
  ( while sleep 3; do import -window root "$root/build/screen.png" 2>/dev/null || true; done ) &
  shot=$!
  trap 'kill $shot 2>/dev/null; rv_wine_stop' EXIT
fi
wine "$root/build/win/bin/Ravelin.exe"
