#!/usr/bin/env bash
# GIF through the program's own open and save paths, judged by giflib and
# ImageMagick:
# - save format 5 (LZW and the run-length encoder) of a full-HD screenshot and
#   of 1-, 4- and 8-bit pictures: gif2rgb and ImageMagick decode each file to
#   the 8-bit picture the hub made (picconv --color 3 gives it for true colour
#   sources; indexed sources keep their own), and the file's colour table is
#   that picture's palette entry for entry, so the indices agree too; gifsicle
#   has nothing to warn about;
# - files of ImageMagick, gifsicle and netpbm (interlaced, 5-bit, grey,
#   transparent, several frames with disposal methods) open as their first
#   frame, pixel-equal to ImageMagick's first frame;
# - "GIF Image" put on the clipboard by one process and read by another
#   (gifclip), and the CF_BITMAP beside it read as a DIB (dibclip).
# Usage: picconv_gif.sh picconv.exe  (gifclip.exe and dibclip.exe beside it)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
bin=$(dirname "$picconv")
require $IM gif2rgb gifsicle giftext pamtogif python3
new_work --cd

g2r() { rm -f g2r.rgb; gif2rgb -1 -o g2r.rgb "$1" >/dev/null 2>&1 && md5sum < g2r.rgb | cut -d' ' -f1; }
# The colour table the first frame uses (local, else global), as hex triples,
# and the palette of an 8-bit or smaller BMP with its used entries; only
# table headers are parsed here, never image data.
tables() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
g = open(sys.argv[1], 'rb').read()
packed = g[10]; pos = 13; glob = b''
if packed & 0x80:
    n = 2 << (packed & 7); glob = g[pos:pos + 3 * n]; pos += 3 * n
while g[pos] == 0x21:
    pos += 2
    while g[pos]: pos += 1 + g[pos]
    pos += 1
assert g[pos] == 0x2C
p = g[pos + 9]; table = glob
if p & 0x80:
    n = 2 << (p & 7); table = g[pos + 10:pos + 10 + 3 * n]
b = open(sys.argv[2], 'rb').read()
hsize, bits, used = struct.unpack_from('<I', b, 14)[0], struct.unpack_from('<H', b, 28)[0], struct.unpack_from('<I', b, 46)[0]
used = used or (1 << bits)
pal = b[14 + hsize:14 + hsize + 4 * used]
bmp = b''.join(bytes((pal[i + 2], pal[i + 1], pal[i])) for i in range(0, len(pal), 4))
print('same' if table[:len(bmp)] == bmp and table[len(bmp):].count(0) == len(table) - len(bmp) else 'differ %d %d' % (len(table), len(bmp)))
PY
}

# A screenshot-like full-HD picture, and indexed pictures of 1, 4 and 8 bits.
$IM -size 1920x1080 xc:'#3a6ea5' \
  -fill '#d4d0c8' -draw 'rectangle 100,80 1300,900' \
  \( -size 1200x24 gradient:'#0a246a-#a6caf0' -rotate 90 -resize 1200x24\! \) -geometry +100+80 -composite \
  -fill white -draw 'rectangle 110,120 1290,880' -fill black -pointsize 13 \
  -draw "text 130,150 'Ravelin capture 1920x1080 $(seq -s ' ' 1 40)'" \
  -draw "text 130,300 'abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789'" \
  \( -size 500x400 plasma:fractal -seed 7 \) -geometry +1350+500 -composite \
  -type TrueColor BMP3:hd.bmp || exit 1
$IM -size 123x77 plasma:fractal -seed 3 -type TrueColor BMP3:shot.bmp
$IM shot.bmp -monochrome BMP3:bw1.bmp
$IM shot.bmp -colors 14 -type Palette -compress None BMP3:c4.bmp
$IM shot.bmp -colors 200 -type Palette -compress None BMP3:c8.bmp

