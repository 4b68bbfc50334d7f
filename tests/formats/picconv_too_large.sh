#!/usr/bin/env bash
# Pictures larger than a save format can describe, through picconv --format N
# as a user converts them: GIF keeps its sides in 16 bits (at most 65535),
# MAG its right and bottom edges in 16 bits (sides up to 65536), PCX in signed
# 16 bits (32767), and the JPEG encoder takes sides up to 65500. Each such
# picture is refused with a message that names the format, the picture's size
# and the largest size; the program ends normally (exit 1, no crash), no
# folder or file is made (not even a temporary one) and an earlier file of the
# target name stays byte for byte. A picture of the largest size is written,
# and its header (read with od) holds that size.
# Usage: picconv_too_large.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
require od cmp head
new_work --cd

# A 24-bit BMP of W x H black pixels (bottom-up rows padded to 4 bytes).
le() { # VALUE BYTES: VALUE little-endian as printf escapes
  local v=$1 n=$2 out=
  for ((i = 0; i < n; i++)); do out+=$(printf '\\x%02x' $(((v >> (8 * i)) & 255))); done
  printf '%s' "$out"
}
make_bmp() { # W H FILE
  local w=$1 h=$2 row=$((($1 * 3 + 3) / 4 * 4))
  local size=$((row * h))
  {
    printf "BM$(le $((54 + size)) 4)$(le 0 4)$(le 54 4)"
    printf "$(le 40 4)$(le "$w" 4)$(le "$h" 4)$(le 1 2)$(le 24 2)$(le 0 4)$(le "$size" 4)$(le 2835 4)$(le 2835 4)"
    printf "$(le 0 8)"
    head -c "$size" /dev/zero
  } >"$3"
}

# format name ext width height: refused with the format's largest size.
refusals=(
  "5 GIF gif 70000 2 65535"
  "5 GIF gif 2 70000 65535"
  "1 JPEG jpg 65501 2 65500"
  "1 JPEG jpg 2 65501 65500"
  "3 MAG mag 65537 2 65536"
  "3 MAG mag 2 65537 65536"
  "8 PCX pcx 32768 2 32767"
  "8 PCX pcx 2 32768 32767"
)
for c in "${refusals[@]}"; do
  read -r n name ext w h max <<<"$c"
  in=in_${w}x$h.bmp
  [ -f "$in" ] || make_bmp "$w" "$h" "$in"
  # Into a folder that does not exist yet: it must not be made.
  wine "$picconv" "$in" "new_$n/out.bmp" --format "$n" >out.txt 2>err.txt
  rc=$?
  want="$name: Picture too large ($w x $h pixels; at most $max x $max)"
  check "$name $w x $h refused with exit 1 (got $rc)" '[ $rc = 1 ]'
  check "$name $w x $h message: $(head -c 200 err.txt)" '[ "$(tr -d "\r" <err.txt)" = "$want" ]'
  check "$name $w x $h made no folder" '[ ! -e new_$n ]'
  # Over an earlier file: it stays as it was, nothing is left beside it.
  rm -rf "keep_$n" && mkdir "keep_$n" && printf 'earlier file' >"keep_$n/out.$ext"
  wine "$picconv" "$in" "keep_$n/out.bmp" --format "$n" >/dev/null 2>&1
  check "$name $w x $h: the earlier file is kept and nothing added" \
    '[ "$(cat keep_$n/out.$ext)" = "earlier file" ] && [ "$(ls -A keep_$n)" = out.$ext ]'
done

# The largest pictures are written: the header holds the size
# (GIF: logical screen width at byte 6; PCX: Xmax at byte 8 = width - 1).
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
make_bmp 65535 2 gif_edge.bmp
wine "$picconv" gif_edge.bmp edge/e.bmp --format 5 2>err.txt
check "GIF of 65535 x 2 written ($(head -c 200 err.txt))" '[ -f edge/e.gif ] && [ "$(u16 edge/e.gif 6)" = 65535 ]'
make_bmp 32767 2 pcx_edge.bmp
wine "$picconv" pcx_edge.bmp edge/e.bmp --format 8 2>err.txt
check "PCX of 32767 x 2 written ($(head -c 200 err.txt))" '[ -f edge/e.pcx ] && [ "$(u16 edge/e.pcx 8)" = 32766 ]'
check "only the written files in the folder" '[ "$(ls -A edge | sort | tr "\n" " ")" = "e.gif e.pcx " ]'
finish "picconv_too_large: all passed"
