#!/usr/bin/env bash
# Remakes the seed corpus of fuzz_pcx: small PCX files of one and three planes
# from netpbm's ppmtopcx and ImageMagick, odd widths included.
set -euo pipefail
cd "$(dirname "$0")"
IM=convert-im6.q16
$IM -size 7x5 gradient:red-blue -depth 8 ppm:seed.ppm
ppmtopcx -8bit seed.ppm > netpbm-8bit.pcx
ppmtopcx -24bit seed.ppm > netpbm-24bit.pcx
$IM seed.ppm -type TrueColor PCX:im-truecolor.pcx
$IM -size 13x3 xc:white -fill black -draw 'point 3,1' -type Palette -colors 16 PCX:im-palette.pcx
rm -f seed.ppm
