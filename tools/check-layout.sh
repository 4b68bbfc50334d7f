#!/usr/bin/env bash
# Keeps the tree's layout and its layers:
# - every C++ file (.cpp, .h, .c) is laid out by the committed .clang-format,
#   as clang-format 14 (the one tools/setup.sh installs) lays it out;
# - no folder includes a folder above it. From the bottom: lib/rtl, lib/gfx,
#   lib/ui, dib, then formats and filters (each on dib, neither includes the
#   other), then capture and import (each on formats, neither includes the
#   other), then app on all of them. tests/, fuzz/, bench/ and tools/ may
#   include anything.
# An include is read as written: from the root of the tree ("lib/rtl/Paths.h"),
# or else from the including file's folder ("resource.h", "../dib/X.h");
# one found in neither place is a system or library header.
#
# Usage: tools/check-layout.sh [ROOT]   checks ROOT (default: this tree);
#        tools/check-layout.sh --self-test   checks that the checks catch faults.
# Exits 1 with a list of the faults.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# The clang-format that lays the tree out; empty when there is none of version 14.
find_clang_format() {
  local c
  for c in clang-format-14 clang-format; do
    if command -v "$c" >/dev/null 2>&1 && "$c" --version 2>/dev/null | grep -q 'version 14\.'; then
      echo "$c"
      return 0
    fi
  done
  return 1
}

# The files of ROOT whose names match PATTERN, one per line, relative to it:
# the files git tracks or would track there, or every such file outside
# build/ when ROOT is not a git work tree.
list_files() {
  local root=$1 pattern=$2
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files --cached --others --exclude-standard -- "$root" | grep -E "$pattern" |
      while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done
  else
    (cd "$root" && find . -path ./build -prune -o -type f -print | sed 's|^\./||' | grep -E "$pattern")
  fi
}

# Prints "FILE: TEXT" for every file of ROOT that clang-format would change.
check_format() {
  local root=$1 cf=$2
  (cd "$root" && list_files "$root" '\.(cpp|h|c)$' | tr '\n' '\0' |
    xargs -0 -r -n 25 -P "$(nproc)" sh -c '"$0" --style=file --dry-run -Werror "$@" >/dev/null 2>&1 ||
      for f; do "$0" --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$cf" |
    sort | sed 's|.*|&: not laid out by .clang-format (clang-format -i &)|')
}

