#!/usr/bin/env bash
# Printing to the CUPS printer "PDF" (cups-pdf): three pictures make one PDF of
# three pages, each picture at the place GetPrintRect gives (judged with
# pdftoppm at the printer's resolution), black and white sends the halftoned
# picture, and without a printer the command's message appears (in a prefix
# of its own whose processes never reach CUPS).
# Usage: print_pdf.sh [path/to/printdrv.exe]; needs the Wine environment of
# tools/wine-env.sh (which starts CUPS and sets RV_PDF_DIR).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
drv=${1:-${RV_BUILD_WIN:-}/bin/printdrv.exe}
pdfdir=${RV_PDF_DIR:-$HOME/PDF}
# The printer and poppler are the judges: under CI=true they must be there.
if ! command -v pdfinfo >/dev/null || ! printer_listed "$drv"; then
  judge_missing "the CUPS PDF printer or poppler"
  finish
fi
new_work --cd

# The PDF of a job: cups-pdf names it after the title; waits for it to appear
# whole and prints its name.
wait_pdf() {
  local pattern=$1 f=
  wait_until -q 'f=$(ls -t "$pdfdir"/$pattern 2>/dev/null | head -n 1); [ -n "$f" ] && [ -s "$f" ] && pdfinfo "$f" >/dev/null 2>&1' 30 &&
    echo "$f"
}

tag=rvprint$$
# Three pictures of flat colours, each with a distinct size.
$IM -size 600x400 xc:'#ff0000' -fill '#0000ff' -draw 'rectangle 0,0 299,199' BMP3:p1.bmp
$IM -size 300x500 xc:'#00c000' BMP3:p2.bmp
$IM -size 800x200 xc:'#0000ff' BMP3:p3.bmp

rm -f "$pdfdir"/*"$tag"*
wine "$drv" print "$tag" p1.bmp p2.bmp p3.bmp --position 1 --scale 100 2>err.txt || bad "print: $(cat err.txt)"
pdf=$(wait_pdf "*$tag*") || { bad "no PDF for $tag in $pdfdir"; exit 1; }
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" = 3 ] || bad "expected 3 pages, got $pages"
title=$(pdfinfo "$pdf" | sed -n 's/^Title: *//p')
[ "$title" = "$tag" ] || bad "title '$title', expected '$tag'"

# Where a picture landed: the bounding box of the non-white pixels of a page
# rendered at the printer's 300 dpi, as "W H X Y"; it must match the rectangle
# GetPrintRect gives, moved by the printable area's offset, within one pixel
# (the renderer's anti-aliased edges).
near() { [ $(( $1 - $2 )) -le 1 ] && [ $(( $2 - $1 )) -le 1 ]; }
check_box() {
  local png=$1 l=$2 t=$3 r=$4 b=$5 ox=$6 oy=$7 what=$8 geo
  geo=$($IM "$png" -fuzz 20% -trim -format '%w %h %X %Y' info: | tr -d '+')
  read -r w h x y <<<"$geo"
  if near "$w" $((r - l)) && near "$h" $((b - t)) && near "$x" $((ox + l)) && near "$y" $((oy + t)); then
    echo "ok: $what at $geo"
  else
    bad "$what: printed box $geo, expected $((r - l)) $((b - t)) $((ox + l)) $((oy + t))"
  fi
}
pdftoppm -r 300 -png "$pdf" page
pictures=("600 400" "300 500" "800 200")
for n in 1 2 3; do
  read -r l t r b pw ph ox oy < <(wine "$drv" rect ${pictures[$((n - 1))]} 100 --position 1 2>/dev/null | tr -d '\r')
  check_box page-$n.png "$l" "$t" "$r" "$b" "$ox" "$oy" "page $n"
done
mv page-1.png page1-1.png
# Top left of the picture is blue, the rest red.
trimmed=$($IM page1-1.png -fuzz 20% -trim +repage -format '%[pixel:p{10,10}] %[pixel:p{500,300}]' info:)
case "$trimmed" in
  *blue*red*|"srgb(0,0,255) srgb(255,0,0)") ;;
  *) bad "page 1 colours: $trimmed" ;;
esac

