#!/usr/bin/env python3
"""Draws the editor skin's artwork and writes it as RGBA PNG files under resources/UI/png/.

Every picture is drawn from distance functions, so edges are anti-aliased at any density, and is written at
scale 1 ("name.png") and scale 2 ("name@2x.png"). One small palette serves everything: a dark, calm, flat
ground with one accent per voice mode. The colours are those of the product palette
(src/ui/product/LoomcraftPalette.h); change both together.

    resources/tools/artwork/make_skin.py            writes the artwork
    resources/tools/artwork/make_skin.py --sheet F  also writes a contact sheet of every picture to F

Run from the repository's top folder. Only the standard library is used.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngfile  # noqa: E402

OUT = os.path.join("resources", "UI", "png")
SCALES = (1, 2)

# ---- palette (0xRRGGBB) -------------------------------------------------------------------------------------
BACKGROUND = 0x1B1E23
SURFACE = 0x262A31
OUTLINE = 0x3B414B
RIM = 0x565D69
TEXT_DIM = 0xB4BAC4
TEXT_BRIGHT = 0xF3F5F8
INK = 0x14171B
DISABLED = 0x5A616C
DISABLED_DIM = 0x30343B
ACCENTS = {
    "Lead": 0x4FB3E8,
    "Vocoder": 0x3CC9A9,
    "Talkbox": 0xE9A23B,
    "Computer Voice": 0xA88BF0,
}
KNOB_FRAMES = 130
KNOB_SIZE = 40


def rgb(colour, alpha=1.0):
    return ((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0, (colour & 255) / 255.0, alpha


def shade(colour, factor):
    """The colour made lighter (factor > 1) or darker (factor < 1)."""
    r, g, b, _ = rgb(colour)
    def one(c):
        return min(255, max(0, round(c * 255 * factor)))
    return (one(r) << 16) | (one(g) << 8) | one(b)


# ---- canvas ------------------------------------------------------------------------------------------------
class Canvas:
    """Straight-alpha float pixels; shapes are painted with coverage from a signed distance in pixels."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0.0:
            return
        r, g, b, a = colour
        sa = a * min(1.0, coverage)
        p = self.pixels[y * self.width + x]
        da = p[3]
        oa = sa + da * (1.0 - sa)
        if oa <= 0.0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * sa + p[i] * da * (1.0 - sa)) / oa
        p[3] = oa

    def paint(self, distance, colour, box=None):
        """Fills where `distance(x, y)` (pixel centres, negative inside) is below zero, smoothly over one
        pixel at the edge. `box` limits the pixels looked at."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = distance(x + 0.5, y + 0.5)
                if d < 0.5:
                    self.blend(x, y, colour, 0.5 - d)

    def draw(self, other, left, top):
        for y in range(other.height):
            for x in range(other.width):
                r, g, b, a = other.pixels[y * other.width + x]
                if a > 0 and 0 <= x + left < self.width and 0 <= y + top < self.height:
                    self.blend(x + left, y + top, (r, g, b, 1.0), a)

    def rows(self):
        """The pixels as rows of (red, green, blue, alpha) bytes, top row first."""
        for y in range(self.height):
            yield [tuple(round(max(0.0, min(1.0, c)) * 255) for c in self.pixels[y * self.width + x])
                   for x in range(self.width)]

    def write(self, path):
        pngfile.write(path, self.width, self.height, self.rows())


# ---- distance functions (all lengths in pixels) ----------------------------------------------------------------
def circle(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def rounded_rect(left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
    return d


def inset(distance, amount):
    return lambda x, y: distance(x, y) + amount


def ring(distance, width):
    """A band `width` wide centred on the shape's edge."""
    return lambda x, y: abs(distance(x, y)) - width / 2


def segment(ax, ay, bx, by, width):
    def d(x, y):
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy or 1.0)))
        return math.hypot(x - ax - t * vx, y - ay - t * vy) - width / 2
    return d


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: min(p(x, y) for p in parts)


