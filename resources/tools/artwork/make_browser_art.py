#!/usr/bin/env python3
"""Draws the preset browser's artwork and writes it as RGBA PNG files under resources/UI/png/.

The panel behind the preset window, the icons of its list, and the arrows and folder of the plain file
explorer, at scale 1 ("name.png") and scale 2 ("name@2x.png"), in the colours of the editor skin
(make_skin.py, whose drawing helpers this uses). List icons fit the list's 19-pixel rows; the open folder
is 11 pixels wide, which is the indent of one folder level.

    resources/tools/artwork/make_browser_art.py

Run from the repository's top folder. Only the standard library is used.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_skin import (ACCENTS, BACKGROUND, OUTLINE, RIM, SURFACE, TEXT_BRIGHT, TEXT_DIM, Canvas,  # noqa: E402
                       circle, inset, polyline, rgb, ring, rounded_rect, segment, shade, triangle, write_pictures)

ACCENT = ACCENTS["Lead"]
PANEL_WIDTH, PANEL_HEIGHT = 479, 493
# The stretch insets of the panel: its header and its footer keep their height.
HEADER_HEIGHT, FOOTER_HEIGHT = 29, 100


def panel(s):
    w, h = PANEL_WIDTH * s, PANEL_HEIGHT * s
    c = Canvas(w, h)
    c.paint(rounded_rect(0, 0, w, h, 6 * s), rgb(BACKGROUND))
    c.paint(ring(rounded_rect(0.5 * s, 0.5 * s, w - 0.5 * s, h - 0.5 * s, 6 * s), 1.0 * s), rgb(OUTLINE))
    # Header band with a thin accent rule under it.
    c.paint(rounded_rect(1 * s, 1 * s, w - 1 * s, HEADER_HEIGHT * s, 5 * s), rgb(SURFACE), (0, 0, w, HEADER_HEIGHT * s + 1))
    c.paint(segment(10 * s, HEADER_HEIGHT * s - 1.5 * s, w - 10 * s, HEADER_HEIGHT * s - 1.5 * s, 1.0 * s),
            rgb(ACCENT, 0.8), (0, HEADER_HEIGHT * s - 4 * s, w, HEADER_HEIGHT * s))
    # Footer: a slightly raised band for the comment and the buttons.
    top = h - FOOTER_HEIGHT * s
    c.paint(rounded_rect(1 * s, top, w - 1 * s, h - 1 * s, 5 * s), rgb(shade(BACKGROUND, 1.25)), (0, top, w, h))
    c.paint(segment(8 * s, top + 0.5 * s, w - 8 * s, top + 0.5 * s, 1.0 * s), rgb(OUTLINE), (0, top - 2 * s, w, top + 2 * s))
    # Three small dots at the header's left: the browser's mark.
    for i in range(3):
        c.paint(circle((12 + 7 * i) * s, HEADER_HEIGHT * s / 2, 2.2 * s), rgb(ACCENT if i == 0 else RIM))
    return c


def folder(s, width, height, colour, opened):
    c = Canvas(width * s, height * s)
    w, h = width * s, height * s
    tab = rounded_rect(0.5 * s, 1.0 * s, w * 0.5, 3.5 * s, 1.0 * s)
    c.paint(tab, rgb(shade(colour, 0.8)))
    if opened:
        c.paint(rounded_rect(0.5 * s, 2.5 * s, w - 1.5 * s, h - 0.5 * s, 1.0 * s), rgb(shade(colour, 0.7)))
        c.paint(triangle([(2.0 * s, 5.0 * s), (w - 0.2 * s, 5.0 * s), (w - 1.8 * s, h - 0.5 * s), (0.5 * s, h - 0.5 * s)]),
                rgb(colour))
    else:
        c.paint(rounded_rect(0.5 * s, 2.5 * s, w - 0.5 * s, h - 0.5 * s, 1.2 * s), rgb(colour))
        c.paint(segment(1.5 * s, 4.0 * s, w - 1.5 * s, 4.0 * s, 0.8 * s), rgb(shade(colour, 1.2), 0.7))
    return c


def working_settings(s):
    size = 14 * s
    c = Canvas(size, size)
    for i, knob in enumerate((0.35, 0.7, 0.5)):
        y = (3.0 + 4.0 * i) * s
        c.paint(segment(1.5 * s, y, size - 1.5 * s, y, 1.2 * s), rgb(TEXT_DIM))
        c.paint(circle(1.5 * s + knob * (size - 3 * s), y, 1.8 * s), rgb(ACCENT))
    return c


def default_preset(s):
    size = 14 * s
    c = Canvas(size, size)
    centre = size / 2
    c.paint(ring(circle(centre, centre, 5.2 * s), 1.4 * s), rgb(TEXT_DIM))
    c.paint(circle(centre, centre, 2.2 * s), rgb(ACCENT))
    return c


def arrow(s, down, colour):
    size = 9 * s
    c = Canvas(size, size)
    if down:
        points = [(1.0 * s, 2.5 * s), (8.0 * s, 2.5 * s), (4.5 * s, 7.0 * s)]
    else:
        points = [(2.5 * s, 1.0 * s), (7.0 * s, 4.5 * s), (2.5 * s, 8.0 * s)]
    c.paint(triangle(points), rgb(colour))
    return c


def pictures():
    """(resource path under UI/png without extension, maker of the canvas at a scale)."""
    made = [
        ("Preset Browser/Preset BG Blank", panel),
        ("Preset Browser/Presets List ICO Folder Closed", lambda s: folder(s, 11, 10, TEXT_DIM, False)),
        ("Preset Browser/Presets List ICO Folder Open", lambda s: folder(s, 11, 10, ACCENT, True)),
        ("Preset Browser/Presets List ICO WorkingSettings", working_settings),
        ("Preset Browser/Presets List ICO Default", default_preset),
    ]
    for state, colour in (("Unselected", TEXT_DIM), ("Selected", TEXT_BRIGHT)):
        made.append(("FileExplorer_ArrowRight_%s" % state, lambda s, c=colour: arrow(s, False, c)))
        made.append(("FileExplorer_ArrowDown_%s" % state, lambda s, c=colour: arrow(s, True, c)))
        made.append(("FileExplorer_Folder_%s" % state,
                     lambda s, c=colour: folder(s, 14, 12, ACCENT if c == TEXT_BRIGHT else RIM, False)))
    return made


def main(arguments):
    if arguments:
        sys.exit("usage: make_browser_art.py")
    write_pictures(pictures())


if __name__ == "__main__":
    main(sys.argv[1:])
