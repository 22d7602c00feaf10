#!/usr/bin/env python3
"""Writes the editor's main layout, resources/UI/Layout/Layout_MainWindow.layout (821 x 641).

From the top: a bar with the logo, the preset, options and help; pitch correction, the harmony voices and the
voice/MIDI/side-chain controls beside the spectrum or XY pad; the four voice modes side by side in their
accent colours; the five effects in signal order with the mix and output meter at the right. Everything sits on
an 8-pixel grid. Every control is bound by key path, labelled, shows its value with units and has a tool tip.

Run from the repository's top folder. Only the standard library is used.
"""
import math
import os
from xml.sax.saxutils import quoteattr

OUT = os.path.join("resources", "UI", "Layout", "Layout_MainWindow.layout")
WIDTH, HEIGHT = 821, 641
MARGIN = 8

# The product palette (src/ui/product/LoomcraftPalette.h), as layouts write colours.
BACKGROUND = "1B1E23"
BAR = "14171B"
PANEL = "22262C"
OUTLINE = "3B414B"
TEXT_DIM = "B4BAC4"
TEXT_BRIGHT = "F3F5F8"
ACCENT = {"Harmonizer": "4FB3E8", "Vocoder": "3CC9A9", "Talkbox": "E9A23B", "CompuSpeak": "A88BF0"}
EFFECT = "8A9099"

KNOB_W, KNOB_H = 44, 58
# Four knobs across a panel of a quarter of the window: the widest that leave their labels apart.
WIDE_KNOB_W = 48


class Node:
    def __init__(self, tag, name, kind=None, rect=None, props=None, children=None, layout=None):
        self.tag, self.name, self.kind, self.rect = tag, name, kind, rect
        self.props = props or []
        self.children = children or []
        self.layout = layout

    def write(self, out, depth):
        pad = "  " * depth
        attributes = ["Name=%s" % quoteattr(self.name)]
        if self.kind:
            attributes.append("Type=%s" % quoteattr(self.kind))
        if self.rect:
            x, y, w, h = self.rect
            attributes += ['X="%d"' % x, 'Y="%d"' % y, 'Width="%d"' % w, 'Height="%d"' % h]
        if self.layout:
            attributes.append("Layout=%s" % quoteattr(self.layout))
        inner = self.props + self.children
        if not inner:
            out.append("%s<%s %s/>" % (pad, self.tag, " ".join(attributes)))
            return
        out.append("%s<%s %s>" % (pad, self.tag, " ".join(attributes)))
        for item in inner:
            if isinstance(item, Node):
                item.write(out, depth + 1)
            else:
                name, kind, value = item
                out.append("%s  <Property Name=%s Type=%s Value=%s/>" % (pad, quoteattr(name), quoteattr(kind),
                                                                     quoteattr(value)))
        out.append("%s</%s>" % (pad, self.tag))


def new(name, kind, rect, props=None, children=None):
    return Node("NewChild", name, kind, rect, props, children)


def child(name, rect=None, props=None, children=None, layout=None):
    return Node("Child", name, None, rect, props, children, layout)


def tip(text):
    return ("ToolTip", "String", text)


def box(name, rect, colour):
    return new(name, "Box", rect, [("Color", "Color", colour)])


def text(name, rect, value, colour=TEXT_DIM, font=None, tooltip=None):
    props = [("Text", "String", value), ("Color", "Color", colour)]
    if font is not None:
        props.append(("Font", "UInt", str(font)))
    if tooltip:
        props.append(tip(tooltip))
    return new(name, "Text", rect, props)


# Parameters whose readout needs a decimal; every other knob shows whole numbers.
TENTHS = ("Formant Shift", "Gain Output.Gain", "Pitch", "Octave", "Drive", "Param 1")


