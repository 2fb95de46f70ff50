#!/usr/bin/env python3
"""Draws the list's disclosure triangles (1x and @2x) as PNG files, with no library beyond the standard one.

Run it in this folder to make the pictures again: python3 make_artwork.py
"""
import struct
import zlib

SUPERSAMPLE = 8


def inside(px, py, tri):
    (x1, y1), (x2, y2), (x3, y3) = tri
    d1 = (px - x2) * (y1 - y2) - (x1 - x2) * (py - y2)
    d2 = (px - x3) * (y2 - y3) - (x2 - x3) * (py - y3)
    d3 = (px - x1) * (y3 - y1) - (x3 - x1) * (py - y1)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def triangle_image(size, tri, rgb):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            hits = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    px = (x + (sx + 0.5) / SUPERSAMPLE) / size
                    py = (y + (sy + 0.5) / SUPERSAMPLE) / size
                    hits += inside(px, py, tri)
            alpha = round(255 * hits / (SUPERSAMPLE * SUPERSAMPLE))
            row += bytes(rgb) + bytes([alpha])
        rows.append(row)
    return rows


def write_png(path, rows):
    height = len(rows)
    width = len(rows[0]) // 4
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


# Triangles in unit coordinates of a 12-point square.
CLOSED = ((0.30, 0.18), (0.80, 0.50), (0.30, 0.82))
OPEN = ((0.18, 0.30), (0.82, 0.30), (0.50, 0.80))
COLOURS = {"": (0x6E, 0x74, 0x7C), "-selected": (0xFF, 0xFF, 0xFF)}

for state, tri in (("closed", CLOSED), ("open", OPEN)):
    for suffix, rgb in COLOURS.items():
        for scale, tag in ((1, ""), (2, "@2x")):
            write_png(f"disclosure-{state}{suffix}{tag}.png", triangle_image(12 * scale, tri, rgb))
