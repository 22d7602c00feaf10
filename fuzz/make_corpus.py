#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs into corpus/<reader>/: small, valid files of each kind, made here
from the formats themselves, so that the fuzzers start from inputs that reach deep into each reader."""
import os
import struct
import zlib
import json

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(reader, name, data):
    folder = os.path.join(root, reader)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def riff_chunk(cid, body):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", len(body)) + body + pad


def wav(channels, bits, rate, frames, fmt_tag=1, extensible=False, extra=b""):
    block = channels * bits // 8
    if extensible:
        sub = struct.pack("<I", fmt_tag) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        fmt = struct.pack("<HHIIHH", 0xFFFE, channels, rate, rate * block, block, bits)
        fmt += struct.pack("<HHI", 22, bits, 3 if channels == 2 else 4) + sub
    else:
        fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits)
    samples = bytearray()
    for i in range(frames * channels):
        if fmt_tag == 3:
            samples += struct.pack("<f", ((i * 37) % 200 - 100) / 100.0)
        elif bits == 8:
            samples += bytes([(i * 13) & 0xFF])
        else:
            v = ((i * 2654435761) >> 7) & ((1 << bits) - 1)
            samples += v.to_bytes(bits // 8, "little")
    body = b"WAVE" + riff_chunk(b"fmt ", fmt) + extra + riff_chunk(b"data", bytes(samples))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def cue_and_labels():
    cue = struct.pack("<I", 2)
    for ident, pos in ((1, 3), (2, 10)):
        cue += struct.pack("<II4sIII", ident, pos, b"data", 0, 0, pos)
    adtl = b"adtl" + riff_chunk(b"labl", struct.pack("<I", 1) + b"start\0")
    adtl += riff_chunk(b"ltxt", struct.pack("<II4sHHHH", 2, 5, b"rgn ", 0, 0, 0, 0))
    adtl += riff_chunk(b"note", struct.pack("<I", 2) + b"a note\0")
    bext = b"description".ljust(256, b"\0") + b"us".ljust(32, b"\0") + b"ref".ljust(32, b"\0") + b"\0" * 282
    return riff_chunk(b"cue ", cue) + riff_chunk(b"LIST", adtl) + riff_chunk(b"bext", bext)


def ieee_extended(rate):
    exponent = 16383 + 63
    mantissa = int(rate)
    while mantissa < (1 << 63):
        mantissa <<= 1
        exponent -= 1
    return struct.pack(">HQ", exponent, mantissa)


def iff_chunk(cid, body):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack(">I", len(body)) + body + pad


def aiff(channels, bits, rate, frames, compression=None, markers=False):
    comm = struct.pack(">hIh", channels, frames, bits) + ieee_extended(rate)
    if compression is not None:
        comm += compression + b"\x04none\0"
    samples = bytearray()
    for i in range(frames * channels):
        if compression == b"fl32":
            samples += struct.pack(">f", ((i * 37) % 200 - 100) / 100.0)
        else:
            v = ((i * 2654435761) >> 7) & ((1 << bits) - 1)
            order = "little" if compression == b"sowt" else "big"
            samples += v.to_bytes(bits // 8, order)
    form = b"AIFC" if compression is not None else b"AIFF"
    body = form
    if compression is not None:
        body += iff_chunk(b"FVER", struct.pack(">I", 0xA2805140))
    body += iff_chunk(b"COMM", comm)
    if markers:
        mark = struct.pack(">H", 2) + struct.pack(">hI", 1, 2) + b"\x03one" + struct.pack(">hI", 2, 9) + b"\x03two"
        body += iff_chunk(b"MARK", mark)
    body += iff_chunk(b"SSND", struct.pack(">II", 0, 0) + bytes(samples))
    return b"FORM" + struct.pack(">I", len(body)) + body


def png(width, height, color_type, bit_depth, pixels, extra=b""):
    def chunk(cid, body):
        return struct.pack(">I", len(body)) + cid + body + struct.pack(">I", zlib.crc32(cid + body) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(pixels)) + chunk(b"IEND", b"")


def png_chunk(cid, body):
    return struct.pack(">I", len(body)) + cid + body + struct.pack(">I", zlib.crc32(cid + body) & 0xFFFFFFFF)


def resources_archive(files):
    index = b""
    names = sorted(files)
    index_size = sum(len(n) + 1 + 8 for n in names) + 1
    offset = index_size
    for n in names:
        index += n.encode() + b"\0" + struct.pack("<ii", offset, len(files[n]))
        offset += len(files[n])
    return index + b"\0" + b"".join(files[n] for n in names)


def le_string(text):
    data = text.encode()
    return struct.pack("<I", len(data)) + data


def waveshape(curves, points, bipolar, version=2):
    out = struct.pack("<II", 0xAFBD8891, version) + struct.pack("<Q", len(curves))
    for kind, tension, offset in curves:
        out += struct.pack("<I", kind)
        if kind == 5:
            out += struct.pack("<fffffB", 0.5, tension, offset, 1.0, 0.5, 0)
        else:
            out += struct.pack("<ff", tension, offset)
    out += struct.pack("<Q", len(points)) + b"".join(struct.pack("<ff", x, y) for x, y in points)
    out += bytes([1 if bipolar else 0])
    if version == 1:
        out += struct.pack("<ff", 0.0, 0.0)
    return out


def box_models(order, models):
    name = b"Cabinets"
    out = struct.pack(order + "II", 7321432, 2) + struct.pack(order + "I", len(name)) + name
    for gain, samples in models:
        out += struct.pack(order + "fI", gain, len(samples)) + b"".join(struct.pack(order + "f", v) for v in samples)
    return out


def patch_text(title, parameters):
    return json.dumps({"version": "0.0.0", "title": title, "parameters": parameters}, indent=1).encode()


def layout_text(body):
    return ("<HvCanvasLayout-1>" + body + "</HvCanvasLayout-1>").encode()


def preset_text(elements):
    body = "".join(elements)
    return ('<?xml version="1.0" standalone="yes" ?>\n<Tessaly PresetVer="1" PluginVer="1000" PluginBuild="14" '
            'Comments="seed">\n' + body + "</Tessaly>\n").encode()


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def midi_file(fmt, ticks_per_beat, tracks, extra_chunk=b""):
    """A standard MIDI file; each track is a list of (delta, event bytes), ended here by End-of-Track."""
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), ticks_per_beat) + extra_chunk
    for events in tracks:
        body = b"".join(vlq(delta) + event for delta, event in events) + b"\x00\xff\x2f\x00"
        out += b"MTrk" + struct.pack(">I", len(body)) + body
    return out


def meta(kind, data):
    return bytes([0xFF, kind]) + vlq(len(data)) + data


def main():
    put("wav", "pcm16-mono.wav", wav(1, 16, 48000, 16))
    put("wav", "pcm24-stereo.wav", wav(2, 24, 44100, 12, extra=cue_and_labels()))
    put("wav", "float-stereo.wav", wav(2, 32, 96000, 8, fmt_tag=3))
    put("wav", "extensible-pcm32.wav", wav(2, 32, 48000, 8, extensible=True))
    put("wav", "pcm8-mono.wav", wav(1, 8, 22050, 20))
    put("aiff", "pcm16-stereo.aiff", aiff(2, 16, 44100, 10, markers=True))
    put("aiff", "pcm24-mono.aiff", aiff(1, 24, 48000, 10))
    put("aiff", "float.aifc", aiff(2, 32, 48000, 6, compression=b"fl32"))
    put("aiff", "sowt.aifc", aiff(1, 16, 48000, 6, compression=b"sowt"))
    put("clip", "pcm16-stereo.wav", wav(2, 16, 48000, 40, extra=cue_and_labels()))
    put("clip", "float-mono.wav", wav(1, 32, 44100, 30, fmt_tag=3))
    put("clip", "pcm24-stereo.aiff", aiff(2, 24, 44100, 30, markers=True))

    put("png", "rgba.png", png(3, 2, 6, 8, b"".join(b"\0" + bytes(range(12)) for _ in range(2))))
    put("png", "palette-trns.png", png(4, 2, 3, 2, b"\0\x1b\0\x6c", png_chunk(b"PLTE", bytes(range(12))) + png_chunk(b"tRNS", b"\x80\xff")))
    put("png", "grey16.png", png(2, 2, 0, 16, b"\0\x12\x34\xff\xff\0\x00\x00\x80\x00"))
    put("png", "grey-alpha.png", png(2, 1, 4, 8, b"\0\x10\x20\x30\x40"))

    put("resources", "two-files.resembed",
        resources_archive({"UI/Layout/a.layout": b"<Layout/>", "UI/png/x.png": b"\x89PNG"}))
    put("resources", "empty.resembed", b"\0")

    state = json.dumps({"version": 3, "DSP": {"Amp": {"Gain": 0.5, "On": True}}, "name": "Lead"}).encode()
    put("statechunk", "state.chunk", struct.pack("<I", len(state)) + zlib.compress(state))
    put("statechunk", "state.json", state)

    entry = le_string("Hello") + struct.pack("<f", 1.0) + b"\x01" + struct.pack("<I", 0)
    entry += le_string("Sans") + le_string("") + struct.pack("<f", 12.0) + struct.pack("<iii", 1, 0, 0)
    entry += b"\0\0\0\0\0" + struct.pack("<I", 42)
    put("waveshape", "linear.shape", waveshape([(0, 0.5, 0.0), (1, 0.3, 0.1)], [(0, 0), (0.5, 0.5), (1, 1)], False))
    put("waveshape", "spline-bipolar.shape", waveshape([(5, 0.7, 0.0)], [(0, 0), (1, 1)], True))
    put("waveshape", "steps-v1.shape", waveshape([(3, 0.2, 0.0), (4, 0.9, 0.0), (2, 0.1, 0.0)],
                                                [(0, 0), (0.2, 0.6), (0.7, 0.3), (1, 1)], False, version=1))
    for order, tag in (("<", "le"), (">", "be")):
        put("boxmodel", "two-models-%s.wrackbox" % tag, box_models(order, [(1.0, [0.5, -0.25, 0.125]), (0.5, [1.0] * 8)]))
    put("patch", "vocoder.lcpatch", patch_text("Robot", {"Carrier Mix": 0.5, "Formant Shift": -2.0, "Hold": True,
                                                          "Voices": 4, "Oscillator Wavetable 1": "Saw"}))
    put("patch", "talkbox.lcpatch", patch_text("Talk", {"LFO Wavetable": "Sine", "Drive": 0.25}))
    put("layout", "windows.layout", layout_text(
        '<Child Name="Main" X="10" Y="20" Width="300" Height="200" Metric0="7">'
        '<Child Name="Child" X="1" Y="2" Width="50" Height="60" Hidden="true"/>'
        '<NewChild Name="Extra" Type="Target" X="5" Y="6" Width="7" Height="8">'
        '<Property Name="Text" Type="String" Value="made"/></NewChild>'
        '<Property Name="Count" Type="Int" Value="3"/><Property Name="Scale" Type="Float" Value="1.5"/>'
        '<Property Name="On" Type="Bool" Value="true"/></Child>'))
    put("layout", "sublayout.layout", layout_text('<Child Name="Main" Layout="UI/Layout/Other.layout"/>'))
    put("preset", "shaper.preset", preset_text([
        '    <Shaper Enabled="1">\n        <Param ElementID="Shaper" ParamID="PreGain" Value="-3.00000000" />\n'
        '    </Shaper>\n', '    <Notes Enabled="0" />\n']))

    tempo = meta(0x51, (500000).to_bytes(3, "big"))
    put("midi", "melody-format0.mid", midi_file(0, 480, [[
        (0, tempo), (0, bytes([0x90, 57, 100])), (470, bytes([57, 0])), (10, bytes([60, 90])),  # running status
        (470, bytes([0x80, 60, 0])), (960, bytes([0xC0, 5])), (0, bytes([0xE0, 0, 64]))]]))
    put("midi", "tracks-format1.mid", midi_file(1, 96, [
        [(0, meta(0x58, b"\x03\x02\x18\x08")), (0, tempo), (192, meta(0x51, (400000).to_bytes(3, "big"))),
         (96, meta(0x01, b"verse"))],
        [(0, bytes([0xF0]) + vlq(5) + b"\x7e\x7f\x09\x01\xf7"), (0, bytes([0xB0, 7, 100])),
         (0, bytes([0x91, 64, 80])), (300, bytes([0x81, 64, 40])), (0, bytes([0xD1, 30])), (5, bytes([0xA1, 64, 10]))],
    ], extra_chunk=b"XFIH" + struct.pack(">I", 3) + b"abc"))

    # Wavetables, factory patches and factory presets are kept as the content tools wrote them.
    put("widthcache", "one-entry.dat", struct.pack("<III", 0x34134132, 4, 0) + struct.pack("<I", 1) + entry)


if __name__ == "__main__":
    main()
