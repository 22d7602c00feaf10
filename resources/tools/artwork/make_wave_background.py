#!/usr/bin/env python3
"""Draws the ground of the spectrum waterfall and writes it to resources/UI/png/wave_background.png.

The waterfall stretches the picture over its whole view and draws its traces over it, so the picture stays
dark and quiet: a ground that lifts a little towards the top (where the older traces recede), a faint floor
of receding lines under the newest trace, and a soft darkening at the edges. Colours follow the product
palette (src/ui/product/LoomcraftPalette.h).

    resources/tools/artwork/make_wave_background.py

Run from the repository's top folder. Only the standard library is used.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngfile  # noqa: E402

OUT = os.path.join("resources", "UI", "png", "wave_background.png")
WIDTH, HEIGHT = 320, 160

GROUND_LOW = (0x16, 0x18, 0x1C)
GROUND_HIGH = (0x24, 0x28, 0x2F)
LINE = (0x3B, 0x41, 0x4B)
ACCENT = (0x4F, 0xB3, 0xE8)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def pixel(x, y):
    u, v = (x + 0.5) / WIDTH, (y + 0.5) / HEIGHT
    colour = mix(GROUND_HIGH, GROUND_LOW, v ** 0.8)
    # Receding floor lines: closer together towards the top, as the layers step back.
    depth = 1.0 - v
    phase = (depth ** 0.6) * 9.0
    line = max(0.0, 1.0 - abs(phase - round(phase)) * HEIGHT / 9.0)
    colour = mix(colour, LINE, 0.35 * line * (0.3 + 0.7 * v))
    # A faint accent glow where the newest trace stands.
    glow = math.exp(-((v - 0.93) / 0.05) ** 2) * math.exp(-((u - 0.55) / 0.45) ** 2)
    colour = mix(colour, ACCENT, 0.10 * glow)
    # Vignette.
    edge = min(u, 1.0 - u, v * 2.0, 1.0 - v) * 6.0
    colour = mix(GROUND_LOW, colour, min(1.0, 0.55 + 0.45 * edge))
    return tuple(round(max(0.0, min(255.0, c))) for c in colour) + (255,)


def main():
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    pngfile.write(OUT, WIDTH, HEIGHT, rows)


if __name__ == "__main__":
    main()
