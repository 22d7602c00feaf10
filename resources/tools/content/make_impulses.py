#!/usr/bin/env python3
"""Writes the factory impulse responses of the convolution effect and the talkbox.

Each convolution impulse is synthesised to suit the label that selects it (a room, a plate, a speaker,
a cabinet, a pipe...): shaped noise with frequency-dependent decay, early reflections and resonant
filters. All are shorter than a quarter of a second and scaled to one energy, so switching between
them keeps the loudness. A fixed-seed generator makes the output identical on every build.

Usage: make_impulses.py OUTPUT_FOLDER   (writes Convolve/*.wav and Talkbox/talkboximpulse.wav)
"""

import math
import os
import struct
import sys

RATE = 48000
# Every convolution impulse gets this Euclidean norm (below 1, so the loader leaves it as it is).
TARGET_NORM = 0.8
TALKBOX_FRAMES = 2048


class Noise:
    """A 32-bit linear congruential generator: the same numbers on every platform and Python version."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def uniform(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def biquad(kind, hz, q, gain_db=0.0):
    """Cookbook biquad coefficients (b0, b1, b2, a1, a2), normalised."""
    w = 2.0 * math.pi * hz / RATE
    cw, sw = math.cos(w), math.sin(w)
    alpha = sw / (2.0 * q)
    a = 10.0 ** (gain_db / 40.0)
    if kind == "lowpass":
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        den = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "highpass":
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        den = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "bandpass":
        b = [alpha, 0.0, -alpha]
        den = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "peak":
        b = [1 + alpha * a, -2 * cw, 1 - alpha * a]
        den = [1 + alpha / a, -2 * cw, 1 - alpha / a]
    elif kind == "highshelf":
        s = 2 * math.sqrt(a) * alpha
        b = [a * ((a + 1) + (a - 1) * cw + s), -2 * a * ((a - 1) + (a + 1) * cw), a * ((a + 1) + (a - 1) * cw - s)]
        den = [(a + 1) - (a - 1) * cw + s, 2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - s]
    elif kind == "lowshelf":
        s = 2 * math.sqrt(a) * alpha
        b = [a * ((a + 1) - (a - 1) * cw + s), 2 * a * ((a - 1) - (a + 1) * cw), a * ((a + 1) - (a - 1) * cw - s)]
        den = [(a + 1) + (a - 1) * cw + s, -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - s]
    else:
        raise ValueError(kind)
    return [b[0] / den[0], b[1] / den[0], b[2] / den[0], den[1] / den[0], den[2] / den[0]]


def apply(coefficients, signal):
    b0, b1, b2, a1, a2 = coefficients
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for x in signal:
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return out


def chain(signal, *stages):
    for stage in stages:
        signal = apply(biquad(*stage), signal)
    return signal


def decaying_noise(noise, frames, t60, start=0):
    """Noise whose level falls by 60 dB over t60 seconds."""
    k = math.log(1000.0) / (t60 * RATE)
    return [0.0 if n < start else noise.uniform() * math.exp(-k * (n - start)) for n in range(frames)]


def fade_out(signal, frames):
    n = len(signal)
    for i in range(max(0, n - frames), n):
        signal[i] *= 0.5 + 0.5 * math.cos(math.pi * (i - (n - frames)) / frames)
    return signal


def room(seed, seconds, low_t60, high_t60, split_hz, reflections, tone=()):
    """A stereo room: a direct sound, sparse early reflections and a diffuse tail that decays faster at
    high frequencies."""
    frames = int(seconds * RATE)
    channels = []
    for side in range(2):
        noise = Noise(seed * 7 + side)
        low = chain(decaying_noise(noise, frames, low_t60, start=int(0.004 * RATE)), ("lowpass", split_hz, 0.707))
        high = chain(decaying_noise(noise, frames, high_t60, start=int(0.004 * RATE)), ("highpass", split_hz, 0.707))
        tail = [0.35 * (a + b) for a, b in zip(low, high)]
        tail[0] += 1.0
        for delay_ms, gain in reflections:
            at = int((delay_ms + 0.6 * side) * RATE / 1000.0)
            if at < frames:
                tail[at] += gain * (1 if (at + side) % 2 else -1)
        channels.append(fade_out(chain(tail, *tone), int(0.01 * RATE)))
    return channels


def speaker(seed, seconds, stages, ring_hz=0.0, ring_t60=0.0):
    """A mono speaker or cabinet: a filtered click with a short body and an optional ringing resonance."""
    frames = int(seconds * RATE)
    noise = Noise(seed)
    body = decaying_noise(noise, frames, 0.02)
    body = [0.15 * v for v in body]
    body[0] += 1.0
    if ring_hz > 0.0:
        k = math.log(1000.0) / (ring_t60 * RATE)
        for n in range(frames):
            body[n] += 0.25 * math.sin(2.0 * math.pi * ring_hz * n / RATE) * math.exp(-k * n)
    return [fade_out(chain(body, *stages), int(0.005 * RATE))]


def pipe(seed, seconds, delays_ms, feedback):
    """A hollow tube: comb resonances over a damped click, left and right at slightly different lengths."""
    frames = int(seconds * RATE)
    channels = []
    for side in range(2):
        noise = Noise(seed + side)
        x = [noise.uniform() * math.exp(-n / (0.002 * RATE)) for n in range(frames)]
        x[0] += 1.0
        y = list(x)
        for delay_ms in delays_ms:
            d = int((delay_ms + 0.15 * side) * RATE / 1000.0)
            out = list(y)
            for n in range(d, frames):
                out[n] += feedback * out[n - d]
            y = out
        channels.append(fade_out(chain(y, ("lowpass", 6000.0, 0.707), ("highpass", 120.0, 0.707)), int(0.01 * RATE)))
    return channels


def echoes(seed, seconds, taps, t60):
    """A dark, sparse space: a few distant, smeared echoes over a thin, low tail."""
    frames = int(seconds * RATE)
    channels = []
    for side in range(2):
        noise = Noise(seed + 3 * side)
        tail = [0.2 * v for v in decaying_noise(noise, frames, t60, start=int(0.01 * RATE))]
        tail[0] += 0.8
        for delay_ms, gain in taps:
            at = int((delay_ms + 3.0 * side) * RATE / 1000.0)
            for k in range(64):
                if at + k < frames:
                    tail[at + k] += gain * math.sin(math.pi * k / 64.0) * noise.uniform()
        channels.append(fade_out(chain(tail, ("lowpass", 1800.0, 0.6), ("highpass", 80.0, 0.707)), int(0.01 * RATE)))
    return channels


def normalise(channels, norm):
    energy = max(math.sqrt(sum(v * v for v in c)) for c in channels)
    return [[v * norm / energy for v in c] for c in channels]


def write_wav(path, channels):
    """24-bit PCM, interleaved."""
    frames = len(channels[0])
    data = bytearray()
    for n in range(frames):
        for c in channels:
            v = max(-1.0, min(1.0, c[n]))
            data += struct.pack("<i", int(round(v * 8388607.0)))[:3]
    count = len(channels)
    fmt = struct.pack("<HHIIHH", 1, count, RATE, RATE * count * 3, count * 3, 24)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(data)) + data)


# File name -> (label that selects it, impulse). The labels and files pair up as the element lists them.
CONVOLVE = {
    # "cambridge": a warm wood-panelled room.
    "Allston.wav": lambda: room(1, 0.24, 0.30, 0.12, 2500.0, [(7, 0.5), (11, 0.35), (17, 0.3), (23, 0.2)],
                                (("highshelf", 6000.0, 0.707, -4.0),)),
    # "oxford": a taller stone room, brighter and a little longer.
    "Bass.wav": lambda: room(2, 0.245, 0.42, 0.30, 4000.0, [(9, 0.45), (15, 0.4), (26, 0.3), (37, 0.25), (49, 0.2)]),
    # "sterling": a bright, dense metal plate.
    "Bright.wav": lambda: room(3, 0.24, 0.35, 0.40, 1500.0, [], (("highpass", 300.0, 0.707),
                                                                   ("highshelf", 5000.0, 0.707, 5.0))),
    # "radio": a small speaker, band-limited and nasal.
    "Creep.wav": lambda: speaker(4, 0.06, [("highpass", 350.0, 0.9), ("lowpass", 3400.0, 0.9),
                                           ("peak", 1500.0, 2.0, 6.0)]),
    # "bass": a large cabinet with a booming low end.
    "Hollow.wav": lambda: speaker(5, 0.15, [("lowshelf", 150.0, 0.707, 9.0), ("lowpass", 2500.0, 0.707)], 70.0, 0.12),
    # "creep": a dark, empty space with distant smeared echoes.
    "Oxford.wav": lambda: echoes(6, 0.245, [(61, 0.5), (113, 0.4), (171, 0.3), (223, 0.2)], 0.5),
    # "bright": close presence and air.
    "Radio.wav": lambda: speaker(7, 0.04, [("highshelf", 4000.0, 0.707, 8.0), ("highpass", 150.0, 0.707),
                                           ("peak", 9000.0, 1.0, 3.0)]),
    # "hollow": a pipe with strong comb resonances.
    "Sterling.wav": lambda: pipe(8, 0.2, [3.1, 4.7], 0.55),
}


def talkbox():
    """The mouth the talkbox speaks through: vowel-like resonances, slightly different left and right."""
    channels = []
    for side in range(2):
        click = [0.0] * TALKBOX_FRAMES
        click[0] = 1.0
        shaped = chain(click, ("peak", 700.0 + 40.0 * side, 4.0, 12.0), ("peak", 1200.0, 4.0, 9.0),
                       ("peak", 2600.0 - 60.0 * side, 5.0, 8.0), ("highpass", 150.0, 0.707), ("lowpass", 7000.0, 0.707))
        channels.append(fade_out(shaped, 256))
    return normalise(channels, TARGET_NORM)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    for folder in ("Convolve", "Talkbox"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for name, make in CONVOLVE.items():
        write_wav(os.path.join(root, "Convolve", name), normalise(make(), TARGET_NORM))
    write_wav(os.path.join(root, "Talkbox", "talkboximpulse.wav"), talkbox())


if __name__ == "__main__":
    main()
