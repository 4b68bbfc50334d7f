#!/usr/bin/env bash
# JPEG files of another encoder open through the program's open path with the
# pixels djpeg gives: cjpeg baseline, progressive, every sampling from 4:4:4 to
# 4:1:0, greyscale, restart markers, odd sizes. Truncated and corrupt files
# end with an error (exit code 1 and a message), never a crash or a hang.
# Usage: jpeg_foreign.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
# The judges: libjpeg's cjpeg and djpeg, ImageMagick, python3. A judge that is
# missing or cannot make a case fails under CI=true and skips elsewhere.
judges cjpeg djpeg $IM $CMP python3 || finish
new_work --cd
# Pixels that differ by more than 2 levels (of 255) in any channel.
far() { $CMP -metric AE -fuzz 0.9% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
same() { cmp -s <($IM "$1" -depth 8 rgb:-) <($IM "$2" -depth 8 rgb:-); }

# Colourful detail (gradient, noise, edges) at an odd size, so that partial
# MCUs and every upsampling edge case are met.
$IM -size 77x53 plasma:red-blue -seed 7 +noise Gaussian -fill white -draw 'rectangle 10,10 30,25' \
  -fill '#004000' -draw 'line 0,52 76,0' -depth 8 ppm:src.ppm || exit 1

while read -r name options; do
  # shellcheck disable=SC2086
  cjpeg $options -outfile "$name.jpg" src.ppm 2>/dev/null || { judge_missing "cjpeg $options"; continue; }
  djpeg -ppm "$name.jpg" >"$name.ppm" 2>/dev/null || { bad "djpeg refuses $name.jpg"; continue; }
  if ! timeout 60 wine "$picconv" "$name.jpg" "$name.bmp" 2>err.txt; then
    bad "$name.jpg ($options): $(cat err.txt)"; continue
  fi
  if same "$name.ppm" "$name.bmp"; then
    echo "ok: $name ($options) exact"
  else
    n=$(far "$name.ppm" "$name.bmp")
    [ "$n" = 0 ] && echo "ok: $name ($options) within 2" || bad "$name.jpg ($options): $n pixels off by more than 2"
  fi
done <<'LIST'
base -quality 85
prog -quality 85 -progressive
s444 -quality 90 -sample 1x1
s422 -quality 90 -sample 2x1
s440 -quality 90 -sample 1x2
s420 -quality 90 -sample 2x2
s411 -quality 90 -sample 4x1
s410 -quality 90 -sample 4x2
grey -quality 90 -grayscale
greyprog -quality 75 -grayscale -progressive
restart -quality 80 -restart 1
opt -quality 60 -optimize
arith -quality 80 -arithmetic
LIST

# Damaged files: each ends with an error, in bounded time.
cjpeg -quality 85 src.ppm >good.jpg || { judge_missing "cjpeg -quality 85"; finish; }
size=$(stat -c %s good.jpg)
head -c $((size / 2)) good.jpg >half.jpg
head -c 300 good.jpg >header_cut.jpg
head -c $((size - 2)) good.jpg >no_eoi_plus.jpg
head -c $((size - 40)) good.jpg >tail_cut.jpg
# Garbage inside the entropy-coded data (after the SOS header), and a broken
# Huffman table.
python3 - <<'EOF'
data = bytearray(open('good.jpg', 'rb').read())
sos = data.find(b'\xff\xda')
corrupt = bytearray(data)
for i in range(sos + 40, min(len(corrupt) - 2, sos + 400), 7):
    corrupt[i] = 0xFF if i % 2 else 0xD3
open('scan_garbage.jpg', 'wb').write(corrupt)
dht = data.find(b'\xff\xc4')
table = bytearray(data)
for i in range(dht + 5, dht + 21):
    table[i] = 0xFF
open('bad_huffman.jpg', 'wb').write(table)
EOF
for f in half header_cut tail_cut scan_garbage bad_huffman; do
  timeout 60 wine "$picconv" "$f.jpg" "$f.bmp" 2>err.txt
  rc=$?
  if [ $rc = 124 ]; then bad "$f.jpg: picconv hung"
  elif [ $rc != 1 ]; then bad "$f.jpg: exit code $rc, expected 1 (an error)"
  elif [ ! -s err.txt ]; then bad "$f.jpg: no message"
  elif [ -e "$f.bmp" ]; then bad "$f.jpg: an output file was left"
  else echo "ok: $f.jpg refused: $(head -n 1 err.txt)"
  fi
done
# A file that only lacks the final marker still holds every pixel: djpeg gives
# them (with a warning); the program may show them or refuse, but never crash.
timeout 60 wine "$picconv" no_eoi_plus.jpg no_eoi_plus.bmp 2>/dev/null
rc=$?
[ $rc = 0 ] || [ $rc = 1 ] || bad "no_eoi_plus.jpg: exit code $rc"

# Stray bytes between two markers leave every pixel intact: libjpeg only warns,
# and the picture opens with the pixels djpeg gives.
python3 - <<'EOF'
data = bytearray(open('good.jpg', 'rb').read())
sos = data.find(b'\xff\xda')
open('stray.jpg', 'wb').write(data[:sos] + b'\x00\x17\x42' + data[sos:])
EOF
djpeg -ppm stray.jpg >stray.ppm 2>/dev/null
if ! timeout 60 wine "$picconv" stray.jpg stray.bmp 2>err.txt; then
  bad "stray.jpg (stray bytes before a marker) refused: $(cat err.txt)"
elif same stray.ppm stray.bmp; then
  echo "ok: stray.jpg opens exactly"
else
  bad "stray.jpg: pixels differ from djpeg"
fi

finish