def knob(name, x, y, path, label, tooltip, width=KNOB_W):
    """A product knob: its label under the circle, the value inside. The knob clips its label, so a row of
    knobs with longer labels gets the wider kind."""
    kind = "LCKnob (Tenths)" if any(t in path for t in TENTHS) else "LCKnob (Whole)"
    # The undo prefix names the control in undo steps; the editor also shows it as the knob's label.
    return new(name, kind, (x, y, width, KNOB_H),
               [("Controller Key Path", "KeyPath", path), ("UndoPrefix", "String", label), tip(tooltip)])


def combo(name, rect, path, tooltip, label=""):
    props = [tip(tooltip)]
    if path:
        props.insert(0, ("Controller Key Path", "KeyPath", path))
    if label:
        props.append(("Label Text", "String", label))
    return new(name, "LCCombobox", rect, props)


def switch(name, rect, path, label, tooltip, colour=TEXT_DIM):
    return new(name, "LCCheckbox", rect, [("Controller Key Path", "KeyPath", path), ("Label", "String", label),
                                          ("Color", "Color", colour), tip(tooltip)])


def toggle(name, rect, label, tooltip, path=None, images="Toggle", mode="MODE_TOGGLEONMOUSEPRESS"):
    """An image button: a pill that lights in the accent colour while on."""
    props = [
        ("Image Button Not Pressed Without Mouse Over", "Image", "UI/png/Button/%s Off.png" % images),
        ("Image Button Not Pressed With Mouse Over", "Image", "UI/png/Button/%s Off Over.png" % images),
        ("Image Button Pressed Without Mouse Over", "Image", "UI/png/Button/%s On.png" % images),
        ("Image Button Pressed With Mouse Over", "Image", "UI/png/Button/%s On Over.png" % images),
        ("Button Mode", "Button Mode", mode),
        # The label takes these colours: dim when off, bright under the mouse, dark ink on the lit pill.
        ("Color Overlay For Button Not Pressed Without Mouse Over", "Checked Color", TEXT_DIM),
        ("Color Overlay For Button Not Pressed With Mouse Over", "Checked Color", TEXT_BRIGHT),
        ("Color Overlay For Button Pressed Without Mouse Over", "Checked Color", BAR),
        ("Color Overlay For Button Pressed With Mouse Over", "Checked Color", BAR),
        tip(tooltip),
    ]
    if path:
        props.insert(0, ("Controller Key Path", "KeyPath", path))
    label_props = [("Text", "String", label), ("Justification", "MultiTextJustification", "Center")]
    return new(name, "LCButton", rect, props,
               [child(name + " Label", (0, 3, rect[2], rect[3] - 4), props=label_props)])


def push(name, rect, caption, tooltip):
    return new(name, "LCPushButton", rect, [("Caption Text", "String", caption), tip(tooltip)])


def panel(name, rect, title, accent, children, title_child=None, code_made=False):
    """A panel: the ground, a thin accent rule along its top, its title, then its controls."""
    x, y, w, h = rect
    inside = [box(name + " Ground", (0, 0, w, h), PANEL), box(name + " Rule", (0, 0, w, 2), accent)]
    inside.append(title_child or text(name + " Title", (8, 6, w - 16, 14), title, accent))
    make = child if code_made else (lambda n, r, props=None, children=None: new(n, "Window", r, props, children))
    return make(name, rect, children=inside + children)


BAR_H = 40
ROW_A, ROW_A_H = 46, 232     # the side panels' own layouts are 300 x 232
ROW_B, ROW_B_H = 284, 168
ROW_C, ROW_C_H = 458, 177
GAP = 6
BUTTON_W = 56


def top_bar():
    return [
        box("Top Bar", (0, 0, WIDTH, BAR_H), BAR),
        new("Product Logo", "Bitmap", (12, 5, 150, 30), [("Image", "Image", "UI/png/Main/Logo.png"),
                                                          tip("Tessaly")]),
        push("Presets Button", (296, 9, 72, 22), "Presets", "Open the preset browser: load, save and organise presets"),
        # The readout's field, a button without pictures over it (the whole field opens the browser), and the
        # name on top.
        box("Preset Field", (376, 9, 176, 22), PANEL),
        new("Preset Readout Button", "LCButton", (376, 9, 176, 22), [tip("Open the preset browser")],
            [child("Preset Readout Button Label", (0, 3, 176, 16))]),
        text("Preset Readout", (384, 12, 160, 16), "Presets", TEXT_BRIGHT, None, "currently selected preset"),
        toggle("Options Button", (676, 10, BUTTON_W, 20), "Options", "Settings: bypass, updates, latency and statistics"),
        push("Help Button", (740, 9, 72, 22), "Help", "Open the user guide"),
    ]


