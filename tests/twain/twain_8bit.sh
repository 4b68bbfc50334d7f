#!/usr/bin/env bash
# Transferred pictures keep their exact colours on a 256-colour display too:
# the picture tests of test_twain on an 8-bit Xvfb with a prefix and
# wineserver of their own.
# Usage: twain_8bit.sh BINDIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
bin=${1:?usage: twain_8bit.sh BINDIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
export RV_WINEPREFIX="$bin/../twain8bit-prefix" RV_SCREEN=800x600x8 RV_USE_DISPLAY=0
# shellcheck source=tools/wine-env.sh
source "$root/tools/wine-env.sh"
on_exit rv_wine_stop
rv_wine_start || { bad "no 8-bit display"; finish; }
wine "$bin/test_twain.exe" --gtest_filter='TwainPicture.*' </dev/null 2>&1 | tr -d '\r'
exit "${PIPESTATUS[0]}"
