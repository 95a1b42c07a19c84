#!/usr/bin/env python3
"""Draws the client's splash logo, Mono_White.png: white artwork on a transparent 1466 x 308 RGBA
canvas. On the left a ring holding a bird in flight, its wings two swept bands; on the right the
name in round dots laid on the 5x7 grid of the HUD font. Edges are anti-aliased by 4 x 4
supersampling. Only the standard library is used (zlib and struct write the PNG), so the picture
can be redrawn on any machine with Python 3:

    python3 assets/make-splash-logo.py assets/Mono_White.png
"""

import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 1466, 308
SAMPLES = 4

# The name's letters as rows of the HUD font, leftmost column first.
GLYPHS = {
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
}
NAME = "KESTRELMOOR"

coverage = [0.0] * (WIDTH * HEIGHT)


def paint(box, inside):
    """Adds the supersampled coverage of the shape `inside(x, y)` over the pixel box."""
    x0, y0, x1, y1 = (int(math.floor(box[0])), int(math.floor(box[1])),
                      int(math.ceil(box[2])), int(math.ceil(box[3])))
    step = 1.0 / SAMPLES
    for py in range(max(y0, 0), min(y1 + 1, HEIGHT)):
        for px in range(max(x0, 0), min(x1 + 1, WIDTH)):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if inside(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                        hits += 1
            if hits:
                i = py * WIDTH + px
                coverage[i] = min(1.0, coverage[i] + hits / (SAMPLES * SAMPLES))


def disc(cx, cy, r):
    paint((cx - r, cy - r, cx + r, cy + r), lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r)


def ring(cx, cy, outer, inner):
    paint((cx - outer, cy - outer, cx + outer, cy + outer),
          lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer)


def polygon(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def inside(x, y):
        crossings = False
        j = len(points) - 1
        for i in range(len(points)):
            (xi, yi), (xj, yj) = points[i], points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                crossings = not crossings
            j = i
        return crossings

    paint((min(xs), min(ys), max(xs), max(ys)), inside)


def emblem(cx, cy):
    ring(cx, cy, 132, 116)
    # Body: a slim diamond tilted into the dive.
    polygon([(cx - 10, cy - 58), (cx + 14, cy - 10), (cx + 4, cy + 70), (cx - 16, cy - 4)])
    # Wings: two swept bands from the shoulders out to the ring.
    polygon([(cx - 8, cy - 20), (cx - 96, cy - 44), (cx - 84, cy - 26), (cx - 12, cy + 6)])
    polygon([(cx + 6, cy - 20), (cx + 94, cy - 62), (cx + 86, cy - 40), (cx + 10, cy + 6)])
    # Tail: a short fan below the body.
    polygon([(cx - 2, cy + 52), (cx - 26, cy + 96), (cx + 30, cy + 92)])
    # Head.
    disc(cx - 12, cy - 62, 13)


def wordmark(left, cy, cell):
    top = cy - 3.5 * cell
    radius = cell * 0.44
    for index, letter in enumerate(NAME):
        for row, bits in enumerate(GLYPHS[letter]):
            for column, bit in enumerate(bits):
                if bit == "1":
                    disc(left + (6 * index + column + 0.5) * cell, top + (row + 0.5) * cell, radius)


def write_png(path):
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)  # no filter
        for x in range(WIDTH):
            a = int(round(coverage[y * WIDTH + x] * 255))
            # White everywhere, so linear filtering never pulls dark fringes into the edges.
            rows += bytes((255, 255, 255, a))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-splash-logo.py OUT.png")
    emblem(150, 154)
    cell = 17
    wordmark(WIDTH - 24 - 65 * cell, 154, cell)
    # A rule under the name, as long as the name.
    paint((WIDTH - 24 - 65 * cell, 236, WIDTH - 24, 244),
          lambda x, y: WIDTH - 24 - 65 * cell <= x <= WIDTH - 24 and 236 <= y <= 244)
    write_png(sys.argv[1])


if __name__ == "__main__":
    main()
