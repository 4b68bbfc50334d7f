#!/usr/bin/env bash
# Automatic capture names never replace a file: after each start the counter
# begins again at StartIndex, yet three starts with one hot-key capture each
# leave Image1.png (a picture put there by hand) byte for byte as it was and
# write Image2.png, Image3.png and Image4.png, each a PNG of the screen. A
# name pattern without the counter is the one file its user chose: the
# capture writes over it. A counter that counts down (DeltaIndex -1) moves
# down past existing files; at 0, or at the top of its range counting up, on
# an existing file's name, the file fails with an error box naming that file,
# the file stays byte for byte as it was, nothing else is written, and the
# picture still reaches the list.
set -u
NAME=capture_names
source "$(dirname "$0")/common.sh"
geom=$(screen_geom)
shots_folder
convert-im6.q16 -size 5x3 xc:'#c02040' "$savedir/Image1.png"
before=$(md5sum < "$savedir/Image1.png")

write_ini() {
  clear_ini
  {
    printf '[CaptureSetting]\r\nName0=Shot\r\nMethod0=1\r\nOutPutImageList0=false\r\nOutPutFile0=true\r\nSaveFormat0=2\r\nKey0=Ctrl+F1\r\n'
    printf '[Save]\r\nDir=%s\r\nName=Image\r\nStartIndex=1\r\nImgNameFormat=%s\r\n' "$winsave" "$1"
  } > "$bin/ravl_ap.ini"
}
write_ini '%F%I'
for try in 1 2 3; do
  start
  press ctrl+F1
  file="$savedir/Image$((try + 1)).png"
  check_within 10 "start $try: the hot key writes $(basename "$file")" '[ -s "$file" ] && answers'
  check "start $try: it is a PNG of the screen" '[ "$(size_of "PNG:$file")" = "$geom" ]'
  check "start $try: Image1.png is as it was" '[ "$(md5sum < "$savedir/Image1.png")" = "$before" ]'
  stop
done
check "no other file was written" '[ "$(ls "$savedir" | tr "\n" " ")" = "Image1.png Image2.png Image3.png Image4.png " ]'

# ('chosen' is quoted: its letters h and n would be the hour and the minute.)
write_ini "'chosen'"
convert-im6.q16 -size 5x3 xc:'#c02040' "$savedir/chosen.png"
start
press ctrl+F1
check_within 10 "a name without the counter: the hot key writes over chosen.png" \
  '[ "$(size_of "PNG:$savedir/chosen.png")" = "$geom" ] && answers'
stop

# DELTA START FILES...: the files made by hand (BMP), then one hot key.
counter_case() {
  local delta=$1 from=$2 f; shift 2
  shots_folder
  for f in "$@"; do convert-im6.q16 -size 4x2 xc:'#2040c0' "BMP3:$savedir/$f.bmp"; done
  md5sum "$savedir"/*.bmp > "$out/before.md5"
  clear_ini
  {
    printf '[CaptureSetting]\r\nName0=Shot\r\nMethod0=1\r\nOutPutImageList0=true\r\nOutPutFile0=true\r\nSaveFormat0=0\r\nKey0=Ctrl+F1\r\n'
    printf '[Save]\r\nDir=%s\r\nName=Shot\r\nImgNameFormat=%%F_%%I\r\nIndexDigit=3\r\n' "$winsave"
    printf 'StartIndex=%s\r\nDeltaIndex=%s\r\n' "$from" "$delta"
  } > "$bin/ravl_ap.ini"
  start
  press ctrl+F1
}

# WHAT DELTA START LAST OTHERS...: LAST is the existing file at the end of the range.
for case_line in "down_from_1 -1 1 Shot_000 Shot_001" "up_at_the_top 1 100000000 Shot_100000000"; do
  read -r what delta from last rest <<< "$case_line"
  # shellcheck disable=SC2086
  counter_case "$delta" "$from" $rest $last
  check_within 15 "$what: an error box names $last.bmp" '[[ "$(msgbox)" == *"$last.bmp"* ]]'
  echo "box: $(msgbox)"
  check "$what: the picture is in the list" '[ "$(count)" = 1 ]'
  check "$what: the files are byte for byte as they were" 'md5sum -c --quiet "$out/before.md5"'
  check "$what: nothing else was written" '[ "$(ls "$savedir" | wc -l)" = "$(wc -w <<< "$rest $last")" ]'
  p answer 1 >/dev/null
  check_within 10 "$what: the box is answered and the program lives on" '[ "$(msgbox)" = none ] && answers'
  stop
done

counter_case -1 3 Shot_003 Shot_002
check_within 10 "counting down past 003 and 002: the hot key writes Shot_001.bmp" \
  '[ "$(size_of "BMP:$savedir/Shot_001.bmp")" = "$geom" ] && answers'
check "the files made by hand are as they were, and no box" 'md5sum -c --quiet "$out/before.md5" && [ "$(msgbox)" = none ]'
check "nothing else was written" '[ "$(ls "$savedir" | tr "\n" " ")" = "Shot_001.bmp Shot_002.bmp Shot_003.bmp " ]'
stop
clear_ini
finish "automatic capture names never replace a file"