def arc(cx, cy, radius, start, end, width):
    """An arc with round ends from angle `start` to `end` (radians clockwise from twelve o'clock)."""
    def point(angle):
        return cx + radius * math.sin(angle), cy - radius * math.cos(angle)
    a0, a1 = point(start), point(end)
    def d(x, y):
        angle = math.atan2(x - cx, -(y - cy))
        # Unwrap into [start, start + 2 pi).
        while angle < start:
            angle += 2 * math.pi
        while angle >= start + 2 * math.pi:
            angle -= 2 * math.pi
        if angle <= end:
            return abs(math.hypot(x - cx, y - cy) - radius) - width / 2
        return min(math.hypot(x - a0[0], y - a0[1]), math.hypot(x - a1[0], y - a1[1])) - width / 2
    return d


def triangle(points):
    """A filled convex polygon, points clockwise on screen."""
    edges = []
    for i in range(len(points)):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
        length = math.hypot(bx - ax, by - ay)
        edges.append((ax, ay, (by - ay) / length, -(bx - ax) / length))
    def d(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    return d


# ---- pictures --------------------------------------------------------------------------------------------------
KNOB_START = math.radians(-135)
KNOB_SWEEP = math.radians(270)


def knob_frame(canvas, top, s, value, accent, pointer, body=SURFACE, rim=RIM, track=OUTLINE):
    size = KNOB_SIZE * s
    cx, cy = size / 2, top + size / 2
    box = (0, top, size, top + size)
    canvas.paint(ring(circle(cx, cy, 16.5 * s), 3.0 * s), rgb(track), box)
    if value > 0.0:
        canvas.paint(arc(cx, cy, 16.5 * s, KNOB_START, KNOB_START + KNOB_SWEEP * value, 3.0 * s), rgb(accent), box)
    canvas.paint(circle(cx, cy, 12.5 * s), rgb(rim), box)
    canvas.paint(circle(cx, cy, 11.5 * s), rgb(body), box)
    angle = KNOB_START + KNOB_SWEEP * value
    inner, outer = 4.5 * s, 10.0 * s
    canvas.paint(segment(cx + inner * math.sin(angle), cy - inner * math.cos(angle),
                         cx + outer * math.sin(angle), cy - outer * math.cos(angle), 2.0 * s), rgb(pointer), box)


def knob_strip(s, accent, pointer, frames=KNOB_FRAMES, **colours):
    canvas = Canvas(KNOB_SIZE * s, KNOB_SIZE * s * frames)
    for frame in range(frames):
        knob_frame(canvas, frame * KNOB_SIZE * s, s, frame / (frames - 1), accent, pointer, **colours)
    return canvas


def snap_knob_strip(s, accent, steps):
    """One square frame per value, with a tick for every value around the dial."""
    canvas = knob_strip(s, accent, TEXT_BRIGHT, frames=steps)
    size = KNOB_SIZE * s
    for frame in range(steps):
        cx, cy = size / 2, frame * size + size / 2
        for step in range(steps):
            angle = KNOB_START + KNOB_SWEEP * step / (steps - 1)
            canvas.paint(circle(cx + 19.2 * s * math.sin(angle), cy - 19.2 * s * math.cos(angle), 0.55 * s),
                         rgb(TEXT_DIM if step == frame else RIM), (0, frame * size, size, (frame + 1) * size))
    return canvas


def checkbox(s, checked, enabled):
    canvas = Canvas(16 * s, 16 * s)
    box = rounded_rect(1 * s, 1 * s, 15 * s, 15 * s, 3.5 * s)
    if checked:
        canvas.paint(box, rgb(ACCENTS["Lead"] if enabled else DISABLED))
        canvas.paint(polyline([(4.5 * s, 8.3 * s), (7.0 * s, 10.8 * s), (11.6 * s, 5.4 * s)], 2.0 * s),
                     rgb(INK if enabled else DISABLED_DIM))
    else:
        canvas.paint(box, rgb(RIM if enabled else OUTLINE))
        canvas.paint(inset(box, 1.0 * s), rgb(SURFACE if enabled else DISABLED_DIM))
    return canvas


def options_button(s, fill, pressed):
    canvas = Canvas(72 * s, 22 * s)
    colour = shade(fill, 0.8) if pressed else fill
    shape = rounded_rect(0.5 * s, 0.5 * s, 71.5 * s, 21.5 * s, 4.0 * s)
    canvas.paint(shape, rgb(shade(colour, 0.78)))
    canvas.paint(inset(shape, 1.0 * s), rgb(colour))
    return canvas


def sync_icon(s):
    """Two arrows chasing each other round a circle; only its alpha counts, the button tints it."""
    canvas = Canvas(18 * s, 18 * s)
    cx = cy = 9 * s
    radius, width = 5.6 * s, 1.7 * s
    white = rgb(0xFFFFFF)
    for start in (math.radians(20), math.radians(200)):
        end = start + math.radians(120)
        canvas.paint(arc(cx, cy, radius, start, end, width), white)
        # The arrow head at the end of each arc, pointing along it.
        tip_angle = end + math.radians(28)
        tip = (cx + radius * math.sin(tip_angle), cy - radius * math.cos(tip_angle))
        base_in = (cx + (radius - 2.6 * s) * math.sin(end), cy - (radius - 2.6 * s) * math.cos(end))
        base_out = (cx + (radius + 2.6 * s) * math.sin(end), cy - (radius + 2.6 * s) * math.cos(end))
        points = [base_out, tip, base_in]
        # Clockwise on screen for the half-plane test.
        area = sum(points[i][0] * points[(i + 1) % 3][1] - points[(i + 1) % 3][0] * points[i][1] for i in range(3))
        canvas.paint(triangle(points if area > 0 else points[::-1]), white)
    return canvas


def dropdown_icon(s):
    canvas = Canvas(9 * s, 6 * s)
    canvas.paint(polyline([(1.2 * s, 1.5 * s), (4.5 * s, 4.6 * s), (7.8 * s, 1.5 * s)], 1.6 * s), rgb(TEXT_DIM))
    return canvas


def slider_track(s, horizontal):
    width, height = (160, 17) if horizontal else (21, 140)
    canvas = Canvas(width * s, height * s)
    if horizontal:
        groove = rounded_rect(2 * s, 6.5 * s, (width - 2) * s, 10.5 * s, 2 * s)
    else:
        groove = rounded_rect(8.5 * s, 2 * s, 12.5 * s, (height - 2) * s, 2 * s)
    canvas.paint(groove, rgb(OUTLINE))
    return canvas


def slider_handle(s, horizontal, enabled):
    width, height = (41, 15) if horizontal else (21, 31)
    canvas = Canvas(width * s, height * s)
    shape = rounded_rect(0.5 * s, 0.5 * s, (width - 0.5) * s, (height - 0.5) * s, 4 * s)
    canvas.paint(shape, rgb(RIM if enabled else OUTLINE))
    canvas.paint(inset(shape, 1.0 * s), rgb(0x353A43 if enabled else DISABLED_DIM))
    mark = TEXT_BRIGHT if enabled else DISABLED
    if horizontal:
        canvas.paint(rounded_rect((width / 2 - 1) * s, 3.5 * s, (width / 2 + 1) * s, (height - 3.5) * s, 1 * s), rgb(mark))
    else:
        canvas.paint(rounded_rect(3.5 * s, (height / 2 - 1) * s, (width - 3.5) * s, (height / 2 + 1) * s, 1 * s), rgb(mark))
    return canvas


def centre_slider_background(s):
    """The plain centred slider's ground: a groove over the whole width with a mark at columns 45 to 48."""
    width, height = 108, 15
    canvas = Canvas(width * s, height * s)
    canvas.paint(rounded_rect(0.5 * s, 4.5 * s, (width - 0.5) * s, 10.5 * s, 3 * s), rgb(SURFACE))
    canvas.paint(rounded_rect(1.5 * s, 5.5 * s, (width - 1.5) * s, 9.5 * s, 2 * s), rgb(OUTLINE))
    canvas.paint(rounded_rect(45 * s, 2.5 * s, 49 * s, 12.5 * s, 1 * s), rgb(TEXT_DIM))
    return canvas


def centre_slider_overlay(s):
    """The bar that grows from the centre mark towards the position; only its alpha-covered groove shows."""
    width, height = 108, 15
    canvas = Canvas(width * s, height * s)
    canvas.paint(rounded_rect(1.5 * s, 5.5 * s, (width - 1.5) * s, 9.5 * s, 2 * s), rgb(ACCENTS["Lead"]))
    return canvas


def scroll_track_left(s):
    """The left end of a horizontal track, 12 high, which sizes a centred slider without its ground."""
    canvas = Canvas(8 * s, 12 * s)
    canvas.paint(rounded_rect(0.5 * s, 3.5 * s, 12 * s, 8.5 * s, 2.5 * s), rgb(OUTLINE))
    return canvas


def toggle_ring(s, colour):
    canvas = Canvas(52 * s, 52 * s)
    canvas.paint(ring(circle(26 * s, 26 * s, 23.5 * s), 1.5 * s), rgb(colour))
    return canvas


def toggle_shadow(s):
    canvas = Canvas(52 * s, 52 * s)
    for step in range(8):
        # Soft, faint and even: stacked discs of falling opacity.
        canvas.paint(circle(26 * s, 27 * s, (25.5 - step * 1.2) * s), rgb(0x000000, 0.06))
    return canvas


WIDE_TOGGLE_W = 86


def toggle_button(s, on, hover, accent=ACCENTS["Lead"], width=56, height=20):
    """A flat pill: the surface colour when off, the accent when on; hovering lifts either a little."""
    canvas = Canvas(width * s, height * s)
    fill = accent if on else SURFACE
    if hover:
        fill = shade(fill, 1.18)
    shape = rounded_rect(0.5 * s, 0.5 * s, (width - 0.5) * s, (height - 0.5) * s, (height / 2.0 - 1.0) * s)
    canvas.paint(shape, rgb(shade(accent, 0.7) if on else RIM))
    canvas.paint(inset(shape, 1.0 * s), rgb(fill))
    return canvas


# Stroke letters on a 4 x 6 grid, for the product's word mark.
LETTERS = {
    "T": [((0, 0), (4, 0)), ((2, 0), (2, 6))],
    "E": [((4, 0), (0, 0)), ((0, 0), (0, 6)), ((0, 6), (4, 6)), ((0, 3), (3, 3))],
    "S": [((4, 0), (0, 0)), ((0, 0), (0, 3)), ((0, 3), (4, 3)), ((4, 3), (4, 6)), ((4, 6), (0, 6))],
    "A": [((0, 6), (2, 0)), ((2, 0), (4, 6)), ((1, 4), (3, 4))],
    "L": [((0, 0), (0, 6)), ((0, 6), (4, 6))],
    "Y": [((0, 0), (2, 3)), ((4, 0), (2, 3)), ((2, 3), (2, 6))],
}


def logo(s):
    """A voice wave over a bar, then the name in thin strokes."""
    width, height = 150, 30
    canvas = Canvas(width * s, height * s)
    wave = [(2 + i * 0.5, 15 + 9 * math.sin(i * 0.5) * math.exp(-((i - 28) / 18.0) ** 2)) for i in range(57)]
    canvas.paint(polyline([(x * s, y * s) for x, y in wave], 2.2 * s), rgb(ACCENTS["Lead"]))
    canvas.paint(polyline([(x * s, (30 - y) * s) for x, y in wave], 1.4 * s), rgb(ACCENTS["Vocoder"], 0.8))
    left, top, unit = 38.0, 7.0, 2.6
    for letter in "TESSALY":
        for (ax, ay), (bx, by) in LETTERS[letter]:
            canvas.paint(segment((left + ax * unit) * s, (top + ay * unit) * s, (left + bx * unit) * s,
                                 (top + by * unit) * s, 1.8 * s), rgb(TEXT_BRIGHT))
        left += 5.7 * unit
    return canvas


def pictures():
    """(resource path under UI/png without extension, maker of the canvas at a scale)."""
    made = [
        ("Button/ICO Sync", sync_icon),
        ("ComboBox/ICO DropDown", dropdown_icon),
        ("Checkbox/Checked", lambda s: checkbox(s, True, True)),
        ("Checkbox/Unchecked", lambda s: checkbox(s, False, True)),
        ("Checkbox/CheckedDisabled", lambda s: checkbox(s, True, False)),
        ("Checkbox/UncheckedDisabled", lambda s: checkbox(s, False, False)),
    ]
    for name, fill in (("Ok", ACCENTS["Lead"]), ("Cancel", TEXT_DIM), ("Reset", TEXT_DIM), ("Help", TEXT_DIM)):
        made.append(("Options/Options BTN %s Off" % name, lambda s, f=fill: options_button(s, f, False)))
        made.append(("Options/Options BTN %s On" % name, lambda s, f=fill: options_button(s, f, True)))
    for mode, accent in ACCENTS.items():
        made.append(("Knob/Knob %s" % mode, lambda s, a=accent: knob_strip(s, a, TEXT_BRIGHT)))
    made.append(("Knob/Knob Disabled", lambda s: knob_strip(s, DISABLED, DISABLED, body=DISABLED_DIM, rim=OUTLINE)))
    made.append(("Knob/Snap Knob 18 Steps", lambda s: snap_knob_strip(s, ACCENTS["Lead"], 18)))
    for orientation, horizontal in (("Horizontal", True), ("Vertical", False)):
        made.append(("Slider/Track %s" % orientation, lambda s, h=horizontal: slider_track(s, h)))
        made.append(("Slider/Handle %s" % orientation, lambda s, h=horizontal: slider_handle(s, h, True)))
        made.append(("Slider/Handle %s Disabled" % orientation, lambda s, h=horizontal: slider_handle(s, h, False)))
    made.append(("Slider_Center_Background", centre_slider_background))
    made.append(("Slider_Center_Overlay", centre_slider_overlay))
    made.append(("ScrollBar_TrackLeft", scroll_track_left))
    made.append(("ToggleKnob/Shadow", toggle_shadow))
    for on in (False, True):
        for hover in (False, True):
            made.append(("Button/Toggle %s%s" % ("On" if on else "Off", " Over" if hover else ""),
                         lambda s, o=on, h=hover: toggle_button(s, o, h)))
            made.append(("Button/Panic %s%s" % ("On" if on else "Off", " Over" if hover else ""),
                         lambda s, o=on, h=hover: toggle_button(s, o, h, accent=0xD9534F)))
            # Half a row of three: for the view buttons, whose labels are longer.
            made.append(("Button/Toggle Wide %s%s" % ("On" if on else "Off", " Over" if hover else ""),
                         lambda s, o=on, h=hover: toggle_button(s, o, h, width=WIDE_TOGGLE_W)))
    made.append(("Main/Logo", logo))
    made.append(("ToggleKnob/Sync Ring", lambda s: toggle_ring(s, ACCENTS["Lead"])))
    made.append(("ToggleKnob/Non-sync Ring", lambda s: toggle_ring(s, RIM)))
    return made


def contact_sheet(drawn):
    """Every picture at scale 2 on the panel colour, knob strips shown at five settings."""
    margin = 24
    rows = []
    for name, canvas in drawn:
        if name.startswith("Knob/"):
            frames = canvas.height // canvas.width
            picks = sorted({0, frames // 4, frames // 2, 3 * frames // 4, frames - 1})
            strip = Canvas(canvas.width * len(picks) + 8 * (len(picks) - 1), canvas.width)
            for i, frame in enumerate(picks):
                part = Canvas(canvas.width, canvas.width)
                part.pixels = canvas.pixels[frame * canvas.width * canvas.width:(frame + 1) * canvas.width * canvas.width]
                strip.draw(part, i * (canvas.width + 8), 0)
            canvas = strip
        rows.append(canvas)
    width = 1100
    x, y, line = margin, margin, 0
    placed = []
    for canvas in rows:
        if x + canvas.width + margin > width:
            x, y, line = margin, y + line + margin, 0
        placed.append((canvas, x, y))
        x += canvas.width + margin
        line = max(line, canvas.height)
    sheet = Canvas(width, y + line + margin)
    for p in sheet.pixels:
        p[:] = list(rgb(BACKGROUND))
    for canvas, x, y in placed:
        sheet.draw(canvas, x, y)
    return sheet


def write_pictures(made):
    """Draws each (name, make) at every scale and writes it under OUT as "name.png" or "name@2x.png"; returns
    the pictures drawn at scale 2."""
    drawn = []
    for name, make in made:
        for scale in SCALES:
            canvas = make(scale)
            path = os.path.join(OUT, name + ("" if scale == 1 else "@%dx" % scale) + ".png")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            canvas.write(path)
            if scale == 2:
                drawn.append((name, canvas))
    return drawn


def main(arguments):
    sheet_path = None
    if arguments[:1] == ["--sheet"] and len(arguments) == 2:
        sheet_path = arguments[1]
    elif arguments:
        sys.exit("usage: make_skin.py [--sheet FILE.png]")
    drawn = write_pictures(pictures())
    if sheet_path:
        contact_sheet(drawn).write(sheet_path)


if __name__ == "__main__":
    main(sys.argv[1:])
