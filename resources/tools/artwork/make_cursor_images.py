#!/usr/bin/env python3
"""Draws the editor's own mouse cursors and writes them as C++ data (src/ui/native/CursorImages.cpp).

Bitmap cursors are 32 x 32 with two one-bit planes of 128 bytes each (rows from the top, 4 bytes a row,
most significant bit first): in the first a set bit marks a transparent pixel, in the second a set bit
marks a white pixel where the pixel is opaque. Only the rows that hold art are written, one 32-bit word a
row; CursorImages.h spreads them over the planes, with transparent rows below. Picture cursors are 8-bit RGBA PNG files.

Art: '.' transparent, '#' black, 'o' white. Run from the repository's top folder.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngfile  # noqa: E402

SIZE = 32

BITMAPS = {
    # name: (art, hot spot)
    "Empty": ([], (0, 0)),
    "IBeamVertical": ([
        "#..............#",
        "#..............#",
        "#..............#",
        "################",
        "#..............#",
        "#..............#",
        "#..............#",
    ], (8, 3)),
    "ZoomIn": ([
        "...####.....",
        ".##oooo##...",
        ".#oooooo#...",
        "#ooo##ooo#..",
        "#ooo##ooo#..",
        "#o######o#..",
        "#o######o#..",
        "#ooo##ooo#..",
        ".#oo##oo#...",
        ".##oooo###..",
        "...####.###.",
        ".........###",
        "..........##",
    ], (5, 5)),
    "ZoomOut": ([
        "...####.....",
        ".##oooo##...",
        ".#oooooo#...",
        "#oooooooo#..",
        "#oooooooo#..",
        "#o######o#..",
        "#o######o#..",
        "#oooooooo#..",
        ".#oooooo#...",
        ".##oooo###..",
        "...####.###.",
        ".........###",
        "..........##",
    ], (5, 5)),
    "TextInsert": ([
        "###.###.",
        "...#....",
        "...#....",
        "...#....",
        "...#....",
        "...#....",
        "...#....",
        "..###...",
        "...#....",
        "...#....",
        "...#....",
        "...#....",
        "...#....",
        "...#....",
        "###.###.",
    ], (4, 7)),
    "SpanBar": ([
        "#.............#",
        "#.............#",
        "#......#......#",
        "###############",
        "#......#......#",
        "#.............#",
        "#.............#",
    ], (7, 3)),
    "ThinCross": ([
        "......#......",
        "......#o.....",
        "......#o.....",
        "......#o.....",
        "......#o.....",
        "......#o.....",
        "......#o.....",
        "#############",
        "oooooo#oooooo",
        "......#o.....",
        "......#o.....",
        "......#o.....",
        "......#o.....",
        "......#o.....",
        "......#o.....",
    ], (6, 7)),
    "OpenHand": ([
        ".......##.......",
        "...##.#oo###....",
        "..#oo##oo#oo#...",
        "..#oo##oo#oo#.#.",
        "...#oo#oo#oo##o#",
        "...#oo#oo#oo#oo#",
        ".##.#oooooooooo#",
        "#oo##ooooooooo#.",
        "#ooo#ooooooooo#.",
        ".#oooooooooooo#.",
        "..#ooooooooooo#.",
        "..#oooooooooo#..",
        "...#ooooooooo#..",
        "....#oooooooo#..",
        ".....#oooooo#...",
        ".....#oooooo#...",
    ], (8, 3)),
}

# Overlay positions of the bitmaps that come with plus and minus signs.
OVERLAYS = {"TextInsert": (8, 8), "SpanBar": (10, 10), "ThinCross": (10, 10)}

PICTURES = {
    # name: (art, hot spot)
    "Lasso": ([
        "#..................",
        "##.................",
        "#o#................",
        "#oo#...............",
        "#ooo#..............",
        "#oooo#.............",
        "#ooooo#............",
        "#oooooo#...........",
        "#ooooooo#..........",
        "#oooo#####.........",
        "#oo#oo#............",
        "#o#.#oo#...........",
        "##..#oo#...........",
        "#....#oo#..........",
        ".....#o#...........",
        "......#.....#.#....",
        "..........#.....#..",
        "........#.........#",
        "........#.........#",
        "..........#.....#..",
        "............#.#....",
        "...................",
        "...................",
    ], (0, 0)),
    "Pencil": ([
        "###................",
        "#oo#...............",
        "#ooo#..............",
        ".#ooo#.............",
        "..#ooo#............",
        "...#ooo#...........",
        "....#ooo#..........",
        ".....#ooo#.........",
        "......#ooo#........",
        ".......#ooo#.......",
        "........#ooo#......",
        ".........#ooo#.....",
        "..........#ooo#....",
        "...........#ooo##..",
        "............#oo#o#.",
        ".............##oo#.",
        "...............###.",
        "...................",
    ], (7, 6)),
}


def grid(art, width=SIZE, height=SIZE):
    cells = [["." for _ in range(width)] for _ in range(height)]
    for r, row in enumerate(art):
        for c, ch in enumerate(row):
            cells[r][c] = ch
    return cells


def add_sign(cells, x, y, plus):
    """A small white plus or minus with a black shadow one pixel right and down, at the lower left."""
    height = len(cells)
    width = len(cells[0])

    def put(r, c, ch):
        if 0 <= r < height and 0 <= c < width:
            cells[r][c] = ch

    if plus:
        for r in range(y, y + 5):
            for c in range(x, x + 5):
                if r == y + 2 or c == x + 2:
                    put(r, c, "o")
        for r in range(y + 1, y + 6):
            for c in range(x + 1, x + 6):
                if (r == y + 3 or c == x + 3) and c != x + 2 and r != y + 2:
                    put(r, c, "#")
    else:
        for c in range(x, x + 5):
            put(y + 2, c, "o")
        for c in range(x + 1, x + 6):
            put(y + 3, c, "#")


def png_bytes(cells):
    height = len(cells)
    width = len(cells[0])
    colours = {".": (0, 0, 0, 0), "#": (0, 0, 0, 255), "o": (255, 255, 255, 255)}
    return pngfile.png(width, height, ([colours[ch] for ch in row] for row in cells))


def plane_rows(cells, rows):
    """The first `rows` rows of both planes, one 32-bit word a row with the leftmost pixel in the top bit."""
    transparent = []
    white = []
    for row in cells[:rows]:
        t = 0
        w = 0
        for c, ch in enumerate(row):
            bit = 0x80000000 >> c
            if ch == ".":
                t |= bit
            elif ch == "o":
                w |= bit
        transparent.append(t)
        white.append(w)
    return transparent, white


def c_words(words):
    """A braced list of 32-bit words, eight a line, for an argument indented by four spaces."""
    items = [f"0x{w:08X}" for w in words]
    lines = [", ".join(items[i:i + 8]) for i in range(0, len(items), 8)]
    return "{" + ",\n     ".join(lines) + "}"


def c_bytes(data):
    items = [f"0x{b:02X}" for b in data]
    lines = []
    for i in range(0, len(items), 16):
        lines.append("    " + ", ".join(items[i:i + 16]) + ",")
    # No comma after the last byte, so that the formatter keeps the rows packed.
    lines[-1] = lines[-1][:-1]
    return "\n".join(lines)


def main(out_path):
    out = []
    out.append("// Made by resources/tools/artwork/make_cursor_images.py; edit the art there, not here.")
    out.append("#include \"ui/native/CursorImages.h\"")
    out.append("")
    out.append("namespace UI::Native::CursorImages {")
    out.append("")
    bitmap_entries = []
    for name, (art, hot) in BITMAPS.items():
        transparent, white = plane_rows(grid(art), len(art))
        while white and white[-1] == 0:
            white.pop()
        out.append(f"constexpr Planes k{name}Planes = planesFromRows(")
        out.append(f"    {c_words(transparent)},")
        out.append(f"    {c_words(white)});")
        overlay = OVERLAYS.get(name, (0, 0))
        bitmap_entries.append(f"    {{\"{name}\", k{name}Planes.data(), {hot[0]}, {hot[1]}, {overlay[0]}, {overlay[1]}}},")
    picture_entries = []
    for name, (art, hot) in PICTURES.items():
        for mode in (0, 1, 2):
            cells = [list(row) for row in art]
            if name == "Lasso" and mode:
                cells += [["."] * len(cells[0]) for _ in range(2)]  # room for the sign: 19 x 25
            if mode:
                add_sign(cells, 0, len(cells) - 6, mode == 1)
            data = png_bytes(cells)
            out.append(f"static const std::uint8_t k{name}{mode}Png[{len(data)}] = {{")
            out.append(c_bytes(data))
            out.append("};")
            picture_entries.append(
                f"    {{\"{name}\", {mode}, k{name}{mode}Png, {len(data)}, {len(cells[0])}, {len(cells)}, {hot[0]}, {hot[1]}}},")
    out.append("")
    out.append(f"const std::array<Bitmap, {len(bitmap_entries)}> kBitmaps{{{{")
    out.extend(bitmap_entries)
    out.append("}};")
    out.append("")
    out.append(f"const std::array<Picture, {len(picture_entries)}> kPictures{{{{")
    out.extend(picture_entries)
    out.append("}};")
    out.append("")
    out.append("} // namespace UI::Native::CursorImages")
    with open(out_path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/ui/native/CursorImages.cpp")
