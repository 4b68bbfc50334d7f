#!/usr/bin/env bash
# picconv --filter: the menu's filters on whole pictures, judged by ImageMagick
# where it computes the same thing exactly (negative = -negate, mirrors =
# -flop / -flip, rotations = -rotate, the colour count = %k), and by the
# filters' formulas (grey, sepia, channel shift) elsewhere; --help lists every
# filter; chains run in order.
# Usage: picconv_filter.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
require $IM $ID python3
new_work --cd

# 61 x 37 (odd sides, padded rows): a plasma with a flat rectangle and a line.
$IM -seed 7 -size 61x37 plasma:red-blue -fill '#20e040' -draw 'rectangle 5,3 20,12' \
  -fill white -draw 'line 0,36 60,20' -type TrueColor BMP3:in24.bmp || exit 1
# The same as an 8-bit palette picture.
$IM in24.bmp -colors 200 -type Palette -compress None BMP3:in8.bmp || exit 1

filter() {  # filter IN OUT ARGS...
  local in=$1 out=$2
  shift 2
  wine "$picconv" "$in" "$out" "$@" >out.txt 2>err.txt || { bad "$*: $(cat err.txt)"; return 1; }
}

# ImageMagick as the judge. The mirrors exchange stored values in any format;
# the other filters compute in 24 bits, and a palette picture comes back
# re-quantised, so only the mirrors are compared on the 8-bit one.
for in in in24.bmp in8.bmp; do
  while read -r name op; do
    [ $in = in8.bmp ] && [ "${name#mirror}" = "$name" ] && continue
    if filter $in f.bmp --filter $name; then
      $IM $in $op ref.png
      [ "$(pixels f.bmp)" = "$(pixels ref.png)" ] || bad "$name on $in differs from ImageMagick $op"
      [ "$(size_of f.bmp)" = "$(size_of ref.png)" ] || bad "$name on $in: size $(size_of f.bmp), ImageMagick $(size_of ref.png)"
    fi
  done <<'LIST'
negative -negate
mirror-h -flop
mirror-v -flip
rotate-right -rotate 90
rotate-left -rotate -90
LIST
  # The colour count against ImageMagick's count of unique colours.
  if filter $in f.bmp --filter count; then
    [ "$(tr -d '\r\n' <out.txt)" = "$($ID -format '%k' $in)" ] || bad "count on $in: $(cat out.txt), ImageMagick $($ID -format '%k' $in)"
  fi
done

# Chains run in order: four turns and two negatives give the picture back; a
# mirror after a rotation is ImageMagick's transpose.
filter in24.bmp f.bmp --filter rotate-right --filter rotate-right --filter rotate-left --filter rotate-left \
  --filter negative --filter negative && { [ "$(pixels f.bmp)" = "$(pixels in24.bmp)" ] || bad "identity chain changed the picture"; }
filter in24.bmp f.bmp --filter rotate-right --filter mirror-h &&
  { $IM in24.bmp -transpose ref.png; [ "$(pixels f.bmp)" = "$(pixels ref.png)" ] || bad "rotate-right, mirror-h is not -transpose"; }

# Grey, sepia and channel shift by their formulas, pixel by pixel.
$IM in24.bmp -depth 8 rgb:in.rgb
for name in grey sepia shift; do
  filter in24.bmp f.bmp --filter $name || continue
  $IM f.bmp -depth 8 rgb:out.rgb
  python3 - "$name" in.rgb out.rgb <<'PY' || bad "$name does not follow its formula"
import sys
name, a, b = sys.argv[1], open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read()
assert len(a) == len(b)
cb = lambda v: max(0, min(255, v))
bad = 0
for i in range(0, len(a), 3):
    r, g, bl = a[i], a[i + 1], a[i + 2]
    got = (b[i], b[i + 1], b[i + 2])
    if name == 'grey':
        x = 299 * r + 587 * g + 114 * bl  # 1000 Y exactly
        ok = [((x + 500) // 1000,) * 3] if x % 1000 != 500 else [(x // 1000,) * 3, (x // 1000 + 1,) * 3]
    elif name == 'sepia':
        t = cb((r + g + bl) // 3 - 16)
        ok = [(cb((t * 152) >> 7), t, cb((t * 102) >> 7))]
    else:
        ok = [(bl, r, g)]
    if got not in ok:
        bad += 1
        if bad < 4: print(name, 'pixel', i // 3, (r, g, bl), '->', got, 'want', ok)
sys.exit(1 if bad else 0)
PY
done

# Resize to 50 % and 150 % with each method: the sizes of the zoom.
for m in 0 1 2; do
  filter in24.bmp f.bmp --resize-method $m --filter resize:50 && { [ "$(size_of f.bmp)" = 30x18 ] || bad "resize:50 method $m: $(size_of f.bmp)"; }
  filter in24.bmp f.bmp --resize-method $m --filter resize:150 && { [ "$(size_of f.bmp)" = 91x55 ] || bad "resize:150 method $m: $(size_of f.bmp)"; }
done

# Bad filter names and arguments are refused with exit code 2.
for arg in nosuch negative:3 mosaic:0 mosaic:x emboss:12345 resize:-5; do
  wine "$picconv" in24.bmp f.bmp --filter $arg 2>/dev/null
  [ $? = 2 ] || bad "--filter $arg was not refused"
done

# --help lists every filter.
wine "$picconv" --help >help.txt || bad "--help failed"
for name in negative soften soften-strong sharpen sharpen-strong outline grey sepia emboss median smoother mosaic \
  shift mirror-v mirror-h rotate-right rotate-left resize autoclip count; do
  grep -q "^  $name " help.txt || bad "--help does not list $name"
done

finish "picconv --filter: all checks passed"