def harmony():
    """Harmony voices 1, 4, 5 and 6 with their intervals; voices 2 and 3 are the harmonizer's own. Each
    control names its parameter's voice, as a host's automation list does, so that a voice set there is found
    here; "Vox" keeps a row of four labels apart where "Voice" would run them together."""
    controls = []
    for column, voice in enumerate((1, 4, 5, 6)):
        x = 1 + column * WIDE_KNOB_W
        controls.append(knob("Voice %d Gain Knob" % voice, x, 4, "dsp.Loomcraft.Auto-Harmony Voice %d Gain" % voice,
                             "Vox %d" % voice, "Level of harmony voice %d, in percent; 0 turns it off" % voice,
                             WIDE_KNOB_W))
        controls.append(combo("Voice %d Chromatic Interval" % voice, (x + 1, 62, WIDE_KNOB_W - 2, 18),
                              "dsp.Loomcraft.Auto-Harmony Voice Chromatic %d Interval" % voice,
                              "Interval of harmony voice %d in semitones above or below the lead" % voice))
        controls.append(combo("Voice %d Major Interval" % voice, (x + 1, 62, WIDE_KNOB_W - 2, 18),
                              "dsp.Loomcraft.Auto-Harmony Voice Major/Minor %d Interval" % voice,
                              "Interval of harmony voice %d in steps of the scale" % voice))
    octaver = new("Octaver Controls", "Window", (0, 22, MIDDLE_W, 84), children=controls)
    return panel("Mixer Window", (MIDDLE_X, ROW_A, MIDDLE_W, 110), "HARMONY VOICES", ACCENT["Harmonizer"], [octaver])


MIDDLE_X = MARGIN + 300 + GAP
MIDDLE_W = WIDTH - 2 * MARGIN - 2 * 300 - 2 * GAP
RIGHT_X = MIDDLE_X + MIDDLE_W + GAP


def voice_controls():
    """Where the voices come from and how they play: MIDI or side chain, mono or poly, panic, and whether the
    spectrum or the XY pad shows beside them."""
    x, y = MIDDLE_X, ROW_A + 110 + GAP
    h = ROW_A + ROW_A_H - y
    inside = [
        switch("MIDI Mode Switch", (6, 24, 86, 18), "dsp.Loomcraft.MIDI Mode", "MIDI notes",
               "Play the harmonies and synth voices from MIDI notes instead of the scale"),
        switch("Sidechain Switch", (96, 24, MIDDLE_W - 100, 18), "dsp.Loomcraft.Sidechain Enabled", "Side-chain",
               "Use the side-chain input as the carrier of the synth modes"),
    ]
    step = BUTTON_W + 4
    # The wide toggle pictures are drawn this size (resources/tools/artwork/make_skin.py).
    view_w = (3 * BUTTON_W + 2 * 4 - 4) // 2
    return [panel("Voice Panel", (x, y, MIDDLE_W, h), "INPUT AND VOICING", ACCENT["Harmonizer"], inside),
            toggle("Mono Toggle Button", (x + 6, y + 48, BUTTON_W, 20), "Mono", "One synth voice at a time, gliding",
                   mode="MODE_STICKY"),
            toggle("Poly Toggle Button", (x + 6 + step, y + 48, BUTTON_W, 20), "Poly", "A synth voice for every note",
                   mode="MODE_STICKY"),
            toggle("Panic Button", (x + 6 + 2 * step, y + 48, BUTTON_W, 20), "Panic", "Silence every sounding note now",
                   images="Panic", mode="MODE_DEFAULT"),
            # Two views share the row under the three buttons above, each half its width.
            toggle("Wave Meter Toggle Button", (x + 6, y + 74, view_w, 20), "Spectrum",
                   "Show the output spectrum beside these controls", images="Toggle Wide", mode="MODE_STICKY"),
            toggle("XY Toggle Button", (x + 6 + view_w + 4, y + 74, view_w, 20), "XY Pad",
                   "Show the XY pad: two targets under one finger", images="Toggle Wide", mode="MODE_STICKY")]