# Centred, whole-page layout of picture 3 on its own page: size and centre.
rm -f "$pdfdir"/*"${tag}c"*
wine "$drv" print "${tag}c" p3.bmp --position 0 2>err.txt || bad "print centred: $(cat err.txt)"
pdf=$(wait_pdf "*${tag}c*") || bad "no PDF for ${tag}c"
if [ -n "${pdf:-}" ]; then
  read -r l t r b pw ph ox oy < <(wine "$drv" rect 800 200 100 --position 0 2>/dev/null | tr -d '\r')
  pdftoppm -r 300 -png "$pdf" pagec
  check_box pagec-1.png "$l" "$t" "$r" "$b" "$ox" "$oy" "whole-paper page"
  # Its title carries the program's suffix.
  pdfinfo "$pdf" | grep -q "^Title: *${tag}c - Ravelin$" || bad "PrintDIB title: $(pdfinfo "$pdf" | grep Title)"
fi

# Black and white: only black and white pixels reach the paper, and both appear.
rm -f "$pdfdir"/*"${tag}bw"*
$IM -size 200x200 gradient:'#808080-#ff8000' BMP3:grad.bmp
wine "$drv" print "${tag}bw" grad.bmp --bw --position 2 2>err.txt || bad "print bw: $(cat err.txt)"
pdf=$(wait_pdf "*${tag}bw*") || bad "no PDF for ${tag}bw"
if [ -n "${pdf:-}" ]; then
  pdftoppm -r 300 -png "$pdf" pagebw
  colours=$($IM pagebw-1.png -crop 200x200+0+0 +repage -format '%k' info:)
  greyish=$($IM pagebw-1.png -trim +repage -colorspace HSL -channel G -separate -format '%[fx:maxima]' info:)
  [ "$colours" -ge 2 ] || bad "halftone: $colours colours in the picture"
  $IM pagebw-1.png -trim +repage -fx '(r==g && g==b && (r==0 || r==1)) ? 0 : 1' -format '%[fx:maxima]' info: | grep -qx 0 ||
    bad "halftone: colours other than black and white (saturation max $greyish)"
fi

# No printer: a prefix of its own whose Wine processes never reach a CUPS
# server, so Wine lists no printer there. (In the shared prefix a process of
# any other test lists the CUPS printers again whenever it starts.) The
# commands' check shows the message, and printing itself raises the wrapper's
# error without leaving a job behind.
(
  # Its own Xvfb too: the new prefix's first start shows a window, which must
  # not appear over the windows of tests that hold the shared display.
  export RV_WINEPREFIX="${RV_BUILD_WIN:-$(dirname "$(dirname "$drv")")}/e2e/wine-noprinter" RV_NO_CUPS=1 RV_USE_DISPLAY=0
  export CUPS_SERVER="$work/no-cups.sock"
  unset DISPLAY
  source "${RV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}/tools/wine-env.sh"
  trap rv_wine_stop EXIT
  rv_wine_start || { bad "no prefix without printers"; finish; }
  wine "$drv" check 2>err0.txt; rc=$?; tr -d '\r' <err0.txt >err.txt
  [ $rc = 3 ] && grep -qx 'プリンタが登録されていません' err.txt || { bad "no printer: check said '$(cat err.txt)'"; finish; }
  wine "$drv" print "${tag}none" p2.bmp 2>err0.txt && { bad "no printer: printing succeeded"; finish; }
  tr -d '\r' <err0.txt >err.txt
  grep -qx 'TDwPrinter.CheckNoPrinter: No Printer' err.txt || { bad "no printer: print said '$(cat err.txt)'"; finish; }
  # The main window's print, preview and printer set-up commands show the
  # message (the in-process case that the shared prefix's printers skip).
  wine "$(dirname "$drv")/test_app.exe" --gtest_filter=CommandsTest.PrintAndPrinterSetupWithoutPrinterShowTheMessage \
    2>&1 | tr -d '\r' >app.txt
  grep -q '^\[  PASSED  \] 1 test' app.txt && ! grep -q SKIPPED app.txt ||
    { cat app.txt; bad "no printer: the main window's commands"; finish; }
  finish
) || fail=1
# And the printer is back for the next process.
printer_listed "$drv" || bad "the printer is not listed after the no-printer run"

rm -f "$pdfdir"/*"$tag"*
finish
