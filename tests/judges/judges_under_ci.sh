#!/usr/bin/env bash
# A test judged by a peer tool must not pass when its judge is missing under
# CI=true. Each case runs real tests with the judge taken away (no tools on
# the PATH, a CUPS server that does not exist, a cjpeg that makes nothing):
# they skip without CI and fail with CI=true.
# Usage: judges_under_ci.sh native BINDIR | win BINDIR PRINT_PDF_SCRIPT
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
tree=${1:?}
bin=${2:?}
new_work
empty=$work

# run_case NAME COMMAND...: passes without CI (skipped), fails with CI=true.
run_case() {
  local name=$1; shift
  env -u CI "$@" >"$empty/log" 2>&1
  local plain=$?
  env CI=true "$@" >"$empty/log" 2>&1
  local ci=$?
  if [ "$plain" -eq 0 ] && [ "$ci" -ne 0 ]; then
    echo "ok: $name (skips without CI, fails under CI)"
  else
    tail -n 20 "$empty/log"; bad "$name (rc $plain without CI, $ci under CI)"
  fi
}

if [ "$tree" = native ]; then
  # No tool can be found on an empty PATH (the shell itself is called by its full path).
  run_case "BMP files judged by netpbm and ImageMagick" env PATH="$empty" "$bin/test_dib" --gtest_filter='BmpTools.*'
  run_case "PNG files judged by ImageMagick, netpbm and pngcheck" env PATH="$empty" "$bin/test_png" \
    --gtest_filter='*Interop*'
else
  # Wine finds no printer when the CUPS server it asks does not exist.
  nocups=(env CUPS_SERVER="$empty/no-cups.sock")
  run_case "preview needs the printer" "${nocups[@]}" wine "$bin/test_app.exe" \
    --gtest_filter='FileStepsTest.PreviewShowsTheSelectedEntriesPageByPage'
  run_case "printing three entries needs the CUPS PDF printer" "${nocups[@]}" wine "$bin/test_app.exe" \
    --gtest_filter='CommandsTest.PrintOfThreeSelectedEntriesGivesThreePages'
  run_case "print_pdf.sh needs the CUPS PDF printer" "${nocups[@]}" bash "${3:?}" "$bin/printdrv.exe"
  # A cjpeg that cannot make any file (as when it is not there) first on the PATH.
  mkdir -p "$empty/nocjpeg"
  printf '#!/bin/sh\necho "cjpeg: not found" >&2\nexit 127\n' >"$empty/nocjpeg/cjpeg"
  chmod +x "$empty/nocjpeg/cjpeg"
  run_case "jpeg_foreign.sh needs cjpeg" env PATH="$empty/nocjpeg:$PATH" \
    bash "$(dirname "$0")/../formats/jpeg_foreign.sh" "$bin/picconv.exe"
fi
finish
