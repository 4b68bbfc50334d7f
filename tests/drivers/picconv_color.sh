#!/usr/bin/env bash
# picconv --color C on a screenshot-like picture (title bar, text, a grey
# panel, a photo-like gradient): each colour reduction gives the file depth and
# colours that a capture command promises, and ImageMagick reads every output.
# Usage: picconv_color.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
require $IM $ID
new_work --cd

# The distinct colours of a picture as RRGGBB lines.
unique() { $IM "$1" -depth 8 -unique-colors txt:- | grep -o '#[0-9A-F]\{6\}' | tr -d '#'; }

$IM -size 160x100 xc:white \
  -fill '#3060c0' -draw 'rectangle 0,0 159,14' \
  -fill '#d4d0c8' -draw 'rectangle 0,15 159,24' \
  -fill black -draw 'rectangle 6,30 70,31' -draw 'rectangle 6,36 50,37' -draw 'line 6,42 60,48' \
  -fill '#808080' -draw 'rectangle 10,55 49,94' \
  \( -size 90x60 gradient:'#ff2000-#00a0ff' -swirl 90 \) -geometry +65+35 -composite \
  -type TrueColor BMP3:shot.bmp || exit 1

run() {  # run C OUT
  wine "$picconv" shot.bmp "$2" --color "$1" 2>err.txt || { bad "--color $1: $(cat err.txt)"; return 1; }
  $ID "$2" >/dev/null 2>&1 || { bad "--color $1: ImageMagick cannot read the output"; return 1; }
  echo "--color $1: $(bmp_bits "$2") bits, $($ID -format '%z %k' "$2") (depth, colours)"
}

# 0 and 4: unchanged 24 bits.
for c in 0 4; do
  if run $c c$c.bmp; then
    [ "$(bmp_bits c$c.bmp)" = 24 ] || bad "--color $c: $(bmp_bits c$c.bmp) bits"
    [ "$(pixels c$c.bmp)" = "$(pixels shot.bmp)" ] || bad "--color $c: pixels changed"
  fi
done

# 1: black and white by the key colour: white stays white, every other colour is black.
if run 1 c1.bmp; then
  [ "$(bmp_bits c1.bmp)" = 1 ] || bad "--color 1: $(bmp_bits c1.bmp) bits"
  $IM shot.bmp -fill black +opaque white expected1.png
  [ "$(pixels c1.bmp)" = "$(pixels expected1.png)" ] || bad "--color 1: not white exactly where the key colour was"
fi

# 2 and 3: at most 16 colours in 4 bits, at most 256 in 8 bits.
if run 2 c2.bmp; then
  [ "$(bmp_bits c2.bmp)" = 4 ] || bad "--color 2: $(bmp_bits c2.bmp) bits"
  [ "$(colours c2.bmp)" -le 16 ] || bad "--color 2: $(colours c2.bmp) colours"
fi
if run 3 c3.bmp; then
  [ "$(bmp_bits c3.bmp)" = 8 ] || bad "--color 3: $(bmp_bits c3.bmp) bits"
  [ "$(colours c3.bmp)" -le 256 ] || bad "--color 3: $(colours c3.bmp) colours"
  [ "$(colours c3.bmp)" -gt 16 ] || bad "--color 3: only $(colours c3.bmp) colours for a gradient"
fi

# 5: dithered black and white: the grey panel becomes a mix of both, about half white.
if run 5 c5.bmp; then
  [ "$(bmp_bits c5.bmp)" = 1 ] || bad "--color 5: $(bmp_bits c5.bmp) bits"
  bw=$(unique c5.bmp | sort | tr '\n' ' ')
  [ "$bw" = "000000 FFFFFF " ] || bad "--color 5: colours $bw"
  mean=$($IM c5.bmp -crop 40x40+10+55 +repage -colorspace Gray -format '%[fx:int(mean*100)]' info:)
  [ "$mean" -ge 35 ] && [ "$mean" -le 65 ] || bad "--color 5: the grey panel is $mean % white, not dithered"
fi

# 6: 8 bits, every colour from the 215-entry halftone palette.
if run 6 c6.bmp; then
  [ "$(bmp_bits c6.bmp)" = 8 ] || bad "--color 6: $(bmp_bits c6.bmp) bits"
  palette=()
  for r in 00 33 66 99 CC FF; do
    for g in 00 2B 55 80 AB D6 FF; do
      for b in 00 40 80 C0 FF; do palette+=("$r$g$b"); done
    done
  done
  palette+=(800000 808000 800080 C0C0C0 808080)
  [ ${#palette[@]} = 215 ] || bad "palette has ${#palette[@]} entries"
  allowed=" ${palette[*]} "
  n=0
  for c in $(unique c6.bmp); do
    n=$((n + 1))
    case "$allowed" in *" $c "*) ;; *) bad "--color 6: colour $c is not in the halftone palette" ;; esac
  done
  [ "$n" -gt 8 ] || bad "--color 6: only $n colours"
fi

finish
