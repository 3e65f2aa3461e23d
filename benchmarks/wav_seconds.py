"""Prints the length in seconds of a RIFF/WAVE file (PCM or float)."""
import struct
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()

pos, rate, block, frames = 12, 0, 0, 0
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    if tag == b"fmt ":
        _, _, rate, _, block = struct.unpack("<HHIIH", data[pos + 8:pos + 22])
    elif tag == b"data":
        frames = size // block if block else 0
    pos += 8 + size + (size & 1)

print(frames / rate if rate else 0)
