#!/usr/bin/env python3
"""Draws the choice chips and the custom-scale keys of the editor's side panels and writes them as RGBA PNG
files under resources/UI/png/Panel/, at scale 1 ("name.png") and scale 2 ("name@2x.png").

A chip is a small rounded field: dim while not chosen, filled with the lead voice's accent when chosen, a
shade lighter under the mouse. Keys are drawn the same way in the shape of a keyboard's white and black
keys. Colours follow the product palette (src/ui/product/LoomcraftPalette.h).

    resources/tools/artwork/make_panel_art.py

Run from the repository's top folder. Only the standard library is used.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngfile  # noqa: E402

OUT = os.path.join("resources", "UI", "png", "Panel")

FIELD = (0x30, 0x35, 0x3D)
FIELD_HOVER = (0x3B, 0x41, 0x4B)
RIM = (0x56, 0x5D, 0x69)
ACCENT = (0x4F, 0xB3, 0xE8)
ACCENT_HOVER = (0x74, 0xC6, 0xF0)
WHITE_KEY = (0xC9, 0xCE, 0xD6)
WHITE_KEY_HOVER = (0xE1, 0xE5, 0xEB)
BLACK_KEY = (0x14, 0x17, 0x1B)
BLACK_KEY_HOVER = (0x30, 0x35, 0x3D)


def rounded_rect_distance(x, y, w, h, r):
    qx = abs(x - w / 2) - (w / 2 - r)
    qy = abs(y - h / 2) - (h / 2 - r)
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def draw(w, h, radius, fill, rim, scale):
    """Rows of RGBA bytes: a rounded field with a one-pixel rim, anti-aliased by coverage."""
    W, H, R = w * scale, h * scale, radius * scale
    rows = []
    for py in range(H):
        row = []
        for px in range(W):
            d = rounded_rect_distance(px + 0.5, py + 0.5, W, H, R)
            coverage = max(0.0, min(1.0, 0.5 - d))
            edge = max(0.0, min(1.0, 1.0 - abs(d + 0.5 * scale) / (0.75 * scale)))
            colour = tuple(f + (r - f) * edge for f, r in zip(fill, rim))
            row.append(tuple(round(c) for c in colour) + (round(255 * coverage),))
        rows.append(row)
    return W, H, rows


def write(name, w, h, radius, fill, rim):
    for scale in (1, 2):
        width, height, rows = draw(w, h, radius, fill, rim, scale)
        path = os.path.join(OUT, name + ("@2x" if scale == 2 else "") + ".png")
        pngfile.write(path, width, height, rows)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("Chip Off", 48, 20, 4, FIELD, RIM)
    write("Chip Off Hover", 48, 20, 4, FIELD_HOVER, RIM)
    write("Chip On", 48, 20, 4, ACCENT, ACCENT)
    write("Chip On Hover", 48, 20, 4, ACCENT_HOVER, ACCENT_HOVER)
    write("Key White Off", 24, 22, 3, WHITE_KEY, RIM)
    write("Key White Off Hover", 24, 22, 3, WHITE_KEY_HOVER, RIM)
    write("Key White On", 24, 22, 3, ACCENT, ACCENT)
    write("Key White On Hover", 24, 22, 3, ACCENT_HOVER, ACCENT_HOVER)
    write("Key Black Off", 18, 18, 3, BLACK_KEY, RIM)
    write("Key Black Off Hover", 18, 18, 3, BLACK_KEY_HOVER, RIM)
    write("Key Black On", 18, 18, 3, ACCENT, ACCENT)
    write("Key Black On Hover", 18, 18, 3, ACCENT_HOVER, ACCENT_HOVER)


if __name__ == "__main__":
    main()
