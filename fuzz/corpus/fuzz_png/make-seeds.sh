#!/usr/bin/env bash
# Remakes the seed files of fuzz_png (ImageMagick 6 and netpbm).
set -euo pipefail
cd "$(dirname "$0")"
im=convert-im6.q16
$im -size 9x7 gradient:black-white -depth 8 grey.pgm
$im -size 9x7 gradient:red-blue -depth 8 rgb.ppm
$im -size 9x7 gradient:red-blue \( -size 9x7 gradient:white-black \) -alpha off -compose copy_opacity -composite rgba.png
for d in 1 2 4 8 16; do $im grey.pgm -define png:color-type=0 -define png:bit-depth=$d grey$d.png; done
for d in 8 16; do $im rgb.ppm -define png:color-type=2 -define png:bit-depth=$d rgb$d.png; done
for d in 8 16; do $im rgba.png -define png:color-type=6 -define png:bit-depth=$d rgba$d.png; done
for d in 8 16; do $im rgba.png -colorspace gray -define png:color-type=4 -define png:bit-depth=$d greya$d.png; done
for d in 2 4 8; do $im rgb.ppm -colors $((1 << d)) -define png:color-type=3 -define png:bit-depth=$d pal$d.png; done
$im rgba.png -interlace PNG interlaced-rgba.png
pnmtopng -interlace rgb.ppm > interlaced-rgb.png
pnmtopng -force -transparent =rgb:ff/ff/ff -background rgb:80/80/80 grey.pgm > grey-trns-bkgd.png
$im rgb.ppm -colors 2 -depth 8 ppm:- | pnmtopng > pal1.png
$im rgb.ppm -colors 4 -depth 8 ppm:- | pnmtopng -transparent =rgb:ff/00/00 -background rgb:00/00/ff 2>/dev/null > pal-trns-bkgd.png
rm -f grey.pgm rgb.ppm rgba.png