def analysis():
    """The spectrum or the XY pad, one over the other; both draw their own ground."""
    rect = (RIGHT_X, ROW_A, 300, ROW_A_H)
    return [
        # A style sheet cannot give a meter its stream: without this key path it stays dead.
        child("Spectrum", rect,
              props=[("Spectrum Result Delegate", "KeyPath", "meter.Spectrum Meter.Spectrum meter stream")]),
        child("XYPad Window", rect, layout="Layout_XYPad"),
    ]


MODES = [
    ("Harmonizer", "HARMONIZER", [("Formant Shift", "Timbre", "Moves the formants of the harmony voices"),
                                  ("Humanize", "Human", "Loosens the timing and pitch of the harmony voices, in percent"),
                                  ("Auto-Harmony Doubler", "Double",
                                   "Doubler: two close voices around the lead, in percent")],
     None),
    ("Vocoder", "VOCODER", [("Param 1", "Shift", "Moves the synth's bands from half to twice the voice's"),
                            ("Param 2", "Bands", "Band emphasis and sibilance"),
                            ("Param 3", "Speed", "How fast the bands follow the voice")],
     ("Vocoder Mode Mode", "Vocoder model")),
    ("Talkbox", "TALKBOX", [("Talkbox Mode Shift", "Shift", "Moves the mouth's resonances"),
                            ("Talkbox Mode Drive", "Drive", "Drives the tube before the mouth"),
                            ("Talkbox Mode Speaker", "Box", "Size of the speaker in the box")],
     ("Talkbox Mode Sibilance Mode", "How the talkbox lets the voice's S and T sounds through")),
    ("CompuSpeak", "COMPUTER VOICE", [("CompuSpeak Bits", "Bits", "Coarser steps of the computer voice"),
                                      ("CompuSpeak Bytes", "Bytes", "Fewer samples of the computer voice, in percent"),
                                      ("CompuSpeak Bats", "Bats", "Chirp of the computer voice")],
     ("CompuSpeak Mode Mode", "Computer voice model")),
]


def modes():
    y, h, w = ROW_B, ROW_B_H, (WIDTH - 2 * MARGIN - 3 * GAP) // 4
    made = []
    for index, (mode, title, knobs, selector) in enumerate(MODES):
        x = MARGIN + index * (w + GAP)
        accent = ACCENT[mode]
        name = "%s Window" % mode
        head = switch(mode + " Enabled Switch", (6, 5, w - 12, 18), "dsp.Loomcraft.%s Mode Enabled" % mode, title,
                      "Switch the %s on or off" % title.lower(), accent)
        inside = [knob(mode + " Gain Knob", 2, 54, "dsp.Loomcraft.%s Mode Gain" % mode, "Gain",
                       "Level of the %s in the mix, in percent" % title.lower(), WIDE_KNOB_W)]
        for column, (param, label, tooltip) in enumerate(knobs, start=1):
            path = param if param.startswith(mode) or param.startswith("Auto-Harmony") \
                else "%s Mode %s" % (mode, param)
            inside.append(knob("%s %s Knob" % (mode, label), 2 + column * WIDE_KNOB_W, 54, "dsp.Loomcraft." + path,
                               label, tooltip, WIDE_KNOB_W))
        if mode != "Harmonizer":
            inside.append(combo(mode + " Synth Patch", (6, 28, w - 12, 20), None,
                                "The synth patch of the %s: its oscillators and filters" % title.lower()))
        else:
            inside.append(text("Harmonizer Caption", (8, 31, w - 16, 14), "Pitch-shifted copies of the lead",
                               TEXT_DIM))
        if selector:
            inside.append(combo(mode + " Model", (6, 120, 120, 20), "dsp.Loomcraft." + selector[0], selector[1]))
        if mode == "Talkbox":
            inside.append(switch("Follow Synth", (6, 144, w - 12, 18), "dsp.Loomcraft.Talkbox Env Follows Synth",
                                 "Envelope follows synth",
                                 "The talkbox's level follows the synth notes (MIDI or side chain only)", accent))
        made.append(panel(name, (x, y, w, h), title, accent, inside, title_child=head))
    return made


