# shellcheck shell=bash
# The test kit: sourced by every script test, directly or through
# tests/e2e/common.sh:
#   source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
# Safe under `set -u` and `set -o pipefail`. Sourcing it sets fail=0 and the
# ImageMagick names IM, ID and CMP.
#
# Reporting: one counter, one exit.
#   check DESC CONDITION      evaluates the shell CONDITION: prints "ok: DESC",
#                             else "FAILED: DESC", sets fail=1 and returns 1
#   bad MESSAGE...            prints "FAILED: MESSAGE" and sets fail=1
#   finish [TEXT]             prints TEXT if nothing failed; exits with $fail
# Waiting: polls every 0.1 s for a bounded time; never a fixed sleep for an effect.
#   wait_until [-q] CONDITION SECONDS
#                             0 once CONDITION holds; after SECONDS a failure
#                             (with -q a quiet status 1, for checks that
#                             something does NOT happen:
#                             check "none" '! wait_until -q "[ \$(n) != 3 ]" 2')
#   check_within SECONDS DESC CONDITION
#                             a check that waits up to SECONDS for CONDITION
# Judge tools: a test whose judge is missing never passes by skipping under CI=true.
#   require TOOL...           every TOOL is on the PATH, or the script fails (exit 1)
#   judges TOOL...            every TOOL is on the PATH, else judge_missing and status 1
#   judge_missing WHAT        under CI=true a failure; elsewhere a "skip:" line
# Clean-up and work folders.
#   on_exit COMMAND           runs COMMAND when the script ends (the latest first);
#                             a ( ) subshell sets its own `trap ... EXIT` instead
#   new_work [--cd]           $work: a fresh temporary folder removed at the end
#                             (--cd: the script works in it)
#   winpath PATH              PATH as Wine names it on drive Z: (no Wine call)
#   use_wine_display          the Wine environment of tools/wine-env.sh, on a
#                             display of its own (ended at exit) unless DISPLAY
#                             names one
# Pictures (any format ImageMagick reads).
#   pixels FILE               hash of FILE's pixels as 8-bit RGB
#   pnm_pixels                the same for a PNM (PBM, PGM, PPM, PAM) on stdin
#   size_of FILE              "WxH"
#   colours FILE              number of distinct colours
#   ae A B                    number of pixels that differ
#   psnr A B                  PSNR of B against A ("inf" when equal)
#   crop IN GEOM OUT          region GEOM (WxH+X+Y) of IN into OUT
#   bmp_bits FILE             a BMP's bit count (12-byte headers too)
#   bmp_header_size FILE      its info header's size
#   bmp_compression FILE      its compression field (0 none, 1 RLE8, 2 RLE4)
#   make_screenshot_set       in the current folder: shot.png (123 x 77, title bar,
#                             panels, text, lines), shot.bmp (24 bits), bw1.bmp,
#                             c4.bmp and c8.bmp (1, 4 and 8 bits)
#   document_rows FILE        FILE holds the scrolling test document: row y is
#                             RGB(y & 255, y >> 8, 0x5A) across the width; prints
#                             the first wrong pixels, status 1 if any
# Files.
#   count_files DIR PATTERN   number of files named PATTERN in DIR
# Mouse (xdotool).
#   mouse_drag X1 Y1 X2 Y2    a user's drag with the left button: rests on the
#                             start, holds the button, moves to the end in ten
#                             steps, rests, lets go
# Printing.
#   printer_listed DRIVER     the printer driver DRIVER (printdrv.exe) finds the
#                             CUPS printer, asked again for up to 20 s
# TWAIN.
#   install_twain_source BIN PREFIX
#                             the test source of BIN in PREFIX's TWAIN folder
#   prefix_without_twain      makes the prefix $WINEPREFIX (once) and takes
#                             TWAIN_32.DLL out of it (in a subshell that
#                             exports its own WINEPREFIX)

fail=0
IM=convert-im6.q16
ID=identify-im6.q16
CMP=compare-im6.q16

check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; return 1; fi; }
bad() { echo "FAILED: $*"; fail=1; }
finish() {
  [ "$fail" = 0 ] && [ -n "${1:-}" ] && echo "$1"
  exit "$fail"
}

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
check_within() { wait_until -q "$3" "$1"; check "$2" "$3"; }