for src in hd bw1 c4 c8; do
  if [ "$src" = hd ]; then
    wine "$picconv" $src.bmp ${src}_ref.bmp --color 3 2>err.txt || bad "$src: 8-bit reference: $(cat err.txt)"
  else
    cp $src.bmp ${src}_ref.bmp
  fi
  want=$(pixels ${src}_ref.bmp)
  for lzw in 1 0; do
    out=${src}_$lzw.gif
    if ! wine "$picconv" $src.bmp $out --format 5 --lzw $lzw 2>err.txt; then
      bad "$out: picconv failed: $(cat err.txt)"; continue
    fi
    [ "$(pixels $out)" = "$want" ] || bad "$out: ImageMagick decodes other pixels"
    [ "$(g2r $out)" = "$want" ] || bad "$out: gif2rgb decodes other pixels"
    [ "$(tables $out ${src}_ref.bmp)" = same ] || bad "$out: colour table is not the hub's palette: $(tables $out ${src}_ref.bmp)"
    warn=$(gifsicle -I $out 2>&1 >/dev/null)
    [ -z "$warn" ] || bad "$out: gifsicle: $warn"
    giftext $out | grep -q "GIF file terminated normally" || bad "$out: giftext does not reach the trailer"
  done
  [ "$src" = hd ] && echo "full HD: LZW $(stat -c %s hd_1.gif) bytes, RLE $(stat -c %s hd_0.gif) bytes"
done

# Files of other programs open as their first frame.
$IM -size 41x33 plasma:fractal -seed 5 -colors 60 -interlace GIF im_inter.gif
$IM -size 37x20 plasma:fractal -seed 6 -colors 32 +dither im_5bit.gif
$IM -size 64x9 gradient:black-white -colors 40 -type Grayscale im_grey.gif
$IM -size 20x14 xc:red -fill blue -draw 'rectangle 3,3 12,9' -transparent red im_trans.gif
$IM -delay 10 -loop 0 -dispose Background -size 24x18 plasma:fractal -seed 8 -colors 30 \
  -dispose Previous -size 24x18 xc:yellow -dispose None -size 24x18 gradient:red-green -colors 20 im_anim.gif
$IM -size 37x20 gradient:blue-white -colors 12 im_5bit_b.gif
gifsicle -m --loopcount=forever -d 20 im_5bit.gif im_5bit_b.gif > sicle_anim.gif 2>/dev/null
$IM -size 29x31 gradient:green-black -colors 50 +dither ppm:- | pamtogif -interlace > netpbm.gif 2>/dev/null
for f in im_inter im_5bit im_grey im_trans im_anim sicle_anim netpbm; do
  if ! wine "$picconv" $f.gif ${f}_open.bmp 2>err.txt; then
    bad "$f.gif does not open: $(cat err.txt)"; continue
  fi
  [ "$(pixels ${f}_open.bmp)" = "$(pixels "$f.gif[0]")" ] || bad "$f.gif opens to other pixels than ImageMagick's first frame"
done
# Damaged and foreign data fail instead of giving an empty picture.
head -c 13 im_5bit.gif > header_only.gif
printf 'not a picture' > text.gif
for f in header_only text; do
  wine "$picconv" $f.gif ${f}_open.bmp 2>/dev/null && bad "$f.gif opened"
done

# "GIF Image" across two processes, and the CF_BITMAP beside it.
if wine "$bin/gifclip.exe" put im_anim.gif 2>err.txt; then
  wine "$bin/gifclip.exe" get clip.gif 2>err.txt || bad "gifclip get: $(cat err.txt)"
  [ "$(pixels "clip.gif[0]")" = "$(pixels 'im_anim.gif[0]')" ] || bad "the GIF from the clipboard differs"
  [ "$(gifsicle -I clip.gif | grep -c 'image #')" = 3 ] || bad "the clipboard GIF lost frames"
  wine "$bin/dibclip.exe" get clipdib.bmp 2>err.txt || bad "dibclip get: $(cat err.txt)"
  [ "$(pixels clipdib.bmp)" = "$(pixels 'im_anim.gif[0]')" ] || bad "the bitmap beside the GIF differs"
else
  bad "gifclip put: $(cat err.txt)"
fi

finish "picconv_gif: all checks passed"
