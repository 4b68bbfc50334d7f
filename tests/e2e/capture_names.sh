#!/usr/bin/env bash
# Automatic capture names never replace a file: after each start the counter
# begins again at StartIndex, yet three starts with one hot-key capture each
# leave Image1.png (a picture put there by hand) byte for byte as it was and
# write Image2.png, Image3.png and Image4.png, each a PNG of the screen. A
# name pattern without the counter is the one file its user chose: the
# capture writes over it.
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
clear_ini
finish "automatic capture names never replace a file"
