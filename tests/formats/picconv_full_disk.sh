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
picconv=${1:-${RV_BUILD_WIN:-}/bin/picconv.exe}
il_double=$(dirname "$picconv")/doubles/imageloader/il_good.dll
IM=convert-im6.q16
missing() {
  echo "judge missing: $*"
  [ "${CI:-}" = true ] && exit 1
  exit 0
}
for tool in $IM identify-im6.q16 mount umount df winepath; do
  command -v "$tool" >/dev/null || missing "$tool"
done
[ -f "$il_double" ] || missing "$il_double"
work=$(mktemp -d)
vol=$work/vol
mkdir -p "$vol" "$work/il"
if ! mount -t tmpfs -o size=1536k rv_full_disk "$vol" 2>"$work/mount.txt"; then
  rm -rf "$work"
  missing "a small tmpfs volume ($(cat "$work/mount.txt" 2>/dev/null))"
fi
trap 'umount "$vol"; rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$il_double" il/
fail=0
bad() { echo "FAIL: $*"; fail=1; failed=1; }
win() { winepath -w "$1"; }
files() { (cd "$vol" && ls -A | sort | tr '\n' ' '); }

# The earlier file: a small gradient. The new picture: 256 colours of noise
# in runs of four pixels, too large for the room left on the volume in every
# format, and yet smaller as RLE than plain (so that the RLE writer has no
# message to show).
$IM -size 40x30 gradient:'#204080-#f0c020' -type TrueColor BMP3:small.bmp || exit 1
$IM -size 125x400 xc: +noise Random +dither -colors 256 -scale '500x400!' -type Palette -compress None BMP3:big.bmp ||
  exit 1

# The size of a written file as its format's readers see it.
size_of() {
  local file=$1 n=$2
  case $n in
    3) wine "$picconv" "$(win "$file")" "$(win "$work/back.bmp")" >/dev/null 2>&1 && identify-im6.q16 -format %wx%h back.bmp ;;
    4) identify-im6.q16 -format %wx%h "BMP:$file" ;;
    7) # The test DLL's container: "RVJ2", the options' length and text, width, height.
       local opt; opt=$(od -An -tu4 -j4 -N4 "$file" | tr -d ' ')
       echo "$(od -An -tu4 -j$((8 + opt)) -N4 "$file" | tr -d ' ')x$(od -An -tu4 -j$((12 + opt)) -N4 "$file" | tr -d ' ')" ;;
    *) identify-im6.q16 -format %wx%h "$file" ;;
  esac
}

exts=(bmp jpg png mag rle gif tif jp2 pcx)
for n in 0 1 2 3 4 5 6 7 8 plain; do
  if [ "$n" = plain ]; then
    ext=bmp; args=(); what="the driver's BMP writer"
  else
    ext=${exts[$n]}; args=(--format "$n"); what="format $n"
    [ "$n" = 7 ] && args+=(--plugins "$(win "$work/il")")
  fi
  target=$vol/old.$ext
  failed=0
  rm -f "$vol"/*
  wine "$picconv" "$(win "$work/small.bmp")" "$(win "$target")" "${args[@]}" >/dev/null 2>err.txt ||
    { bad "$what: the earlier file cannot be written: $(cat err.txt)"; continue; }
  before=$(md5sum <"$target")

  # All but 16 kB of the volume taken.
  avail=$(df -B1 --output=avail "$vol" | tail -n 1 | tr -d ' ')
  dd if=/dev/zero of="$vol/filler" bs=4096 count=$(( (avail - 16384) / 4096 )) status=none
  if wine "$picconv" "$(win "$work/big.bmp")" "$(win "$target")" "${args[@]}" >/dev/null 2>err.txt; then
    bad "$what: the save on a full disk reports success"
  fi
  [ "$(md5sum <"$target" 2>/dev/null)" = "$before" ] || bad "$what: a failed save changed or removed the earlier file"
  [ "$(files)" = "filler old.$ext " ] || bad "$what: after the failed save the volume holds: $(files)"

  rm -f "$vol/filler"
  if wine "$picconv" "$(win "$work/big.bmp")" "$(win "$target")" "${args[@]}" >/dev/null 2>err.txt; then
    [ "$(md5sum <"$target")" != "$before" ] || bad "$what: the successful save left the earlier file"
    [ "$(size_of "$target" "$n")" = 500x400 ] || bad "$what: the new file is not the new picture ($(size_of "$target" "$n"))"
  else
    bad "$what: the save with room fails: $(cat err.txt)"
  fi
  [ "$(files)" = "old.$ext " ] || bad "$what: after the successful save the volume holds: $(files)"
  [ $failed = 0 ] && echo "ok: $what"
done
exit $fail
