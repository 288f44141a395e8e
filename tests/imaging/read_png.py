#!/usr/bin/env python3
"""A second PNG reader, independent of libpng: checks the signature, every chunk's CRC and the zlib stream (through
Python's zlib), undoes the row filters and writes the pixels, 3 or 4 bytes each, to OUTPUT.

Usage: read_png.py PNG OUTPUT. Prints "WIDTH HEIGHT CHANNELS"; exits 1 with the reason on anything malformed."""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("bad signature")
    offset = 8
    while offset < len(data):
        (length,) = struct.unpack(">I", data[offset:offset + 4])
        kind = data[offset + 4:offset + 8]
        body = data[offset + 8:offset + 8 + length]
        (crc,) = struct.unpack(">I", data[offset + 8 + length:offset + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in chunk %r" % kind)
        yield kind, body
        offset += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, width, height, channels):
    stride = width * channels
    previous = bytearray(stride)
    pixels = bytearray()
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            above = previous[i]
            above_left = previous[i - channels] if i >= channels else 0
            if kind == 0:
                predictor = 0
            elif kind == 1:
                predictor = left
            elif kind == 2:
                predictor = above
            elif kind == 3:
                predictor = (left + above) // 2
            elif kind == 4:
                predictor = paeth(left, above, above_left)
            else:
                raise ValueError("bad filter type %d in row %d" % (kind, y))
            row[i] = (row[i] + predictor) & 0xFF
        pixels += row
        previous = row
    return pixels


def main(source, output):
    with open(source, "rb") as file:
        data = file.read()
    header, idat, ended = None, b"", False
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
    if header is None or not ended:
        raise ValueError("missing IHDR or IEND")
    width, height, depth, colour, compression, filtering, interlace = header
    if depth != 8 or colour not in (2, 6) or compression or filtering or interlace:
        raise ValueError("not a plain 8-bit RGB or RGBA image: %r" % (header,))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    if len(raw) != height * (width * channels + 1):
        raise ValueError("image data has %d bytes" % len(raw))
    with open(output, "wb") as file:
        file.write(unfilter(raw, width, height, channels))
    print(width, height, channels)


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except (ValueError, zlib.error, struct.error) as error:
        print(error)
        sys.exit(1)
