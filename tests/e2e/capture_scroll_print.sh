#!/usr/bin/env bash
# The scroll capture and the printer output on the real program, driven with
# xdotool: the scroll-capture command (its built-in key Ctrl+Shift+F4, Page Down
# as the scroll key) over the scrolling test program writes the whole document
# joined row by row; a capture with printer output prints one page titled
# "HardCopy - Ravelin" on the CUPS PDF printer.
set -u
NAME=capture_scroll_print
source "$(dirname "$0")/common.sh"
savedir="$out/shots"; mkdir -p "$savedir"
winsave=$(winepath -w "$savedir/" 2>/dev/null)

# 1. Scroll capture: command 11 as built in (the loader reads missing keys as
# the record's plain defaults, so the file spells the command out) (control under the pointer, Page
# Down key, hidden window, half a second's delay), picked without the mouse
# so that the pointer alone names the control, written to a file.
rows=1000
clear_ini
{
  printf '[CaptureSetting]\r\nName11=Scroll\r\nMethod11=4\r\nScrollMethod11=2\r\nHideForm11=true\r\nWaitTimer11=true\r\nWaitTime11=5\r\nKey11=Ctrl+Shift+F4\r\nSelectMouse11=false\r\nOutPutImageList11=false\r\nOutPutFile11=true\r\nScrollMinWait11=100\r\n'
  printf '[Save]\r\nDir=%s\r\nName=Scroll\r\nImgNameFormat=%%F%%I\r\nIndexDigit=1\r\n' "$winsave"
} > "$bin/ravl_ap.ini"
start
wine "$bin/scrolldoc.exe" $rows --left 420 --top 120 >/dev/null 2>&1 &
docpid=$!
wait_until '[ -n "$(xdotool search --onlyvisible --name "^scrolldoc\$" 2>/dev/null)" ] && [ -n "$(wine "$probe" winsize RvScrollDoc 2>/dev/null)" ]' 10
# The view lies below the 30-row tool band; the user works in the document
# and presses the command's global hot key there.
wine "$probe" activate RvScrollDoc >/dev/null 2>&1
xdotool mousemove 570 300
sleep 0.5  # the pointer rests on the control before the key, as a user's would
wine "$probe" hotkey 11 >/dev/null 2>&1
shot="$savedir/Scroll1.bmp"
# Written at the end of the run; the program answers again once it is over.
wait_until '[ -f "$shot" ] && answers' 60
check "scroll capture writes Scroll1.bmp" '[ -f "$shot" ]'
if [ -f "$shot" ]; then
  size=$(size_of "$shot")
  check "joined picture is the view's width by the document's $rows rows ($size)" '[ "$size" = "300x$rows" ]'
  document_rows "$shot" > "$out/rows.txt"
  check "every row is its document row, once and in order $(head -c 200 "$out/rows.txt")" '[ ! -s "$out/rows.txt" ] && [ "$size" = "300x$rows" ]'
fi
kill $docpid 2>/dev/null
stop

# 2. Printer output: the first command prints the screen as one page.
pdfdir=${RV_PDF_DIR:-$HOME/PDF}
if command -v pdfinfo >/dev/null && printer_listed "$bin/printdrv.exe"; then
  clear_ini
  printf '[CaptureSetting]\r\nMethod0=1\r\nKey0=Ctrl+F1\r\nOutPutImageList0=false\r\nOutPutPrinter0=true\r\nWaitTimer0=false\r\n' > "$bin/ravl_ap.ini"
  # A PDF newer than the marker: the clock has passed the marker's second first.
  marker="$out/marker"; touch "$marker"
  wait_until '[ "$(date +%s)" -gt "$(stat -c %Y "$marker")" ]' 2
  start
  focus
  xdotool key ctrl+F1
  new_pdf() {
    pdf=$(find "$pdfdir" -maxdepth 1 -name '*HardCopy*' -newer "$marker" 2>/dev/null | head -n 1)
    [ -n "$pdf" ] && [ -s "$pdf" ] && pdfinfo "$pdf" >/dev/null 2>&1
  }
  wait_until new_pdf 30 || pdf=""
  check "printer output makes a PDF" '[ -n "$pdf" ]'
  if [ -n "$pdf" ]; then
    check "one page" '[ "$(pdfinfo "$pdf" | awk "/^Pages:/ {print \$2}")" = 1 ]'
    check "titled HardCopy - Ravelin" 'pdfinfo "$pdf" | grep -q "^Title: *HardCopy - Ravelin$"'
    check "the page is not blank" '[ "$(pdftoppm -r 20 -png "$pdf" | convert-im6.q16 png:- -format "%[fx:standard_deviation>0.01]" info:)" = 1 ]'
  fi
  stop
else
  judge_missing "the CUPS PDF printer or poppler"
fi
clear_ini
finish
