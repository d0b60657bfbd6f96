#!/usr/bin/env python3
"""Writes a minimal TrueType font file whose family name is chosen by the
caller: two glyphs (the missing-glyph box and a square for "A"), with the
tables the system's font loaders require (head, hhea, maxp, OS/2, hmtx, cmap,
loca, glyf, name, post). Every field value is chosen here.

usage: make_font.py OUT.ttf FAMILY
"""
import struct
import sys


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def font(family):
    glyphs = 2
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                       0, 0, 500, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">Ihhh H hhh hhh hhhh h H", 0x00010000, 800, -200, 0, 500, 0, 0, 500, 1, 0, 0,
                       0, 0, 0, 0, 0, glyphs)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, glyphs, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    os2 = struct.pack(">HhHHH10hh10s4I4sHHHhhhHHII", 1, 500, 400, 5, 0,
                      650, 600, 0, 75, 650, 600, 0, 350, 50, 300, 0, b"\0" * 10, 1, 0, 0, 0, b"XRWT",
                      0x40, 0x20, 0x41, 800, -200, 0, 800, 200, 1, 0)
    hmtx = struct.pack(">hh", 500, 0) * glyphs
    # Glyph 1: one contour, the square (0,0) (0,700) (500,700) (500,0), all on the curve.
    square = struct.pack(">hhhhhHH4B4h4h", 1, 0, 0, 500, 700, 3, 0, 1, 1, 1, 1, 0, 0, 500, 0, 0, 700, 0, -700)
    square += b"\0" * (-len(square) % 4)
    loca = struct.pack(">3H", 0, 0, len(square) // 2)
    sub = struct.pack(">7H", 4, 32, 0, 4, 4, 1, 0) + struct.pack(">2H", 0x41, 0xFFFF) + b"\0\0" + \
        struct.pack(">2H", 0x41, 0xFFFF) + struct.pack(">2h", 1 - 0x41, 1) + struct.pack(">2H", 0, 0)
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    names = [(1, family), (2, "Regular"), (4, family + " Regular"), (6, family.replace(" ", "") + "-Regular")]
    strings, records = b"", b""
    for name_id, text in names:
        data = text.encode("utf-16-be")
        records += struct.pack(">6H", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    name = struct.pack(">3H", 0, len(names), 6 + len(records)) + records + strings
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {b"OS/2": os2, b"cmap": cmap, b"glyf": square, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    count = len(tables)
    directory = struct.pack(">IHHHH", 0x00010000, count, 128, 3, count * 16 - 128)
    offset = 12 + 16 * count
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    whole = directory + body
    # The head table's adjustment makes the whole file sum to the fixed value.
    at = offset + body.index(head) + 8
    adjust = (0xB1B0AFBA - checksum(whole)) & 0xFFFFFFFF
    return whole[:at] + struct.pack(">I", adjust) + whole[at + 4:]


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(font(sys.argv[2]))