# Prints "FILE: includes TARGET (FOLDER may not include FOLDER)" for every
# include of ROOT that reaches a folder above the including file's.
check_layers() {
  local root=$1 files
  files=$(cd "$root" && list_files "$root" '\.(cpp|h|c|rc)$')
  (cd "$root" && python3 -c '
import os, re, sys

# Each folder and the folders its files may include besides its own.
LIB = ["lib/rtl", "lib/gfx", "lib/ui"]
MAY = {
    "lib/rtl": [],
    "lib/gfx": ["lib/rtl"],
    "lib/ui": ["lib/rtl", "lib/gfx"],
    "dib": LIB,
    "formats": LIB + ["dib"],
    "filters": LIB + ["dib"],
    "capture": LIB + ["dib", "formats"],
    "import": LIB + ["dib", "formats"],
    "resources": [],
    "app": LIB + ["dib", "formats", "filters", "capture", "import", "resources"],
}
FREE = {"tests", "fuzz", "bench", "tools", "cmake"}

def folder(path):
    parts = path.split("/")
    if parts[0] == "lib" and len(parts) > 2:
        return "lib/" + parts[1]
    return parts[0] if len(parts) > 1 else ""

include = re.compile(r"^\s*#\s*include\s*([\"<])([^\">]+)[\">]")
faults = []
for name in sys.stdin.read().split("\n"):
    if not name:
        continue
    own = folder(name)
    if own in FREE:
        continue
    try:
        lines = open(name, encoding="utf-8", errors="replace").read().split("\n")
    except OSError:
        continue
    for number, line in enumerate(lines, 1):
        m = include.match(line)
        if not m:
            continue
        quoted, written = m.group(1) == "\"", m.group(2)
        target = None
        if os.path.isfile(written):
            target = os.path.normpath(written)
        elif quoted and os.path.isfile(os.path.join(os.path.dirname(name), written)):
            target = os.path.normpath(os.path.join(os.path.dirname(name), written))
        if target is None or target.startswith(".."):
            continue
        other = folder(target)
        if other == own:
            continue
        if own not in MAY:
            faults.append("%s:%d: includes %s (%s is not in the order of folders)" % (name, number, target, own or "the root"))
        elif other not in MAY[own]:
            faults.append("%s:%d: includes %s (%s may not include %s)" % (name, number, target, own, other or "the root"))
for f in faults:
    print(f)
' <<<"$files")
}

# Checks ROOT; prints the faults and returns 1 when there are any.
check_tree() {
  local root=$1 cf faults
  if ! cf=$(find_clang_format); then
    echo "check-layout: clang-format 14 is not installed (tools/setup.sh installs it)"
    return 1
  fi
  if ! command -v python3 >/dev/null 2>&1; then
    echo "check-layout: python3 is not installed (tools/setup.sh installs it)"
    return 1
  fi
  local layers
  if ! layers=$(check_layers "$root"); then
    echo "check-layout: the includes could not be read"
    return 1
  fi
  faults=$(check_format "$root" "$cf")$'\n'$layers
  faults=$(grep . <<<"$faults")
  if [ -n "$faults" ]; then
    echo "$faults"
    return 1
  fi
  return 0
}

# A tiny tree with one fault of each kind beside files that are right: each
# fault must be listed, nothing else, and the tree without them must pass.
self_test() {
  local tmp ok=0 out
  tmp=$(mktemp -d) || return 1
  cp "$here/.clang-format" "$tmp/"
  mkdir -p "$tmp"/{lib/rtl,lib/gfx,dib,formats/png,capture,import,app,tests/dib,resources}
  printf '#pragma once\n\nint Paths();\n' >"$tmp/lib/rtl/Paths.h"
  printf '#pragma once\n\n#include "lib/rtl/Paths.h"\n' >"$tmp/lib/gfx/Canvas.h"
  printf '#pragma once\n\n#include "lib/gfx/Canvas.h"\n' >"$tmp/dib/Dib.h"
  printf '#pragma once\n\n#include "dib/Dib.h"\n#include "Png.h"\n' >"$tmp/formats/png/Png.h"
  printf '#pragma once\n\n#include "formats/png/Png.h"\n' >"$tmp/capture/Run.h"
  printf '#pragma once\n\n#include "formats/png/Png.h"\n' >"$tmp/import/Open.h"
  printf '#include "capture/Run.h"\n#include "import/Open.h"\n#include "../resources/resource.h"\n' >"$tmp/app/Main.cpp"
  printf '#define IDI_MAIN 1\n' >"$tmp/resources/resource.h"
  printf '#include "app/Main.cpp"\n#include <vector>\n' >"$tmp/tests/dib/DibTest.cpp"
  if ! out=$(check_tree "$tmp"); then
    echo "check-layout self-test: a right tree is refused:"
    echo "$out"
    ok=1
  fi
  # The faults: a lower folder including a higher one, written from the root
  # and relatively; two siblings including each other; a file laid out badly.
  printf '#pragma once\n\n#include "formats/png/Png.h"\n' >"$tmp/dib/Bad.h"
  printf '#include "../../app/Main.cpp"\n' >"$tmp/lib/gfx/Bad.cpp"
  printf '#pragma once\n\n#include "import/Open.h"\n' >"$tmp/capture/Bad.h"
  printf 'int  Badly( int x ){return x;}\n' >"$tmp/formats/Bad.cpp"
  out=$(check_tree "$tmp")
  local expect
  for expect in "dib/Bad.h:3: includes formats/png/Png.h (dib may not include formats)" \
    "lib/gfx/Bad.cpp:1: includes app/Main.cpp (lib/gfx may not include app)" \
    "capture/Bad.h:3: includes import/Open.h (capture may not include import)" \
    "formats/Bad.cpp: not laid out by .clang-format (clang-format -i formats/Bad.cpp)"; do
    if ! grep -qxF "$expect" <<<"$out"; then
      echo "check-layout self-test: not caught: $expect"
      ok=1
    fi
  done
  if [ "$(grep -c . <<<"$out")" != 4 ]; then
    echo "check-layout self-test: faults listed other than the four made:"
    echo "$out"
    ok=1
  fi
  rm -rf "$tmp"
  return $ok
}

if [ "${1:-}" = --self-test ]; then
  self_test && echo "check-layout self-test: passed"
  exit
fi
root=$(cd "${1:-$here}" && pwd)
if out=$(check_tree "$root"); then
  echo "check-layout: every C++ file laid out, no folder includes one above it"
  exit 0
fi
echo "check-layout: FAILED"
echo "$out" | sed 's/^/  /'
exit 1
