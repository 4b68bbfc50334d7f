#!/usr/bin/env bash
# The picture view on a 256-colour display: the in-process main-window test
# of the palette path, run on an 8-bit Xvfb with a prefix and wineserver of
# its own (a wineserver keeps the screen depth it started with).
set -u
NAME=display_8bit
source "$(dirname "$0")/common.sh"
export RV_WINEPREFIX="$RV_BUILD_WIN/e2e/wine8bit" RV_SCREEN=800x600x8 RV_USE_DISPLAY=0
unset DISPLAY
source "$RV_ROOT/tools/wine-env.sh"
on_exit rv_wine_stop
rv_wine_start || { bad "no 8-bit display"; finish; }
log=$(wine "$bin/test_app.exe" --gtest_filter='MainMouse.Display8Bit*' 2>&1 | tr -d '\r')
echo "$log" > "$out/test_app.log"
echo "$log"
# The test skips itself on any other depth: here it must have run and passed.
check "256-colour display path: the 8-bit test ran and passed" \
  'echo "$log" | grep -q "^\[       OK \] MainMouse.Display8Bit"'
finish
