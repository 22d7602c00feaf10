#!/usr/bin/env python3
"""Writes the factory wavetables: band-limited oscillator families and LFO shapes.

Each oscillator file holds one table per harmonics count (512, 256, ... 1), so a voice can pick
the richest table that stays below Nyquist at its pitch. Tables are summed from their Fourier
series, so they contain exactly the harmonics they are keyed by. All tables of a family share one
normalisation, keeping the ladder at one loudness. The output is deterministic.

Usage: make_wavetables.py OUTPUT_FOLDER
"""

import base64
import json
import math
import os
import struct
import sys

MAGIC = 0xFFF7AB1E
VERSION = 2
STRIDE = 2048
LADDER = [512, 256, 128, 64, 32, 16, 8, 4, 2, 1]
PULSE_DUTY = 0.25

# One period of a sine at table resolution; sin(2 pi k n / N) is SINE[(k n) mod N].
SINE = [math.sin(2.0 * math.pi * n / STRIDE) for n in range(STRIDE)]
COSINE = [math.cos(2.0 * math.pi * n / STRIDE) for n in range(STRIDE)]


def saw(k):
    """Rising ramp from -1 to 1: sine partials (2 / pi) (-1)^(k+1) / k."""
    return (2.0 / math.pi) * (1.0 if k % 2 else -1.0) / k, 0.0


def square(k):
    return (4.0 / (math.pi * k) if k % 2 else 0.0), 0.0


def triangle(k):
    if k % 2 == 0:
        return 0.0, 0.0
    sign = 1.0 if (k // 2) % 2 == 0 else -1.0
    return sign * 8.0 / (math.pi * math.pi * k * k), 0.0


def pulse(k):
    """A pulse high for PULSE_DUTY of the cycle, centred on 0, without its DC offset."""
    return 0.0, 4.0 / (math.pi * k) * math.sin(math.pi * k * PULSE_DUTY)


def additive(partials, harmonics):
    wave = [0.0] * STRIDE
    for k in range(1, harmonics + 1):
        s, c = partials(k)
        if s == 0.0 and c == 0.0:
            continue
        index = 0
        for n in range(STRIDE):
            wave[n] += s * SINE[index] + c * COSINE[index]
            index += k
            if index >= STRIDE:
                index -= STRIDE
    return wave


def float_bytes(values):
    return struct.pack("<%df" % len(values), *values)


def entry(harmonics, shapes):
    data = b"".join(float_bytes(shape) for shape in shapes)
    return {
        "Type": "Dictionary",
        "Value": {
            "Harmonics": {"Type": "UInt", "Value": harmonics},
            "Stride": {"Type": "UInt", "Value": STRIDE},
            "Distinct Shapes": {"Type": "UInt", "Value": len(shapes)},
            "Total Shapes": {"Type": "UInt", "Value": len(shapes)},
            "Wave Data": {"Type": "Base64", "Value": base64.b64encode(data).decode("ascii")},
        },
    }


def file_bytes(tables):
    """tables: list of (harmonics, [shape, ...]). Keys sort in ladder order."""
    root = {}
    for harmonics, shapes in tables:
        root["Harmonics %04d" % harmonics] = entry(harmonics, shapes)
    # The reader never parses the final byte, so the text ends with a line feed.
    text = json.dumps(root, indent=3, sort_keys=True) + "\n"
    return struct.pack("<IH", MAGIC, VERSION) + text.encode("ascii")


def family(partials):
    ladder = [(h, additive(partials, h)) for h in LADDER]
    peak = max(max(abs(v) for v in wave) for _, wave in ladder)
    scale = 0.98 / peak
    return [(h, [[v * scale for v in wave]]) for h, wave in ladder]


def lfo(shape):
    """A plain (not band-limited) control shape: LFOs run far below the audio band."""
    return [(1, [[shape(n / STRIDE) for n in range(STRIDE)]])]


LFO_SHAPES = {
    "LFO Sine": lambda x: math.sin(2.0 * math.pi * x),
    "LFO Triangle": lambda x: 1.0 - 4.0 * abs(((x + 0.25) % 1.0) - 0.5),
    "LFO Saw": lambda x: 2.0 * x - 1.0,
    "LFO Ramp Down": lambda x: 1.0 - 2.0 * x,
    "LFO Square": lambda x: 1.0 if x < 0.5 else -1.0,
}


def write(folder, name, data):
    path = os.path.join(folder, name + ".wavetable")
    temporary = path + ".partial"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_wavetables.py OUTPUT_FOLDER\n")
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, partials in (("Saw", saw), ("Square", square), ("Pulse", pulse), ("Triangle", triangle)):
        write(folder, name, file_bytes(family(partials)))
    write(folder, "Sine", file_bytes([(1, [SINE[:]])]))
    for name, shape in LFO_SHAPES.items():
        write(folder, name, file_bytes(lfo(shape)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
