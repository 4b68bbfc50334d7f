#!/usr/bin/env python3
# Remakes the seed corpus of fuzz_mag: small MAG files at 16 and 256 colours,
# one with every word in the pixel data and one whose rows copy words.
import os
import struct

def mag(width, height, colors, flags_a, flags_b, words, x1=0, y1=0):
    head = bytearray(b" " * 32)
    head[0:8] = b"MAKI02  "
    head[8:12] = b"rixP"
    comment = b"seed"
    if len(comment) % 2 == 0:
        comment += b" "
    body = bytes(head) + comment + b"\x1a"
    palette = bytes((i * 7) & 255 for i in range(colors * 3))
    flag_a_at = 32 + len(palette)
    flag_b_at = flag_a_at + len(flags_a)
    pixels_at = flag_b_at + len(flags_b)
    mode = 0x80 if colors == 256 else 0
    mh = struct.pack("<BBBBHHHHIIIII", 0, 0, 0, mode, x1, y1, x1 + width - 1, y1 + height - 1,
                     flag_a_at, flag_b_at, len(flags_b), pixels_at, len(words))
    return body + mh + palette + flags_a + flags_b + words

here = os.path.dirname(os.path.abspath(__file__))
# 16 colours, 8 x 2: one flag byte a row, all flag 0: 4 words.
open(os.path.join(here, "plain16.mag"), "wb").write(mag(8, 2, 16, b"\x00\x00", b"", bytes(range(8))))
# 256 colours, 4 x 3: one flag byte a row, all flag 0: 6 words.
open(os.path.join(here, "plain256.mag"), "wb").write(mag(4, 3, 256, b"\x00\x00", b"", bytes(range(12))))
# 16 colours, 16 x 3: the first row takes two words and copies two (flags 0,1 / 0,1);
# the second and third rows copy the row above (flag 4).
open(os.path.join(here, "copies16.mag"), "wb").write(
    mag(16, 3, 16, b"\xf0\x00", b"\x01\x01\x45\x45", b"\x12\x34\x56\x78"))
