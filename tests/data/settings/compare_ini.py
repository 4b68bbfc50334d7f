#!/usr/bin/env python3
# compare_ini.py GOLDEN WRITTEN: the written settings file (UTF-8, LF) must have
# the golden file's sections and keys in the same order with the same values;
# a golden value "*" accepts any value. Prints the first difference.
import sys
def lines(p):
    return [l.rstrip("\n") for l in open(p, encoding="utf-8") if l.strip()]
g, w = lines(sys.argv[1]), lines(sys.argv[2])
for i, gl in enumerate(g):
    wl = w[i] if i < len(w) else "<end of file>"
    if gl.endswith("=*") and wl.split("=", 1)[0] == gl[:-2]:
        continue
    if gl != wl:
        print(f"line {i + 1}: expected {gl!r}, written {wl!r}")
        sys.exit(1)
if len(w) > len(g):
    print(f"extra line {len(g) + 1}: {w[len(g)]!r}")
    sys.exit(1)
