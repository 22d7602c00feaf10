#!/usr/bin/env python3
"""Draws the level meter's two glyph strips and writes them as RGBA PNG files under resources/UI/png/.

Each strip holds the 18 readout glyphs (0-9, I, n, f, decimal point, minus, parentheses, plus) as white
pixels on transparency; the readouts tint them. The glyphs are drawn pixel by pixel, since at six and eight
rows anti-aliased outlines only blur. Every glyph sits at the columns the meter's glyph tables give for it
and carries its own blank column, because readouts place glyph boxes side by side.

    resources/tools/artwork/make_meter_glyphs.py

Run from the repository's top folder. Only the standard library is used.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngfile  # noqa: E402

OUT = os.path.join("resources", "UI", "png")

# (first column, pixel rows) per glyph; '#' is lit. Rows are top to bottom.
SMALL = {
    "name": "IOPanelGlyphsSmall.png",
    "size": (115, 8),
    "glyphs": [
        (0, [".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."]),
        (5, [".#", "##", ".#", ".#", ".#", ".#", ".#"]),
        (15, [".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"]),
        (25, ["###.", "...#", "...#", ".##.", "...#", "...#", "###."]),
        (32, ["#..#", "#..#", "#..#", "####", "...#", "...#", "...#"]),
        (40, ["####", "#...", "###.", "...#", "...#", "#..#", ".##."]),
        (45, [".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."]),
        # The 7 shares its first column with the 6, so it starts one column in.
        (50, ["###", "..#", "..#", ".#.", ".#.", ".#.", ".#."]),
        (60, [".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."]),
        (67, [".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."]),
        (78, ["#", "#", "#", "#", "#", "#", "#"]),
        (80, ["....", "....", "###.", "#..#", "#..#", "#..#", "#..#"]),
        (92, [".##", "#..", "##.", "#..", "#..", "#..", "#.."]),
        (96, [".", ".", ".", ".", ".", ".", "#"]),
        (98, ["...", "...", "...", "###", "...", "...", "..."]),
        (104, [".#", "#.", "#.", "#.", "#.", "#.", ".#"]),
        (107, ["#.", ".#", ".#", ".#", ".#", ".#", "#."]),
        (111, ["...", "...", ".#.", "###", ".#.", "...", "..."]),
    ],
}

SMALLEST = {
    "name": "IOPanelGlyphsSmallest.png",
    "size": (69, 6),
    "glyphs": [
        (0, ["###", "#.#", "#.#", "#.#", "###"]),
        (4, [".#", "##", ".#", ".#", ".#"]),
        (8, ["###", "..#", "###", "#..", "###"]),
        (12, ["###", "..#", ".##", "..#", "###"]),
        (16, ["#.#", "#.#", "###", "..#", "..#"]),
        (21, ["###", "#..", "###", "..#", "###"]),
        (25, ["###", "#..", "###", "#.#", "###"]),
        (29, ["###", "..#", "..#", ".#.", ".#."]),
        (34, ["###", "#.#", "###", "#.#", "###"]),
        (38, ["###", "#.#", "###", "..#", "###"]),
        (43, ["#", "#", "#", "#", "#"]),
        (45, ["...", "##.", "#.#", "#.#", "#.#"]),
        (49, [".#", "#.", "##", "#.", "#."]),
        (53, [".", ".", ".", ".", "#"]),
        (55, ["..", "..", "##", "..", ".."]),
        (58, [".#", "#.", "#.", "#.", ".#"]),
        (62, ["#.", ".#", ".#", ".#", "#."]),
        (65, ["...", ".#.", "###", ".#.", "..."]),
    ],
}


def draw(strip):
    width, height = strip["size"]
    pixels = [[0] * width for _ in range(height)]
    for left, rows in strip["glyphs"]:
        for y, row in enumerate(rows):
            for dx, mark in enumerate(row):
                if mark == "#":
                    pixels[y][left + dx] = 1
    return pixels


def main():
    os.makedirs(OUT, exist_ok=True)
    for strip in (SMALL, SMALLEST):
        path = os.path.join(OUT, strip["name"])
        pixels = draw(strip)
        lit, unlit = (255, 255, 255, 255), (0, 0, 0, 0)
        pngfile.write(path, len(pixels[0]), len(pixels), ([lit if on else unlit for on in row] for row in pixels))
        print(path)


if __name__ == "__main__":
    main()
