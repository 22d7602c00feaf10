#!/usr/bin/env python3
"""Writes the factory synthesizer patches: three per voice mode, one file each.

A patch file is a typed dictionary in its stored text form: every entry is {"Type": ..., "Value": ...},
members in byte order, indented by three blanks, ending with a line feed. Each patch sets all forty
synthesizer values of its mode and names its three oscillator wavetables and its LFO wavetable by file
name. Values not listed for a patch keep the mode's defaults. The output is deterministic.

Usage: make_patches.py OUTPUT_FOLDER
"""

import json
import os
import sys

# Patch key -> (type, default) for the forty values, with the defaults of the mode parameters.
DEFAULTS = {
    "Voice Detuning": ("Float", 0.0),
    "Vibrato Rate": ("Float", 1.0),
    "Vibrato Amount": ("Float", 0.0),
    "Voice Follow Delay LFO Rate": ("Float", 0.3),
    "Voice Follow Delay LFO Amount": ("Float", 0.0),
    "Voice Envelope Attack Time": ("Float", 10.0),
    "Voice Envelope Release Time": ("Float", 25.0),
    "Shape LFO Rate": ("Float", 5.0),
    "Shape LFO Shape": ("Float", 0.0),
    "Shape LFO Enabled": ("Bool", True),
    "Shape LFO Mode": ("UInt", 0),
    "Decimate Pitch": ("Bool", False),
    "Decimate Pitch Rate": ("Float", 40.0),
    "Decimate Pitch Threshold": ("Float", 20.0),
    "Portamento Time": ("Float", 0.1),
    "Portamento Mode": ("UInt", 0),
    "Oscillator Detuning": ("Float", 0.0),
    "Noise Osc Crush Frequency": ("Float", 8000.0),
    "Noise Osc Mode": ("UInt", 0),
    "Noise Osc Gain": ("Float", -30.0),
    "Noise Osc Decimate LFO Amount": ("Float", 0.0),
    "Noise Osc Decimate Voice Follow": ("Float", 0.0),
}
for osc in (1, 2, 3):
    DEFAULTS.update({
        f"Osc {osc} Waveshape": ("Float", 0.0),
        f"Osc {osc} Waveshape LFO Amount": ("Float", 0.0),
        f"Osc {osc} Pitch LFO Amount": ("Float", 0.0),
        f"Osc {osc} Waveshape Envelope Follow": ("Float", 0.0),
        f"Osc {osc} Octave": ("Float", 0.0),
        f"Osc {osc} Gain": ("Float", 0.0),
    })
assert len(DEFAULTS) == 40

