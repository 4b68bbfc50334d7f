#!/usr/bin/env bash
# The window and client-area snapshots with the pointer inside a dialog that
# another program's window owns (the Find dialogs of Wine's notepad and
# regedit): the picture is the dialog the user points at, never its owner,
# whether the pointer rests on one of the dialog's controls or on the dialog
# itself, with and without the stop at framed windows (MDI children), several
# times in a row. Judge: the dialog's window rectangle and client area as the
# system gives them, and the X server's screenshot of that part of the screen.
set -u
NAME=capture_owned_dialog
source "$(dirname "$0")/common.sh"
shots_folder

# Commands 0 to 3 (Ctrl+F1..F4): window, client area, then both again with
# the stop at framed windows; BMP files only, at once, no pointer drawn.
clear_ini
{
  printf '[CaptureSetting]\r\n'
  for i in 0 1 2 3; do
    mdi=false; [ $i -ge 2 ] && mdi=true
    printf 'Name%s=Window%s\r\nMethod%s=%s\r\nKey%s=Ctrl+F%s\r\nSelectMouse%s=false\r\nHideForm%s=false\r\nWaitTimer%s=false\r\nFreqTimer%s=false\r\n' \
      $i $i $i $((2 + i % 2)) $i $((i + 1)) $i $i $i $i
    printf 'OutPutImageList%s=false\r\nOutPutFile%s=true\r\nOutPutClipBoard%s=false\r\nOutPutPrinter%s=false\r\nSaveFormat%s=0\r\nColor%s=0\r\nCursor%s=false\r\nMDIChild%s=%s\r\n' \
      $i $i $i $i $i $i $i $i $mdi
  done
  printf '[Save]\r\nDir=%s\r\nName=Shot\r\nImgNameFormat=%%F%%I\r\nIndexDigit=1\r\nSkipSamePicture=false\r\n' "$winsave"
  printf '[Window]\r\nXpos=900\r\nYpos=760\r\nWidth=360\r\nHeight=220\r\nMaximized=false\r\n'
} > "$bin/ravl_ap.ini"
start

files() { count_files "$savedir" '*.bmp'; }
geom() { echo "$(($3 - $1))x$(($4 - $2))+$1+$2"; }
text="$out/text.txt"
for i in $(seq 1 30); do printf 'Line %02d: the quick brown fox jumps over the lazy dog.\r\n' "$i"; done > "$text"

# x_window TITLE: the shown X window whose title begins with TITLE.
x_window() { xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n 1; }
# (program, its window's class, its title, how it starts)
programs=(
  "notepad|Notepad|text.txt|open_notepad $text"
  "regedit|RegEdit_RegEdit|レジストリ|wine regedit >/dev/null 2>&1 &"
)
for prog in "${programs[@]}"; do
  IFS='|' read -r name cls title run <<<"$prog"
  eval "$run"
  wait_until '[ -n "$(wine "$probe" winsize "$cls" 2>/dev/null)" ] && [ -n "$(x_window "$title")" ]' 20
  focus "$(x_window "$title")"
  xdotool key ctrl+f
  wait_until '[ -n "$(wine "$probe" owned "#32770" 2>/dev/null)" ]' 10
  read -r l t r b cl ct cr cb owner < <(wine "$probe" owned '#32770' 2>/dev/null | tr -d '\r')
  read -r ow oh _ < <(wine "$probe" winsize "$cls" 2>/dev/null | tr -d '\r')
  check "$name's Find dialog shows ($l $t $r $b), owned by $name's window (${owner:-?}, ${ow:-?}x${oh:-?})" \
    '[ "${owner:-}" = "$cls" ] && [ "$((r - l))x$((b - t))" != "${ow:-}x${oh:-}" ]' || { wine "$probe" close "$cls"; continue; }
  dialog_win=$(xdotool search --onlyvisible --name '^検索$' 2>/dev/null | head -n 1)
  # No caret blinks in the pictures: the keyboard goes to the dialog's next control.
  focus "$dialog_win"
  xdotool key Tab
  # Points inside the dialog: its own ground near the corners, its edit box
  # and its right-hand buttons (which of them are controls: pointwin).
  children=0 grounds=0
  for pt in "$((cl + 8)) $((ct + 8))" "$((cl + 8)) $((cb - 4))" "$((cl + 150)) $((ct + 14))" "$((cr - 35)) $((ct + 14))" "$((cr - 35)) $((ct + 42))"; do
    read -r x y <<<"$pt"
    read -r pw ph < <(wine "$probe" pointwin "$x" "$y" 2>/dev/null | tr -d '\r')
    if [ "${pw:-}x${ph:-}" = "$((r - l))x$((b - t))" ]; then what="the dialog itself"; grounds=$((grounds + 1)); else
      what="a ${pw:-?}x${ph:-?} control"; children=$((children + 1)); fi
    xdotool mousemove "$x" "$y"
    for k in 1 2 3 4; do
      case $k in
        1 | 3) want="$(geom "$l" "$t" "$r" "$b")" kind=window ;;
        *) want="$(geom "$cl" "$ct" "$cr" "$cb")" kind="client area" ;;
      esac
      [ $k -ge 3 ] && kind="$kind, stop at framed windows"
      settled_shot "$out/shot.png"
      n=$(files)
      focus "$dialog_win"
      xdotool key "ctrl+F$k"
      pic=
      wait_until '[ "$(files)" -gt '"$n"' ] && answers' 10 && pic=$(ls -t "$savedir"/*.bmp | head -n 1)
      size=${want%%+*}
      check "$name, pointer on $what at $x,$y, Ctrl+F$k ($kind): the dialog's $size (got $(size_of "${pic:-none}"))" \
        '[ -n "$pic" ] && [ "$(size_of "$pic")" = "$size" ]' || continue
      crop "$out/shot.png" "$want" "$out/want.png"
      differ=$(ae "$pic" "$out/want.png")
      check "  it is the screen there (AE $differ)" '[ "$differ" = 0 ]'
    done
  done
  check "$name: points on controls ($children) and on the dialog itself ($grounds)" '[ "$children" -gt 0 ] && [ "$grounds" -gt 0 ]'
  wine "$probe" close "$cls" >/dev/null 2>&1
  wait_until '[ -z "$(wine "$probe" winsize "$cls" 2>/dev/null)" ]' 10
done

stop
clear_ini
finish