_missing_tools() {
  local t missing=
  for t; do command -v "$t" >/dev/null 2>&1 || missing+=" $t"; done
  echo "${missing# }"
}
require() {
  local missing; missing=$(_missing_tools "$@")
  [ -z "$missing" ] && return 0
  echo "FAILED: judge missing: $missing"
  exit 1
}
judge_missing() {
  if [ "${CI:-}" = true ]; then bad "judge missing: $*"; else echo "skip: judge missing: $*"; fi
}
judges() {
  local missing; missing=$(_missing_tools "$@")
  [ -z "$missing" ] && return 0
  judge_missing "$missing"
  return 1
}

_exit_commands=()
_run_exit_commands() { local c; for c in "${_exit_commands[@]}"; do eval "$c"; done; }
on_exit() { _exit_commands=("$1" "${_exit_commands[@]}"); trap _run_exit_commands EXIT; }
new_work() {
  work=$(mktemp -d) || exit 1
  on_exit "rm -rf $(printf '%q' "$work")"
  if [ "${1:-}" = --cd ]; then cd "$work" || exit 1; fi
}
winpath() { echo "Z:${1//\//\\}"; }
_kit_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
use_wine_display() {
  # shellcheck source=tools/wine-env.sh
  source "$_kit_root/tools/wine-env.sh"
  if [ -z "${DISPLAY:-}" ]; then rv_wine_start || exit 1; on_exit rv_wine_stop; fi
}

pixels() { $IM "$1" -alpha off -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
pnm_pixels() { ppmtoppm 2>/dev/null | $IM ppm:- -depth 8 rgb:- | md5sum | cut -d' ' -f1; }
size_of() { $ID -format '%wx%h' "$1" 2>/dev/null; }
colours() { $ID -format '%k' "$1"; }
ae() { $CMP -metric AE "$1" "$2" null: 2>&1; }
psnr() { $CMP -metric PSNR "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
crop() { $IM "$1" -crop "$2" +repage "$3"; }
bmp_header_size() { od -An -tu4 -j14 -N4 "$1" | tr -d ' '; }
bmp_bits() {
  local at=28
  [ "$(bmp_header_size "$1")" = 12 ] && at=24
  od -An -tu2 -j$at -N2 "$1" | tr -d ' '
}
bmp_compression() { od -An -tu4 -j30 -N4 "$1" | tr -d ' '; }
make_screenshot_set() {
  $IM -size 123x77 xc:'#d4d0c8' \
    \( -size 123x14 gradient:'#0a246a-#a6caf0' -rotate 90 -resize 123x14\! \) -geometry +0+0 -composite \
    -fill white -draw 'rectangle 4,18 118,72' -fill '#000080' -draw 'rectangle 8,22 40,30' \
    -fill black -draw 'line 4,50 118,50' -fill '#c00000' -draw 'rectangle 60,55 100,68' \
    -fill black -pointsize 10 -draw "text 45,45 'Ravelin 1.0'" PNG24:shot.png || return 1
  $IM shot.png -type TrueColor BMP3:shot.bmp
  $IM shot.png -monochrome BMP3:bw1.bmp
  $IM shot.png -colors 14 -type Palette -compress None BMP3:c4.bmp
  $IM shot.png -colors 200 -type Palette -compress None BMP3:c8.bmp
}
document_rows() {
  $IM "$1" -depth 8 txt:- 2>/dev/null | python3 -c '
import sys, re
bad = 0
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if not m: continue
    x, y, r, g, b = map(int, m.groups())
    if (r, g, b) != (y & 255, y >> 8, 0x5A):
        bad += 1
        if bad <= 3: print("row %d column %d: %d,%d,%d" % (y, x, r, g, b))
sys.exit(1 if bad else 0)'
}

count_files() { find "$1" -maxdepth 1 -name "$2" | wc -l; }

mouse_drag() {
  local step
  xdotool mousemove "$1" "$2"; sleep 0.2
  xdotool mousedown 1; sleep 0.2
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $(( $1 + ($3 - $1) * step / 10 )) $(( $2 + ($4 - $2) * step / 10 )); sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
}

# A Wine process of another test that starts lists the printers into the
# shared prefix again, and the list can be empty for a moment.
printer_listed() { local drv=$1; wait_until -q 'wine "$drv" check 2>/dev/null' 20; }

# (A rename, so that a process that has the old file loaded keeps it.)
install_twain_source() {
  local target="$2/drive_c/windows/twain_32/sane.ds"
  cmp -s "$1/rvtwain.ds" "$target" && return
  cp "$1/rvtwain.ds" "$target.new" && mv -f "$target.new" "$target"
}
prefix_without_twain() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  rm -f "$WINEPREFIX/drive_c/windows/twain_32.dll"
  # Wine's own processes of this prefix start detached from the test's pipes.
  wine cmd /c exit </dev/null >/dev/null 2>&1
}
