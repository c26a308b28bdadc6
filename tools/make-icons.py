#!/usr/bin/env python3
"""Draws the program icon and writes desktop/icons/{32x32.png,128x128.png,icon.ico}.

A red shield with a white rim and a white exclamation mark: a warning guard that still reads
at 32 px. Python standard library only, so the icons can be rebuilt anywhere; the output is
deterministic, so re-running it on an unchanged script leaves the committed files unchanged.

Usage: python3 tools/make-icons.py [output-folder]
"""

import math
import os
import struct
import sys
import zlib

# Shape in unit coordinates (0..1, y downwards).
TOP = 0.07
BOTTOM = 0.95
SHOULDER = 0.46        # where the straight sides start to curve in to the point
HALF_WIDTH = 0.40
RIM = 0.075            # width of the white rim, as a fraction of the shield
MARK_TOP, MARK_BOTTOM, MARK_HALF = 0.22, 0.56, 0.065
DOT_Y, DOT_R = 0.71, 0.075

WHITE = (255, 255, 255)
RED_TOP = (236, 64, 52)
RED_BOTTOM = (176, 22, 30)


def shield_half_width(y, inset):
    """Half width of the shield at height y, shrunk by `inset`; negative outside it."""
    top, bottom = TOP + inset, BOTTOM - inset * 1.6
    if y < top or y > bottom:
        return -1.0
    half = HALF_WIDTH - inset
    if y <= SHOULDER:
        return half
    t = (y - SHOULDER) / (bottom - SHOULDER)
    return half * math.cos(t * math.pi / 2) ** 0.8


def top_edge(x, inset):
    # The top edge dips a little at the middle, like a heater shield.
    return TOP + inset + 0.05 * (1 - min(1.0, abs(x - 0.5) / (HALF_WIDTH - inset + 1e-9)) ** 2)


def inside_shield(x, y, inset):
    if y < top_edge(x, inset):
        return False
    return abs(x - 0.5) <= shield_half_width(y, inset)


def inside_mark(x, y):
    # A bar that narrows towards its foot, with round ends, and a round dot.
    if MARK_TOP <= y <= MARK_BOTTOM:
        t = (y - MARK_TOP) / (MARK_BOTTOM - MARK_TOP)
        if abs(x - 0.5) <= MARK_HALF * (1 - 0.35 * t):
            return True
    if (x - 0.5) ** 2 + (y - MARK_TOP) ** 2 <= MARK_HALF ** 2:
        return True
    foot = MARK_HALF * 0.65
    if (x - 0.5) ** 2 + (y - MARK_BOTTOM) ** 2 <= foot ** 2:
        return True
    return (x - 0.5) ** 2 + (y - DOT_Y) ** 2 <= DOT_R ** 2


def colour_at(x, y):
    """Straight RGBA of one sample, or None where the icon is transparent."""
    if not inside_shield(x, y, 0.0):
        return None
    if not inside_shield(x, y, RIM) or inside_mark(x, y):
        return WHITE
    t = max(0.0, min(1.0, (y - TOP) / (BOTTOM - TOP)))
    return tuple(round(a + (b - a) * t) for a, b in zip(RED_TOP, RED_BOTTOM))


def render(size):
    """RGBA rows of the icon at size x size, anti-aliased by supersampling."""
    samples = 8 if size <= 64 else 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                y = (py + (sy + 0.5) / samples) / size
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    c = colour_at(x, y)
                    if c is not None:
                        r += c[0]; g += c[1]; b += c[2]; a += 1
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a),
                              round(255 * a / (samples * samples))))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An icon file holding each (size, png bytes) as a 32-bit PNG image."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "desktop", "icons")
    os.makedirs(target, exist_ok=True)
    images = {size: png(size, render(size)) for size in (32, 128, 256)}
    for size in (32, 128):
        with open(os.path.join(target, f"{size}x{size}.png"), "wb") as f:
            f.write(images[size])
    with open(os.path.join(target, "icon.ico"), "wb") as f:
        f.write(ico(sorted(images.items())))


if __name__ == "__main__":
    main()
