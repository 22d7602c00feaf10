#!/usr/bin/env python3
"""Writes the layouts of the editor's side panels under resources/UI/Layout/:

    Layout_PitchAndHarmonyWindow   scale, key, custom scale and correction of the lead voice   (300 x 232)
    Layout_XYPad                   the pad and the two parameters it drives                     (300 x 232)
    Layout_SynthDesigner_<mode>    oscillators, LFO, voices, glide, noise and decimation of the
                                   vocoder, talkbox and computer-voice synthesizers             (816 x 336)
    Layout_WaveWindow              the separate wave window's waterfall                        (480 x 320)

The sizes are those the enclosing layout gives each panel. Everything sits on a 4-pixel grid; each
control carries its caption and a tool tip, and knobs show their value with its units. Run from the
repository's top folder; only the standard library is used.
"""
import os
from xml.sax.saxutils import quoteattr

OUT = os.path.join("resources", "UI", "Layout")

SURFACE = "#262A31"
BACKGROUND = "#1B1E23"
OUTLINE = "#3B414B"
TEXT_DIM = "#B4BAC4"
TEXT_BRIGHT = "#F3F5F8"
ACCENTS = {"Lead": "#4FB3E8", "Vocoder": "#3CC9A9", "Talkbox": "#E9A23B", "CompuSpeak": "#A88BF0"}
# The canvas's default fonts by index: the titles use the large one.
TITLE_FONT = 10

KNOB_W, KNOB_H, KNOB_STEP = 44, 56, 48
# The main window's knobs are a little taller: the label sits under the circle rather than in its place.
MAIN_KNOB_W, MAIN_KNOB_H = 48, 58
LABEL_H = 12

CHIP = "UI/png/Panel/Chip"
KEY_WHITE = "UI/png/Panel/Key White"
KEY_BLACK = "UI/png/Panel/Key Black"


def images(base):
    """The four state pictures of an image button, from the files "<base> Off.png" and so on."""
    return [("Image Button Pressed Without Mouse Over", "Image", base + " On.png"),
            ("Image Button Pressed With Mouse Over", "Image", base + " On Hover.png"),
            ("Image Button Not Pressed Without Mouse Over", "Image", base + " Off.png"),
            ("Image Button Not Pressed With Mouse Over", "Image", base + " Off Hover.png")]


def child(name, rect=None, props=()):
    """The lines of a "Child" element, for nesting."""
    attrs = "Name=%s" % quoteattr(name)
    if rect is not None:
        attrs += ' X="%d" Y="%d" Width="%d" Height="%d"' % rect
    lines = ["<Child %s>" % attrs]
    for pname, pkind, pvalue in props:
        lines.append("  <Property Name=%s Type=%s Value=%s/>" % (quoteattr(pname), quoteattr(pkind), quoteattr(str(pvalue))))
    lines.append("</Child>")
    return lines