# Each patch: its folder, title, wavetables (oscillators 1-3, LFO) and the values it changes.
PATCHES = [
    # The first patch of each mode is the one a new instance plays, so it sounds the note it is given: no
    # sub-octave and no detune (the first oscillator takes the whole detune), which the other two may add.
    ("Vocoder", "classic bahns", ("Saw.wavetable", "Pulse.wavetable", "Square.wavetable", "LFO Sine.wavetable"), {
        "Voice Envelope Attack Time": 5.0, "Voice Envelope Release Time": 120.0, "Osc 1 Gain": 0.0,
        "Osc 2 Gain": -9.0, "Osc 2 Octave": 1.0, "Osc 3 Gain": -30.0, "Noise Osc Gain": -18.0,
        "Shape LFO Rate": 0.5}),
    ("Vocoder", "glass choir", ("Triangle.wavetable", "Sine.wavetable", "Saw.wavetable", "LFO Triangle.wavetable"), {
        "Voice Detuning": 20.0, "Vibrato Rate": 5.0, "Vibrato Amount": 12.0, "Osc 2 Octave": 1.0,
        "Osc 2 Gain": -6.0, "Osc 3 Gain": -20.0, "Voice Envelope Attack Time": 60.0,
        "Voice Envelope Release Time": 400.0, "Noise Osc Gain": -24.0}),
    ("Vocoder", "robot tenor", ("Square.wavetable", "Saw.wavetable", "Pulse.wavetable", "LFO Square.wavetable"), {
        "Portamento Mode": 1, "Portamento Time": 0.05, "Osc 2 Gain": -12.0, "Osc 3 Gain": -30.0,
        "Decimate Pitch": True, "Decimate Pitch Rate": 12.0, "Noise Osc Gain": -30.0}),
    ("Talkbox", "bass grater", ("Saw.wavetable", "Square.wavetable", "Pulse.wavetable", "LFO Sine.wavetable"), {
        "Osc 2 Gain": -8.0, "Osc 3 Gain": -30.0, "Noise Osc Gain": -24.0, "Voice Envelope Release Time": 60.0}),
    ("Talkbox", "funk lead", ("Pulse.wavetable", "Saw.wavetable", "Square.wavetable", "LFO Triangle.wavetable"), {
        "Portamento Mode": 2, "Portamento Time": 0.03, "Osc 1 Waveshape": 0.3,
        "Osc 1 Waveshape LFO Amount": 0.2, "Shape LFO Rate": 3.0, "Osc 2 Gain": -10.0, "Osc 3 Gain": -30.0}),
    ("Talkbox", "warm organ", ("Sine.wavetable", "Triangle.wavetable", "Square.wavetable", "LFO Sine.wavetable"), {
        "Osc 2 Octave": 1.0, "Osc 2 Gain": -6.0, "Osc 3 Octave": 2.0, "Osc 3 Gain": -14.0,
        "Vibrato Rate": 6.0, "Voice Envelope Attack Time": 20.0, "Voice Envelope Release Time": 200.0}),
    ("CompuSpeak", "basic syntax", ("Saw.wavetable", "Square.wavetable", "Triangle.wavetable", "LFO Saw.wavetable"), {
        "Osc 2 Gain": -12.0, "Osc 3 Gain": -30.0, "Noise Osc Gain": -20.0, "Noise Osc Mode": 1,
        "Noise Osc Crush Frequency": 4000.0}),
    ("CompuSpeak", "pocket calculator", ("Square.wavetable", "Pulse.wavetable", "Saw.wavetable", "LFO Square.wavetable"), {
        "Decimate Pitch": True, "Decimate Pitch Rate": 8.0, "Osc 2 Gain": -6.0, "Osc 2 Octave": 1.0,
        "Osc 3 Gain": -30.0, "Noise Osc Gain": -30.0}),
    ("CompuSpeak", "mainframe drone", ("Saw.wavetable", "Saw.wavetable", "Sine.wavetable", "LFO Ramp Down.wavetable"), {
        "Osc 1 Octave": -1.0, "Oscillator Detuning": 25.0, "Osc 2 Gain": -3.0, "Osc 3 Octave": -2.0,
        "Osc 3 Gain": -9.0, "Voice Envelope Release Time": 300.0, "Noise Osc Gain": -26.0}),
]


def typed(kind, value):
    if kind == "Float":
        value = float(value)
    elif kind == "UInt":
        value = int(value)
    elif kind == "Bool":
        value = bool(value)
    return {"Type": kind, "Value": value}


def patch_document(title, tables, changes):
    unknown = set(changes) - set(DEFAULTS)
    if unknown:
        raise SystemExit(f"unknown patch keys in '{title}': {sorted(unknown)}")
    parameters = {key: typed(kind, changes.get(key, default)) for key, (kind, default) in DEFAULTS.items()}
    for n, table in enumerate(tables[:3], start=1):
        parameters[f"Oscillator Wavetable {n}"] = typed("String", table)
    parameters["LFO Wavetable"] = typed("String", tables[3])
    return {
        "parameters": {"Type": "Dictionary", "Value": parameters},
        "title": typed("String", title),
        "version": typed("String", "0.0.0"),
    }


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    root = sys.argv[1]
    for mode, title, tables, changes in PATCHES:
        folder = os.path.join(root, mode)
        os.makedirs(folder, exist_ok=True)
        text = json.dumps(patch_document(title, tables, changes), indent=3, sort_keys=True, ensure_ascii=False)
        path = os.path.join(folder, title + ".lcpatch")
        with open(path + ".tmp", "w", encoding="utf-8", newline="\n") as out:
            out.write(text + "\n")
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
