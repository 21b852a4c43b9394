#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 font into the plain TrueType/OpenType file it wraps (the standard library only).

Usage: woff-to-ttf.py in.woff out.ttf
The intern's pixel font comes from the npm package @fontsource/tiny5 (SIL OFL 1.1), which ships WOFF only.
"""
import struct
import sys
import zlib


def unpack(data: bytes) -> bytes:
    signature, flavor, _length, num_tables = struct.unpack(">4sIIH", data[:14])
    if signature != b"wOFF":
        raise SystemExit("not a WOFF 1.0 file")
    entries = []
    for i in range(num_tables):
        tag, offset, comp_length, orig_length, checksum = struct.unpack(">4sIIII", data[44 + 20 * i: 64 + 20 * i])
        table = data[offset:offset + comp_length]
        if comp_length < orig_length:
            table = zlib.decompress(table)
        if len(table) != orig_length:
            raise SystemExit("table %r has the wrong length" % tag)
        entries.append((tag, checksum, table))
    entries.sort(key=lambda e: e[0])
    search = 1
    selector = 0
    while search * 2 <= num_tables:
        search *= 2
        selector += 1
    out = bytearray(struct.pack(">IHHHH", flavor, num_tables, search * 16, selector, num_tables * 16 - search * 16))
    offset = 12 + 16 * num_tables
    body = bytearray()
    for tag, checksum, table in entries:
        out += struct.pack(">4sIII", tag, checksum, offset + len(body), len(table))
        body += table
        body += b"\0" * (-len(table) % 4)
    return bytes(out + body)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as source:
        result = unpack(source.read())
    with open(sys.argv[2], "wb") as target:
        target.write(result)