def button_label(name, w, h, text, colour=TEXT_BRIGHT):
    props = [("Color", "Color", colour), ("Justification", "MultiTextJustification", "Center")]
    if text is not None:
        props.insert(0, ("Text", "String", text))
    return child(name + " Label", (0, (h - 14) // 2, w, 14), props)


class Layout:
    def __init__(self):
        self.lines = []

    def prop(self, name, kind, value):
        self.lines.append("  <Property Name=%s Type=%s Value=%s/>" % (quoteattr(name), quoteattr(kind), quoteattr(str(value))))

    def element(self, tag, name, kind, rect, props=(), children=(), layout=None, hidden=False):
        attrs = ["Name=%s" % quoteattr(name)]
        if kind:
            attrs.append("Type=%s" % quoteattr(kind))
        if rect is not None:
            x, y, w, h = rect
            attrs += ['X="%d"' % x, 'Y="%d"' % y, 'Width="%d"' % w, 'Height="%d"' % h]
        if layout:
            attrs.append("Layout=%s" % quoteattr(layout))
        if hidden:
            attrs.append('Hidden="true"')
        inner = []
        for pname, pkind, pvalue in props:
            inner.append("    <Property Name=%s Type=%s Value=%s/>" % (quoteattr(pname), quoteattr(pkind), quoteattr(str(pvalue))))
        for child in children:
            inner.extend("  " + line for line in child)
        if inner:
            self.lines.append("  <%s %s>" % (tag, " ".join(attrs)))
            self.lines.extend(inner)
            self.lines.append("  </%s>" % tag)
        else:
            self.lines.append("  <%s %s/>" % (tag, " ".join(attrs)))

    def new(self, name, kind, rect, props=(), children=()):
        self.element("NewChild", name, kind, rect, props, children)

    def existing(self, name, rect=None, props=(), children=()):
        self.element("Child", name, None, rect, props, children)

    # ---- building blocks -----------------------------------------------------------------------
    def box(self, name, rect, colour):
        self.new(name, "Box", rect, [("Color", "Color", colour)])

    def text(self, name, rect, text, colour=TEXT_DIM, font=None):
        props = [("Text", "String", text), ("Color", "Color", colour)]
        if font is not None:
            props.append(("Font", "UInt", font))
        self.new(name, "Text", rect, props)

    def knob(self, name, x, y, label, path, tip, units="", decimals=0, accent="Lead"):
        """A film-strip knob in the section's accent: its label under it, its value and units in the
        label's place while the pointer rests on it or drags it."""
        strip = {"Lead": "Lead", "Vocoder": "Vocoder", "Talkbox": "Talkbox", "CompuSpeak": "Computer Voice"}[accent]
        self.new(name, "PixmapKnob", (x, y, KNOB_W, KNOB_H),
                 [("Controller Key Path", "KeyPath", path), ("ToolTip", "String", tip),
                  ("KnobImage", "Image", "UI/png/Knob/Knob %s.png" % strip),
                  ("KnobImage Disabled", "Image", "UI/png/Knob/Knob Disabled.png"),
                  ("Frame Height", "Int", 40), ("Label Text", "String", label),
                  ("Readout Units", "String", units), ("Num Decimals", "UInt", decimals),
                  ("Readout/Label Color", "Color", TEXT_DIM)])

    def value_knob(self, name, x, y, label, path, tip):
        """The main window's knob: its value always in the circle, its label and units under it, as on every
        knob the musician sees beside this panel."""
        self.new(name, "LCKnob (Whole)", (x, y, MAIN_KNOB_W, MAIN_KNOB_H),
                 [("Controller Key Path", "KeyPath", path), ("UndoPrefix", "String", label), ("ToolTip", "String", tip)])

    def combo(self, name, rect, path, tip):
        props = [("ToolTip", "String", tip)]
        if path:
            props.insert(0, ("Controller Key Path", "KeyPath", path))
        self.new(name, "LCCombobox", rect, props)

    def toggle(self, name, rect, label, path, tip):
        """An on/off switch: a chip that lights up while on."""
        props = [("Button Mode", "Button Mode", "MODE_TOGGLEONMOUSEPRESS"), ("ToolTip", "String", tip)] + images(CHIP)
        if path:
            props.insert(0, ("Controller Key Path", "KeyPath", path))
        self.new(name, "LCButton", rect, props, [button_label(name, rect[2], rect[3], label)])

    def chip(self, name, rect, tip, label=None):
        """A choice button the panel's code makes: its look, and its label when the code gives none."""
        self.existing(name, rect, [("ToolTip", "String", tip)] + images(CHIP),
                      [button_label(name, rect[2], rect[3], label)])

    def push(self, name, rect, caption, tip):
        self.new(name, "LCPushButton", rect, [("Caption Text", "String", caption), ("ToolTip", "String", tip)])

    def write(self, key):
        path = os.path.join(OUT, key + ".layout")
        text = "<HvCanvasLayout-1>\n" + "\n".join(self.lines) + "\n</HvCanvasLayout-1>\n"
        with open(path + ".tmp", "w") as out:
            out.write(text)
        os.replace(path + ".tmp", path)


# ---- pitch and harmony --------------------------------------------------------------------------------------
def pitch_window():
    v = "dsp.Loomcraft."
    lay = Layout()
    lay.existing("Background", (0, 0, 300, 232), [("Color", "Color", SURFACE)])
    lay.box("Pitch Accent", (0, 0, 300, 2), ACCENTS["Lead"])
    lay.text("Pitch Title", (12, 10, 180, 16), "PITCH CORRECTION", TEXT_BRIGHT, TITLE_FONT)
    lay.toggle("Pitch Correction Switch", (240, 8, 48, 20), "On", v + "Lead Voice Correction Enabled",
               "Corrects the lead voice's pitch towards the scale")
    # Key or custom scale.
    lay.text("Pitch Scale Source Caption", (12, 42, 80, 14), "Notes from")
    lay.chip("Custom Scale Selector False Button", (96, 38, 48, 20), "Takes the notes from the key and scale below")
    lay.chip("Custom Scale Selector True Button", (148, 38, 48, 20), "Takes the notes you pick on the keyboard")
    lay.text("Pitch Scale Caption", (12, 74, 80, 14), "Scale")
    lay.combo("Pitch Root", (96, 70, 56, 20), v + "Root Note", "The key's root note")
    lay.combo("Pitch Scale", (156, 70, 132, 20), v + "Scale Type", "Chromatic, major or minor")
    # The custom scale's keyboard takes the place of key and scale while it is in use: black keys on top,
    # white keys under them.
    white = [0, 2, 4, 5, 7, 9, 11]
    black = {1: 0, 3: 1, 6: 3, 8: 4, 10: 5}
    names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
    keys = []
    for i, note in enumerate(white):
        keys.append(child("Note Button %d" % note, (i * 26, 22, 24, 22),
                          [("ToolTip", "String", "Puts %s in the scale or takes it out" % names[note])] + images(KEY_WHITE)))
    for note, after in black.items():
        keys.append(child("Note Button %d" % note, (after * 26 + 16, 0, 18, 18),
                          [("ToolTip", "String", "Puts %s in the scale or takes it out" % names[note])] + images(KEY_BLACK)))
    lay.existing("Pitch Custom Scale Keyboard", (96, 66, 182, 44), [], keys)
    # Correction and range.
    lay.box("Pitch Divider", (12, 130, 276, 1), OUTLINE)
    lay.value_knob("Pitch Lead Voice Correction Amount", 12, 142, "Amount", v + "Lead Voice Correction Amount",
                   "How far the lead voice is pulled onto the scale, in percent")
    lay.value_knob("Pitch Lead Voice Correction Time", 64, 142, "Speed", v + "Lead Voice Correction Speed",
                   "How quickly a note is pulled onto the scale, in percent")
    lay.text("Pitch Range Caption", (132, 146, 150, 14), "Vocal range")
    for i in range(3):
        lay.chip("Vocal Range Selector %d Button" % i, (132 + i * 52, 166, 48, 20),
                 "The range of the voice the pitch tracker listens for")
    lay.write("Layout_PitchAndHarmonyWindow")


# ---- XY pad -------------------------------------------------------------------------------------------------
def xy_pad():
    v = "dsp.Loomcraft."
    lay = Layout()
    lay.existing("Background", (0, 0, 300, 232), [("Color", "Color", SURFACE)])
    lay.box("XY Accent", (0, 0, 300, 2), ACCENTS["Lead"])
    lay.text("XY Title", (12, 10, 160, 16), "XY PAD", TEXT_BRIGHT, TITLE_FONT)
    # Up raises the Y target, as a fader or a mod wheel does; the pad's own default counts down the screen.
    lay.existing("XYPad", (12, 34, 276, 150), [("Color", "Color", BACKGROUND), ("Node Color", "Color", ACCENTS["Lead"]),
                                              ("Invert Y Control", "Bool", "true"),
                                              ("ToolTip", "String", "Drag to move both parameters at once")])
    # The boxes take the whole row but for their captions: the longest target name must fit.
    lay.text("XParameterCaption", (12, 196, 12, 14), "X")
    lay.combo("XParameterCB", (26, 192, 120, 20), v + "XY Pad Target X", "What moving across the pad changes")
    lay.text("YParameterCaption", (154, 196, 12, 14), "Y")
    lay.combo("YParameterCB", (168, 192, 120, 20), v + "XY Pad Target Y", "What moving up and down the pad changes")
    lay.write("Layout_XYPad")


# ---- synthesizer designers ----------------------------------------------------------------------------------
def designer(mode):
    p = "dsp.Loomcraft.%s Mode " % mode
    accent = ACCENTS[mode]
    title = {"Vocoder": "VOCODER SYNTH", "Talkbox": "TALKBOX SYNTH", "CompuSpeak": "COMPUTER VOICE SYNTH"}[mode]
    lay = Layout()
    lay.existing("Background", (0, 0, 816, 336), [("Color", "Color", SURFACE)])
    lay.box("Designer Accent", (0, 0, 816, 2), accent)
    lay.text("Designer Title", (12, 10, 240, 16), title, TEXT_BRIGHT, TITLE_FONT)
    lay.text("Patch Name Caption", (372, 12, 40, 14), "Patch")
    lay.new("Patch Name", "SimpleEdit", (416, 8, 200, 20), [("ToolTip", "String", "The name the patch is saved under")])
    lay.push("Save Patch", (624, 8, 84, 20), "Save Patch", "Saves this sound as a patch of its own")
    lay.push("Rescan Wavetables", (716, 8, 88, 20), "Rescan", "Looks for new wavetables in the Wavetables folder")

    # Three oscillators side by side, six knobs each.
    column, step = 268, 44
    for n in range(1, 4):
        x = 12 + (n - 1) * column
        o = "dsp.Loomcraft.%s Mode Oscillator %d " % (mode, n)
        lay.text("Oscillator %d Caption" % n, (x, 42, 120, 14), "OSCILLATOR %d" % n, accent)
        lay.combo("Oscillator %d Wavetable" % n, (x, 60, 260, 20), None, "The wavetable oscillator %d plays" % n)
        knobs = [("Waveshape", "Shape", "Position in the wavetable", "", 2),
                 ("Waveshape LFO Amount", "Motion", "How much the LFO moves the position in the wavetable", "", 2),
                 ("Pitch LFO Amount", "Bend", "How much the LFO bends the oscillator's pitch", "", 2),
                 ("Waveshape Voice Envelope Follow", "Follow", "How much the voice's level moves the position", "", 2),
                 ("Octave", "Octave", "Octave of the oscillator", "oct", 0),
                 ("Gain", "Gain", "Level of the oscillator", "dB", 1)]
        for i, (param, label, tip, units, decimals) in enumerate(knobs):
            lay.knob("Oscillator %d %s Knob" % (n, label), x + i * step, 88, label, o + param, tip, units, decimals,
                     mode)
    lay.box("Designer Divider", (12, 158, 792, 1), OUTLINE)

    # LFO.
    top = 168
    lay.text("LFO Caption", (12, top + 4, 80, 14), "LFO", accent)
    lay.toggle("LFO Enable", (92, top, 48, 20), "On", p + "Synthesizer LFO Enable", "Switches the LFO on")
    lay.combo("LFO Wavetable", (12, top + 28, 128, 20), None, "The wavetable the LFO plays")
    lay.combo("LFO Mode", (12, top + 56, 128, 20), p + "Synthesizer LFO Mode", "How the LFO runs")
    lay.knob("LFO Rate Knob", 12, top + 84, "Rate", p + "Synthesizer LFO Frequency", "Speed of the LFO", "Hz", 2,
             mode)
    lay.knob("LFO Shape Knob", 60, top + 84, "Shape", p + "Synthesizer LFO Shape", "Position in the LFO's wavetable",
             "", 2, mode)

    # Voices, glide and detune.
    x = 164
    lay.text("Voices Caption", (x, top + 4, 120, 14), "VOICES", accent)
    voices = [("Detune (spread between voices)", "Spread", "Spread of the voices' tuning", "%", 0),
              ("Pitch LFO Amount", "Vibrato", "Depth of the vibrato", "ct", 0),
              ("Pitch LFO Rate", "Speed", "Speed of the vibrato", "Hz", 1),
              ("Time LFO Amount", "Drift", "How far the voices drift in time", "%", 0),
              ("Time LFO Rate", "Pace", "Speed of the voices' drift in time", "Hz", 2),
              ("Envelope Attack Time", "Attack", "How quickly a voice starts", "ms", 0),
              ("Envelope Release Time", "Release", "How slowly a voice ends", "ms", 0)]
    for i, (param, label, tip, units, decimals) in enumerate(voices):
        lay.knob("Voices %s Knob" % label, x + i * KNOB_STEP, top + 24, label, p + param, tip, units, decimals, mode)
    lay.text("Glide Caption", (x, top + 94, 80, 14), "GLIDE", accent)
    lay.combo("Glide Mode", (x, top + 112, 92, 20), p + "Synthesizer Portamento Mode", "When notes glide")
    lay.knob("Glide Time Knob", x + 100, top + 92, "Time", p + "Synthesizer Portamento Time", "How long a glide takes",
             "s", 2, mode)
    lay.knob("Oscillator Detune Knob", x + 148, top + 92, "Detune", p + "Synthesizer Oscillator Detune",
             "Detuning between the oscillators", "ct", 0, mode)

    # Noise.
    x = 516
    lay.text("Noise Caption", (x, top + 4, 120, 14), "NOISE", accent)
    lay.combo("Noise Mode", (x, top + 28, 184, 20), p + "Synthesizer Noise Osc Mode", "The kind of noise")
    noise = [("Synthesizer Noise Gain", "Gain", "Level of the noise", "dB", 1),
             ("Synthesizer Noise Osc Crush Frequency (only valid in crush mode)", "Crush", "Rate of the crushed noise",
              "Hz", 0),
             ("Synthesizer Noise LFO Amount", "LFO", "How much the LFO moves the noise", "", 2),
             ("Synthesizer Noise Voice Follow", "Follow", "How much the voice's level moves the noise", "", 2)]
    for i, (param, label, tip, units, decimals) in enumerate(noise):
        lay.knob("Noise %s Knob" % label, x + i * KNOB_STEP, top + 56, label, p + param, tip, units, decimals, mode)

    # Pitch decimation.
    x = 716
    lay.text("Decimate Caption", (x, top + 4, 88, 14), "DECIMATE", accent)
    lay.toggle("Decimate Enable", (x, top + 28, 48, 20), "On", p + "Synthesizer Pitch Decimation",
               "Steps the pitch in coarse jumps")
    lay.knob("Decimate Rate Knob", x, top + 56, "Rate", p + "Synth Pitch Decimation Rate", "How often the pitch steps",
             "Hz", 1, mode)
    lay.knob("Decimate Threshold Knob", x + KNOB_STEP, top + 56, "Noise", p + "Synth Pitch Decimation Noise Threshold",
             "Level under which the steps turn to noise", "%", 0, mode)
    lay.write("Layout_SynthDesigner_%s" % mode)


# ---- the separate wave window -------------------------------------------------------------------------------
def wave_window():
    lay = Layout()
    lay.existing("Wave Window Meter", (0, 0, 480, 320),
                 [("Wave Window Meter Result Delegate", "KeyPath", "meter.Spectrum Meter.Spectrum meter stream")])
    lay.write("Layout_WaveWindow")


def main():
    os.makedirs(OUT, exist_ok=True)
    pitch_window()
    xy_pad()
    for mode in ("Vocoder", "Talkbox", "CompuSpeak"):
        designer(mode)
    wave_window()


if __name__ == "__main__":
    main()
