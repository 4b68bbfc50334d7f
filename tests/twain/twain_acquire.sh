#!/usr/bin/env bash
# Acquisition from the test source through twainget, as a user would: the
# source's pictures (1, 4, 8, 24 and 32 bits, both ways up, BI_BITFIELDS) arrive
# with exactly the pixels the source sent (ImageMagick reads both the source's
# copy and ours); the source manager's selection dialog lists the source and
# takes a click on OK or Cancel; a prefix without TWAIN_32.DLL gives the
# layer's message. Runs inside the Wine environment of the test command.
# Usage: twain_acquire.sh BINDIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
bin=${1:?usage: twain_acquire.sh BINDIR}
require $IM xdotool python3
: "${WINEPREFIX:?}" "${DISPLAY:?}"
new_work
# The source where the source manager looks for sources.
install_twain_source "$bin" "$WINEPREFIX"

# acquire NAME SETTINGS [--select]: runs twainget into $work/NAME (output in
# out.txt, exit code in rc, the source's log and copies of what it sent beside).
acquire() {
  local name=$1 settings=$2; shift 2
  local dir="$work/$name"
  mkdir -p "$dir"
  RV_TWAIN_DS="$settings log=$(winpath "$dir/log.txt") dump=$(winpath "$dir")" \
    timeout 120 wine "$bin/twainget.exe" "$(winpath "$dir")" "$@" 2>/dev/null | tr -d '\r' >"$dir/out.txt"
  echo "${PIPESTATUS[0]}" >"$dir/rc"
}
same_pixels() { [ -f "$1" ] && [ -f "$2" ] && [ "$(pixels "$1")" = "$(pixels "$2")" ] && [ "$(size_of "$1")" = "$(size_of "$2")" ]; }

# ---- every kind of picture, one transfer-ready event
acquire kinds "images=1/13x7,4/6x3,8/9x5/top,24/11x6,24/10x4/top,32/5x4/bf,32/6x3/top/bf,32/3x3"
d=$work/kinds
check "eight pictures acquired" '[ "$(cat $d/rc)" = 0 ] && grep -qx "acquired 8" $d/out.txt'
for n in 1 2 3 4 5 6 7 8; do
  check "picture $n has the pixels the source sent" "same_pixels $d/sent_$n.bmp $d/acquired_$n.bmp"
done
# An independent look at one picture: the source's documented 24-bit pattern
# (picture n=4, 11x6): R = (x*y + 3n + 100) & 255, G = (53y + x) & 255, B = (29x + 7n) & 255.
python3 - "$d/acquired_4.rgb" <<'PY' >"$d/pattern.txt"
import sys
n, w, h = 4, 11, 6
out = bytearray()
for y in range(h):
    for x in range(w):
        out += bytes(((x*y + 3*n + 100) & 255, (53*y + x) & 255, (29*x + 7*n) & 255))
open(sys.argv[1], 'wb').write(out)
PY
$IM -size 11x6 -depth 8 rgb:"$d/acquired_4.rgb" "$d/expected_4.png" 2>/dev/null
check "picture 4 follows the source's documented pattern" "same_pixels $d/expected_4.png $d/acquired_4.bmp"
check "no error was printed" '! grep -q -i "error\|unable" $d/out.txt'

# ---- 16-bit pictures, 5-5-5 and 5-6-5 with masks (channels widened to 8 bits
# by repeating their top bits, as ImageMagick does too)
acquire sixteen "images=16/7x3,16/7x3/bf"
d=$work/sixteen
for n in 1 2; do
  check "16-bit picture $n has the pixels the source sent" "same_pixels $d/sent_$n.bmp $d/acquired_$n.bmp"
done

# ---- selection: the dialog lists the source; OK selects it, then acquisition runs
select_run() {  # select_run NAME BUTTON-ID
  acquire "$1" "images=8/9x5" --select &
  local job=$! xy="" name=$1
  wait_until -q 'wine "$bin/twain_probe.exe" sources >"$work/sources_$name.txt" 2>/dev/null' 60
  xy=$(wine "$bin/twain_probe.exe" button "$2" 2>/dev/null)
  if [ -n "$xy" ]; then
    # shellcheck disable=SC2086
    xdotool mousemove $xy sleep 0.2 click 1
  fi
  wait $job
}
select_run select_ok 1
d=$work/select_ok
check "the selection dialog lists the test source first, selected" 'head -n 1 $work/sources_select_ok.txt | tr -d "\r" | grep -qx "\*RV Test Scanner"'
check "OK on the selection dialog starts the acquisition" '[ "$(cat $d/rc)" = 0 ] && grep -qx "acquired 1" $d/out.txt'
check "the selected source sent the picture" "same_pixels $d/sent_1.bmp $d/acquired_1.bmp"
select_run select_cancel 2
d=$work/select_cancel
check "Cancel on the selection dialog acquires nothing" '[ "$(cat $d/rc)" = 1 ] && grep -qx "no source selected" $d/out.txt'
check "after Cancel no source was opened" '! grep -q OPENDS $d/log.txt 2>/dev/null'

# ---- no source manager: a prefix of its own without TWAIN_32.DLL (never the shared one)
noprefix="${WINEPREFIX%/}-notwain"
(
  export WINEPREFIX="$noprefix"
  prefix_without_twain
  mkdir -p "$work/nodsm"
  timeout 120 wine "$bin/twainget.exe" "$(winpath "$work/nodsm")" </dev/null >"$work/nodsm/acquire.txt" 2>/dev/null
  echo $? >"$work/nodsm/acquire.rc"
  timeout 120 wine "$bin/twainget.exe" "$(winpath "$work/nodsm")" --select </dev/null >"$work/nodsm/select.txt" 2>/dev/null
  echo $? >"$work/nodsm/select.rc"
  wineserver -k
)
d=$work/nodsm
check "no source manager: acquiring says so" '[ "$(cat $d/acquire.rc)" = 1 ] && grep -qx "Unable to load Source Manager (TWAIN_32.DLL)" <(tr -d "\r" <$d/acquire.txt)'
check "no source manager: selecting says so and acquires nothing" '[ "$(cat $d/select.rc)" = 1 ] && [ "$(tr -d "\r" <$d/select.txt | head -n 2 | tr "\n" "|")" = "Unable to load Source Manager (TWAIN_32.DLL)|no source selected|" ]'

finish "all TWAIN acquisition checks passed"
