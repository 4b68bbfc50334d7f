#!/usr/bin/env bash
# The test command: installs what is missing (first run, as root), checks the
# sources' layout and layers (tools/check-layout.sh), builds both trees and
# runs every test: the native tests under ASan/UBSan, each fuzz
# target for a bounded time, and the Windows tests under Wine on a private Xvfb.
# RV_FUZZ_SECONDS sets the time of each fuzz target (default 60; 0 skips them).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${RV_BUILD_ROOT:-$root/build}
cd "$root"

# A machine set up before the layout check came lacks only clang-format 14.
setup=()
if [ ! -f "$root/build/.setup-done-v2" ]; then
  setup=("$root/tools/setup.sh")
elif ! command -v clang-format-14 >/dev/null 2>&1; then
  setup=("$root/tools/setup.sh" --force)
fi
if [ "${#setup[@]}" != 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    "${setup[@]}" || exit 1
  else
    sudo "${setup[@]}" || exit 1
  fi
fi

fail=0

# The layout and the layers first: fast, and a fault there is listed even
# when the build or a test fails later.
echo "== layout and layers"
"$root/tools/check-layout.sh" --self-test || fail=1
"$root/tools/check-layout.sh" "$root" || fail=1

"$root/tools/build.sh" all || { echo "build failed"; exit 1; }

echo "== native tests (ASan/UBSan)"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$out/native" --output-on-failure -j "$(nproc)" || fail=1

fuzz_seconds=${RV_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" != 0 ] && [ -d "$out/native/bin" ]; then
  echo "== fuzz targets (${fuzz_seconds}s each)"
  pids=()
  names=()
  for f in "$out"/native/bin/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    work="$out/fuzz-work/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/corpus/"
    ( cd "$work" && "$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2560 \
        -print_final_stats=0 corpus >"$work/log" 2>&1 ) &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "fuzz ${names[$i]}: clean"
    else
      echo "fuzz ${names[$i]}: FAILED"; tail -n 40 "$out/fuzz-work/${names[$i]}/log"; fail=1
    fi
  done
fi

echo "== Windows tests (Wine)"
# shellcheck source=tools/wine-env.sh
source "$root/tools/wine-env.sh"
trap rv_wine_stop EXIT
rv_wine_start || { echo "wine environment failed"; exit 1; }
export RV_ROOT="$root" RV_BUILD_WIN="$out/win"
# In parallel: tests that share the display (windows, keyboard focus, mouse),
# the clipboard, the printer list or the program folder hold a RESOURCE_LOCK
# of that name and run one at a time; the others run beside them.
ctest --test-dir "$out/win" --output-on-failure -j "$(nproc)" || fail=1

if [ "$fail" = 0 ]; then echo "all tests passed"; else echo "some tests FAILED"; fi
exit "$fail"