EFFECTS = [
    ("Distort", "DISTORTION", [("Drive", "Drive", "How hard the voice is driven into the shaper"),
                               ("Tone", "Tone", "Darker to brighter"),
                               ("Wet Dry", "Mix", "Dry to fully distorted")], ("Waveshaper Waveshape", "Shape")),
    ("Filter", "FILTER", [("Cutoff Frequency", "Cutoff", "Cutoff frequency"),
                          ("Resonance", "Reso", "Resonance at the cutoff"),
                          ("Wet Dry Mix", "Mix", "Dry to fully filtered")], ("Filter Type", "Filter type")),
    ("Convolve", "SPACE", [("Spread", "Spread", "Stereo spread of the space"),
                           ("Wet/Dry", "Mix", "Dry to fully in the space")], ("Impulse", "The space or body")),
    ("Shred", "SHRED", [("Shred Length", "Length", "Length of each repeated slice"),
                        ("Manual Tempo", "Tempo", "Tempo of the slices when not following the host"),
                        ("Wet/Dry", "Mix", "Dry to fully shredded")], ("Repeat Division", "Slice repeat rate")),
    ("Delay", "DELAY", [("Delay Time", "Time", "Time between echoes"),
                        ("Feedback Amount", "Repeat", "How many echoes follow"),
                        ("Delay Spread", "Spread", "Left and right echoes apart"),
                        ("Delay Wet Dry", "Mix", "Dry to echoes only")], None),
]


EFFECT_W = 128


def effects():
    y, h, w = ROW_C, ROW_C_H, EFFECT_W
    made = []
    for index, (element, title, knobs, selector) in enumerate(EFFECTS):
        x = MARGIN + index * (w + GAP)
        name = "%s Window" % element
        head = switch(element + " Enabled Switch", (6, 5, w - 12, 18), "dsp.%s.Enabled" % element, title,
                      "Switch the %s on or off" % title.lower(), TEXT_BRIGHT)
        inside = []
        for slot, (param, label, tooltip) in enumerate(knobs):
            column, row = slot % 2, slot // 2
            inside.append(knob("%s %s Knob" % (element, label), 12 + column * 58, 28 + row * 62,
                               "dsp.%s.%s" % (element, param), label, tooltip))
        if selector:
            inside.append(combo(element + " Selector", (6, 152, w - 12, 20), "dsp.%s.%s" % (element, selector[0]),
                                selector[1]))
        made.append(panel(name, (x, y, w, h), title, EFFECT, inside, title_child=head))
    return made


# The output meter's scale. The meter maps level to height through the logarithm of amplitude plus a small
# floor (its default peak scale); these marks follow that curve for a meter of this height, whose top rows hold
# the clip light.
METER_H, METER_CLIP_ROWS, METER_FLOOR = 133, 12, 0.005
SCALE_MARKS_DB = (0, -6, -12, -24, -48)
SMALL_FONT = 1


def meter_row(db):
    """The row, from the meter's top, where a level of `db` decibels ends."""
    usable = METER_H - 1 - METER_CLIP_ROWS
    gain = usable / math.log((1.0 + METER_FLOOR) / METER_FLOOR)
    pixel = gain * math.log(10.0 ** (db / 20.0) + METER_FLOOR) - gain * math.log(METER_FLOOR)
    return METER_H - 1 - int(math.floor(pixel + 0.5))


