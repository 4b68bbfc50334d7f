#!/usr/bin/env bash
# Saving over a file on a full disk, in every save format: on a small tmpfs
# volume holding a good earlier file, picconv writes a large picture over it
# through the format hub (--format N, 0 to 8; JPEG 2000 through the test
# image-loader DLL) and, as a plain BMP, through the driver's own writer. With
# the volume all but full the save must fail and leave the earlier file byte
# for byte; with room again it must replace the file with the new picture.
# Either way no other file may be left on the volume.
# Needs root (mount); without it the test fails under CI=true and is skipped
# elsewhere.
# Usage: picconv_full_disk.sh [path/to/picconv.exe]  (default $RV_BUILD_WIN/bin/picconv.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
il_double=$(dirname "$picconv")/doubles/imageloader/il_good.dll
judges $IM $ID mount umount df || finish
[ -f "$il_double" ] || { bad "the test image-loader DLL is not built: $il_double"; finish; }
new_work --cd
vol=$work/vol
mkdir -p "$vol" il
if ! mount -t tmpfs -o size=1536k rv_full_disk "$vol" 2>mount.txt; then
  judge_missing "a small tmpfs volume ($(cat mount.txt))"
  finish
fi
on_exit 'umount "$vol"'
cp "$il_double" il/
files() { (cd "$vol" && ls -A | sort | tr '\n' ' '); }
# picconv SOURCE TARGET ARGS... (absolute paths), its error text in err.txt.
convert_to() { wine "$picconv" "$(winpath "$1")" "$(winpath "$2")" "${@:3}" >/dev/null 2>err.txt; }

# The earlier file: a small gradient. The new picture: 256 colours of noise
# in runs of four pixels, too large for the room left on the volume in every
# format, and yet smaller as RLE than plain (so that the RLE writer has no
# message to show).
$IM -size 40x30 gradient:'#204080-#f0c020' -type TrueColor BMP3:small.bmp || exit 1
$IM -size 125x400 xc: +noise Random +dither -colors 256 -scale '500x400!' -type Palette -compress None BMP3:big.bmp ||
  exit 1

# The size of a written file as its format's readers see it.
saved_size() {
  local file=$1 n=$2
  case $n in
    3) convert_to "$file" "$work/back.bmp" && size_of back.bmp ;;
    4) size_of "BMP:$file" ;;
    7) # The test DLL's container: "RVJ2", the options' length and text, width, height.
       local opt; opt=$(od -An -tu4 -j4 -N4 "$file" | tr -d ' ')
       echo "$(od -An -tu4 -j$((8 + opt)) -N4 "$file" | tr -d ' ')x$(od -An -tu4 -j$((12 + opt)) -N4 "$file" | tr -d ' ')" ;;
    *) size_of "$file" ;;
  esac
}

exts=(bmp jpg png mag rle gif tif jp2 pcx)
for n in 0 1 2 3 4 5 6 7 8 plain; do
  if [ "$n" = plain ]; then
    ext=bmp; args=(); what="the driver's BMP writer"
  else
    ext=${exts[$n]}; args=(--format "$n"); what="format $n"
    [ "$n" = 7 ] && args+=(--plugins "$(winpath "$work/il")")
  fi
  target=$vol/old.$ext
  rm -f "$vol"/*
  check "$what: the earlier file is written" 'convert_to "$work/small.bmp" "$target" "${args[@]}"' ||
    { cat err.txt; continue; }
  before=$(md5sum <"$target")

  # All but 16 kB of the volume taken.
  avail=$(df -B1 --output=avail "$vol" | tail -n 1 | tr -d ' ')
  dd if=/dev/zero of="$vol/filler" bs=4096 count=$(( (avail - 16384) / 4096 )) status=none
  check "$what: the save on a full disk fails" '! convert_to "$work/big.bmp" "$target" "${args[@]}"'
  check "$what: a failed save leaves the earlier file as it was" '[ "$(md5sum <"$target" 2>/dev/null)" = "$before" ]'
  check "$what: after the failed save the volume holds the earlier file only ($(files))" \
    '[ "$(files)" = "filler old.$ext " ]'

  rm -f "$vol/filler"
  if check "$what: the save with room succeeds" 'convert_to "$work/big.bmp" "$target" "${args[@]}"'; then
    check "$what: the successful save replaces the earlier file" '[ "$(md5sum <"$target")" != "$before" ]'
    size=$(saved_size "$target" "$n")
    check "$what: the new file is the new picture ($size)" '[ "$size" = 500x400 ]'
  else
    cat err.txt
  fi
  check "$what: after the successful save the volume holds the new file only ($(files))" '[ "$(files)" = "old.$ext " ]'
done
finish
