#!/usr/bin/env bash
# The real program with [General]UseSPI on: a picture in the test plug-in's
# format dropped on the main window opens as an entry, with the plug-in beside
# the program and again with the plug-in in the folder that the registry names
# (set in the test prefix with `wine reg add`).
NAME=spi_plugins
source "${RV_ROOT:?}/tests/e2e/common.sh"
app="$out/app"
mkdir -p "$app" "$out/registry"
cp "$exe" "$app/"
exe="$app/Ravelin.exe"
printf '[General]\r\nUseSPI=true\r\n' > "$app/ravl_ap.ini"
key='HKCU\Software\Velkamo\Susie\Plug-in'
wine reg delete "$key" /f >/dev/null 2>&1

# A 12 x 9 picture in the plug-in's private format ("RVAB", sizes, mode 0, BGR rows).
python3 - "$out/shot.abc" <<'PY'
import sys
w, h = 12, 9
rows = bytearray()
for y in range(h):
    for x in range(w):
        rows += bytes([(x * 37 + y * 11) & 255, (x * 5 + y * 53 + 7) & 255, (255 - x * 13 - y * 3) & 255])
open(sys.argv[1], "wb").write(b"RVAB" + bytes([w, 0, h, 0, 0, 0, 0, 0]) + rows)
PY

listed() { timeout 10 wine "$probe" list 2>/dev/null | tr -d '\r' | grep -c '^shot'; }
try_drop() {  # try_drop WHAT: the dropped file becomes an entry named "shot"
  start
  p drop "$(winepath -w "$out/shot.abc")" >/dev/null
  check_within 10 "$1: the dropped plug-in picture opens" '[ "$(listed)" = 1 ]'
  stop
}

cp "$bin/doubles/spi/spi_good.spi" "$app/"
try_drop "plug-in beside the program"

rm -f "$app/spi_good.spi"
cp "$bin/doubles/spi/spi_good.spi" "$out/registry/"
wine reg add "$key" /v Path /d "$(winepath -w "$out/registry")" /f >/dev/null 2>&1
try_drop "plug-in in the registry folder"
wine reg delete "$key" /f >/dev/null 2>&1

# Without any plug-in the file does not open.
start
p drop "$(winepath -w "$out/shot.abc")" >/dev/null
check "without a plug-in nothing opens" '! wait_until -q "[ \"\$(listed)\" = 1 ]" 3'
stop
finish
