#!/usr/bin/env bash
# The run and test commands start a CUPS daemon when none runs and must end
# it, by its pid, when they end; a daemon that was running before them stays.
# Checked with stand-ins for the CUPS programs and wineserver on the PATH, so
# that no real daemon is touched.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
new_work
fake="$work/bin"
state="$work/state"
mkdir -p "$fake" "$state"
export RV_TEST_CUPS_STATE="$state"

# cupsd -f: runs until ended, marking itself as running while it does.
cat >"$fake/cupsd" <<'STUB'
#!/bin/sh
echo $$ >"$RV_TEST_CUPS_STATE/pid"
touch "$RV_TEST_CUPS_STATE/running"
trap 'rm -f "$RV_TEST_CUPS_STATE/running"; exit 0' TERM INT
while :; do sleep 0.05; done
STUB
cat >"$fake/lpstat" <<'STUB'
#!/bin/sh
case "$1" in
  -r) if [ -e "$RV_TEST_CUPS_STATE/running" ]; then echo "scheduler is running"; else echo "scheduler is not running"; exit 1; fi ;;
  -d) echo "system default destination: PDF" ;;
esac
exit 0
STUB
for t in lpinfo lpadmin wineserver; do printf '#!/bin/sh\nexit 0\n' >"$fake/$t"; done
chmod +x "$fake"/*
export PATH="$fake:$PATH"
export RV_PDF_DIR="$work/PDF"
alive() { [ -s "$state/pid" ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; }
# Whatever the outcome, no stand-in outlives the test.
on_exit 'alive && kill "$(cat "$state/pid")" 2>/dev/null'

# 1. No daemon running: the run starts one and ends it.
(
  # shellcheck source=tools/wine-env.sh
  source "$root/tools/wine-env.sh"
  rv_start_cups
  alive || { echo "FAILED: no daemon was started"; exit 1; }
  rv_wine_stop
)
check "a run that started the daemon ends it" '[ $? -eq 0 ] && ! alive'
alive && kill "$(cat "$state/pid")" 2>/dev/null

# 2. A daemon running before the run: it stays.
rm -f "$state/pid" "$state/running"
"$fake/cupsd" -f </dev/null >/dev/null 2>&1 &
before=$!
wait_until '[ -e "$state/running" ]' 5
(
  source "$root/tools/wine-env.sh"
  rv_start_cups
  rv_wine_stop
)
check "a daemon that was running before stays" 'kill -0 $before 2>/dev/null && [ "$(cat "$state/pid")" = "$before" ]'
kill "$before" 2>/dev/null
wait "$before" 2>/dev/null
finish
