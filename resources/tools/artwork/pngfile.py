"""RGBA PNG files from rows of (red, green, blue, alpha) byte tuples, written beside their place and renamed
into it. Shared by the artwork scripts in this folder; only the standard library is used."""
import os
import struct
import zlib


def png(width, height, rows):
    """The bytes of an 8-bit RGBA PNG of `rows`, top row first."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for p in row:
            raw += bytes(p)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(
        b"IEND", b"")


def write(path, width, height, rows):
    with open(path + ".tmp", "wb") as out:
        out.write(png(width, height, rows))
    os.replace(path + ".tmp", path)
