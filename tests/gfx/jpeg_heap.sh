#!/usr/bin/env bash
# The JPEG tests under Wine's heap checker: an encoding that fails or is
# stopped by its progress handler midway, after the output has grown, frees
# each block once. A block freed twice is reported by the checker ("delayed
# freed block", "invalid block") even where it does no visible harm at once;
# with several threads encoding, another thread's block can be freed instead.
# Usage: jpeg_heap.sh [path/to/test_gfx.exe]  (default $RV_BUILD_WIN/bin/test_gfx.exe)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/testkit.sh"
exe=${1:-${RV_BUILD_WIN:-}/bin/test_gfx.exe}
new_work --cd
for round in 1 2 3; do
  if ! WINEDEBUG=warn+heap wine "$exe" --gtest_filter='Jpeg.*' >out.txt 2>err.txt; then
    bad "round $round: the JPEG tests failed: $(grep -E 'FAILED|Failure' out.txt | head -3)"
    continue
  fi
  if grep -q 'warn:heap' err.txt; then
    bad "round $round: the heap checker saw: $(grep 'warn:heap' err.txt | head -3)"
  else
    echo "ok: round $round: the JPEG tests pass and the heap checker saw nothing"
  fi
done
finish "every JPEG buffer is freed once"
