#!/usr/bin/env bash
# JPEG files of the hub are byte for byte the files of libjpeg's own cjpeg at
# the same quality. Large pictures are encoded in stripes on several threads
# and joined at restart markers: their files state the restart interval, and
# cjpeg given that interval must make the very same file; small pictures have
# none and are cjpeg's plain file. Colour (24- and 32-bit BMP),
# greyscale (8-bit with a grey palette), odd sizes whose last MCUs are partial,
# narrow and tall pictures, and noise at quality 100 (many 0xFF bytes, which
# are stuffed, also where stripes meet).
# Usage: jpeg_same_bytes.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
require $IM cjpeg python3
new_work --cd

# An 8-bit BMP with the 256 grey levels as its palette, and the same pixels as
# a PGM: a smooth gradient with a ripple and a band of noise.
grey_pair() {  # NAME WIDTH HEIGHT
  python3 - "$@" <<'PY'
import random, struct, sys
name, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(5)
rows = []
for y in range(h):
    if h // 3 <= y < h // 2:
        rows.append(bytes(rnd.randrange(256) for _ in range(w)))
    else:
        rows.append(bytes(((x * 255) // max(1, w - 1) + (y * 7) % 40) % 256 for x in range(w)))
open(name + '.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + b''.join(rows))
stride = (w + 3) // 4 * 4
pal = b''.join(bytes((i, i, i, 0)) for i in range(256))
bits = b''.join(r + bytes(stride - w) for r in reversed(rows))
off = 14 + 40 + len(pal)
hdr = b'BM' + struct.pack('<IHHI', off + len(bits), 0, 0, off)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
open(name + '.bmp', 'wb').write(hdr + info + pal + bits)
PY
}

while read -r name size kind quality stripes; do
  w=${size%x*}; h=${size#*x}
  case $kind in
    colour|colour32)
      $IM -seed 3 -size "$size" plasma:steelblue-orange \( -size "${w}x$((h / 4))" xc:gray +noise Random \) \
        -geometry +0+$((h / 3)) -composite -depth 8 "ppm:$name.ppm" || { bad "$name: no picture"; continue; }
      src=$name.ppm
      if [ $kind = colour ]; then $IM "$src" "BMP3:$name.bmp"; else $IM "$src" -alpha on "BMP:$name.bmp"; fi ;;
    noise)
      $IM -seed 9 -size "$size" xc: +noise Random -depth 8 "ppm:$name.ppm" || { bad "$name: no picture"; continue; }
      src=$name.ppm
      $IM "$src" "BMP3:$name.bmp" ;;
    grey)
      grey_pair "$name" "$w" "$h" || { bad "$name: no picture"; continue; }
      src=$name.pgm ;;
  esac
  if ! wine "$picconv" "$name.bmp" "out_$name.jpg" --format 1 --quality "$quality" 2>err.txt; then
    bad "$name: picconv: $(cat err.txt)"; continue
  fi
  # The restart interval in MCUs (a DRI segment before the scan), or 0, and
  # the number of restart markers in the data.
  read -r interval markers < <(python3 - "out_$name.jpg" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
pos, interval = 2, 0
while pos + 4 <= len(d) and d[pos] == 0xFF:
    marker, length = d[pos + 1], struct.unpack('>H', d[pos + 2:pos + 4])[0]
    if marker == 0xDD:
        interval = struct.unpack('>H', d[pos + 4:pos + 6])[0]
    pos += 2 + length
    if marker == 0xDA:
        break
data = d[pos:]
print(interval, sum(data.count(bytes((0xFF, 0xD0 + k))) for k in range(8)))
PY
)
  restart=()
  if [ "$interval" -gt 0 ]; then
    restart=(-restart "${interval}B")
    echo "   $name: $markers restart markers, every $interval MCUs"
  fi
  case $stripes in
    yes) [ "$markers" -gt 0 ] || { bad "$name: a picture this large was not encoded in stripes"; continue; } ;;
    no) [ "$interval" = 0 ] || { bad "$name: a small picture has a restart interval"; continue; } ;;
  esac
  cjpeg -quality "$quality" "${restart[@]}" "$src" >"want_$name.jpg" || { bad "$name: cjpeg failed"; continue; }
  if cmp -s "want_$name.jpg" "out_$name.jpg"; then
    echo "ok: $name ($size $kind, quality $quality): the bytes of cjpeg"
  else
    bad "$name ($size $kind, quality $quality): $(cmp "want_$name.jpg" "out_$name.jpg" 2>&1 | head -1)"
  fi
done <<'LIST'
screen 1920x1080 colour 80 yes
odd 1001x777 colour 95 yes
tall 200x2000 colour 75 yes
alpha 640x480 colour32 80 yes
noise 800x600 noise 100 yes
grey 640x512 grey 80 yes
greyodd 333x1111 grey 90 yes
small 320x240 colour 80 no
LIST
finish "all JPEG files have cjpeg's bytes"