def output():
    """The mix and output level at the right end of the chain, the output meter beside them, under one
    heading. Both windows are the code's, so each draws its half of the panel's ground inside itself; the
    output panel keeps its ground under its meter."""
    x, y, h = MARGIN + 5 * (EFFECT_W + GAP), ROW_C, ROW_C_H
    w = WIDTH - MARGIN - x
    left_w = 62
    right_w = w - left_w
    meter_x, meter_y = 6, 28
    scale = []
    for db in SCALE_MARKS_DB:
        row = meter_y + meter_row(db)
        scale.append(text("Output Scale %d" % -db, (meter_x + 46, row - 6, right_w - meter_x - 46, 12),
                          "%d" % db, TEXT_DIM, SMALL_FONT))
    return [
        child("Output Wet/Dry Window", (x, y, left_w, h), children=[
            box("Output Ground", (0, 0, left_w, h), PANEL),
            box("Output Rule", (0, 0, left_w, 2), TEXT_BRIGHT),
            text("Output Title", (8, 6, left_w - 8, 14), "OUTPUT", TEXT_BRIGHT),
            knob("Lead Mix Knob", 9, 28, "dsp.Loomcraft.Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", "Mix",
                 "Dry voice at 0, only the processed sound at 100"),
            knob("Output Gain Knob", 9, 100, "dsp.Gain Output.Gain", "Level", "Output level in decibels"),
        ]),
        # The panel and its meter are the code's; this file places them and gives the meter its stream.
        child("Output Gain Panel", (x + left_w, y, right_w, h), children=[
            box("Output Meter Ground", (0, 0, right_w, h), PANEL),
            box("Output Meter Rule", (0, 0, right_w, 2), TEXT_BRIGHT),
            text("Output Meter Caption", (meter_x, 6, right_w - meter_x - 4, 14), "Peak dB", TEXT_DIM,
                 tooltip="Output peak level in decibels"),
            child("Output IOLevelMeter", (meter_x, meter_y, 44, METER_H),
                  props=[("LevelMeter Stream Level Result Delegate", "KeyPath",
                          "meter.Level Meter Output.LevelMeter Stream Level 0"),
                         tip("Output level; click to clear the peaks, double-click to clear the clip light")],
                  # One bar the meter's width; the empty right bar drops the column that never moves.
                  children=[new("Stereo Left 0", "Window", (6, 8, 32, 125)),
                            new("Stereo Right 0", "Window", (0, 0, 0, 0))]),
            child("Clipping Rect", (meter_x, 22, 44, 4)),
        ] + scale),
    ]


def designers():
    """Developer panels, hidden until a console word shows them over the editor."""
    return [
        child("Polyvoice Designer", (0, 0, 1, 1)),
        child("Vocoder Designer", (2, 150, 816, 336), layout="Layout_SynthDesigner_Vocoder"),
        child("Talkbox Designer", (2, 150, 816, 336), layout="Layout_SynthDesigner_Talkbox"),
        child("CompuSpeak Designer", (2, 150, 816, 336), layout="Layout_SynthDesigner_CompuSpeak"),
        child("Delay Designer", (196, 200, 428, 236), layout="Layout_DelayDesigner"),
    ]


def main():
    top = [box("MainWindowBackground", (0, 0, WIDTH, HEIGHT), BACKGROUND)]
    top += top_bar()
    top.append(child("Pitch and Harmony Window", (MARGIN, ROW_A, 300, ROW_A_H),
                     layout="Layout_PitchAndHarmonyWindow"))
    top.append(harmony())
    top += voice_controls()
    top += analysis()
    top += modes()
    top += effects()
    top += output()
    top += designers()
    out = ["<HvCanvasLayout-1>"]
    for node in top:
        node.write(out, 1)
    out.append("</HvCanvasLayout-1>")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
