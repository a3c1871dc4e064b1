#!/usr/bin/env python3
"""Wraps a square PNG of up to 256 px in an .ico file (Windows Vista and later
read PNG entries), for the exe's icon in Explorer and the Start menu.

    png_to_ico.py IN.png OUT.ico"""

import struct
import sys

source, target = sys.argv[1:3]
with open(source, "rb") as image:
    png = image.read()
if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
    sys.exit("%s: not a PNG" % source)
width, height = struct.unpack(">II", png[16:24])
if width != height or width > 256:
    sys.exit("%s: %dx%d, an icon is square and at most 256 px" % (source, width, height))
side = width % 256  # 0 stands for 256
header = struct.pack("<HHH", 0, 1, 1)
entry = struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), 6 + 16)
with open(target, "wb") as icon:
    icon.write(header + entry + png)
