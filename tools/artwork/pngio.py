"""Minimal PNG reading and writing for the artwork tools (standard library only).

Only what the four resource images need: greyscale and indexed colour at
bit depths 1 and 8, no interlacing.  The reader also handles RGB and RGBA so
that it can look at anything the tools write for the documentation.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data):
    """One PNG chunk: length, type, data, CRC over type and data."""
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def ihdr(width, height, bit_depth, colour_type):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth,
                                      colour_type, 0, 0, 0))


def pack_rows(pixels, width, bit_depth):
    """Turn rows of sample values into packed scanline bytes (no filter byte)."""
    rows = []
    for row in pixels:
        assert len(row) == width
        if bit_depth == 8:
            rows.append(bytes(row))
            continue
        per_byte = 8 // bit_depth
        out = bytearray()
        for x in range(0, width, per_byte):
            v = 0
            for k in range(per_byte):
                v <<= bit_depth
                if x + k < width:
                    v |= row[x + k]
            out.append(v)
        rows.append(bytes(out))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    if pb <= pc:
        return b
    return c


def predictor(ftype, line, prev, i, bpp):
    """The value a PNG filter predicts for byte i of a scanline from the raw
    bytes left of it (line) and above it (prev); the writer subtracts it, the
    reader adds it back."""
    a = line[i - bpp] if i >= bpp else 0
    b = prev[i]
    c = prev[i - bpp] if i >= bpp else 0
    if ftype == 0:
        return 0
    if ftype == 1:
        return a
    if ftype == 2:
        return b
    if ftype == 3:
        return (a + b) // 2
    if ftype == 4:
        return paeth(a, b, c)
    raise ValueError("bad filter type %d" % ftype)


def filter_row(ftype, row, prev, bpp):
    """Apply one PNG filter to a scanline; prev is the previous raw scanline."""
    out = bytearray(len(row))
    for i, x in enumerate(row):
        out[i] = (x - predictor(ftype, row, prev, i, bpp)) & 0xFF
    return bytes([ftype]) + bytes(out)


def filtered_data(rows, filters, bpp=1):
    """Concatenate filtered scanlines; filters is one filter type per row."""
    prev = bytes(len(rows[0]))
    out = bytearray()
    for row, f in zip(rows, filters):
        out += filter_row(f, row, prev, bpp)
        prev = row
    return bytes(out)


# ---------------------------------------------------------------- reading

def read_chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    pos = 8
    chunks = []
    while pos < len(data):
        length, = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack_from(">I", data, pos + 8 + length)
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in %r chunk" % kind)
        chunks.append((kind, body))
        pos += 12 + length
        if kind == b"IEND":
            break
    if pos != len(data):
        raise ValueError("bytes after IEND")
    return chunks


def decode(data):
    """Decode a PNG into a dict: width, height, bit_depth, colour_type,
    palette (list of RGB tuples or None), chunk list, and rows of samples
    (palette indices, grey values or RGB(A) tuples)."""
    chunks = read_chunks(data)
    kinds = [k for k, _ in chunks]
    if kinds[0] != b"IHDR" or kinds[-1] != b"IEND":
        raise ValueError("bad chunk order")
    w, h, depth, ctype, comp, filt, inter = struct.unpack(">IIBBBBB", chunks[0][1])
    if comp or filt or inter:
        raise ValueError("unsupported compression/filter/interlace method")
    palette = None
    idat = b""
    for k, body in chunks:
        if k == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif k == b"IDAT":
            idat += body
    d = zlib.decompressobj()
    raw = d.decompress(idat)
    if not d.eof or d.unused_data:
        raise ValueError("image data stream is not a single complete zlib stream")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bits = depth * channels
    stride = (w * bits + 7) // 8
    bpp = max(1, bits // 8)
    if len(raw) != h * (stride + 1):
        raise ValueError("image data has the wrong length")
    rows = []
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            line[i] = (line[i] + predictor(f, line, prev, i, bpp)) & 0xFF
        prev = line
        if depth < 8:
            per = 8 // depth
            mask = (1 << depth) - 1
            samples = [(line[x // per] >> (8 - depth * (x % per + 1))) & mask
                       for x in range(w)]
        elif channels == 1:
            samples = list(line)
        else:
            samples = [tuple(line[x * channels:(x + 1) * channels]) for x in range(w)]
        rows.append(samples)
    return {"width": w, "height": h, "bit_depth": depth, "colour_type": ctype,
            "palette": palette, "chunks": kinds, "rows": rows}


def write_rgb(path, rgb_rows):
    """Write an RGB image (rows of (r, g, b) tuples) for previews and docs."""
    h = len(rgb_rows)
    w = len(rgb_rows[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rgb_rows)
    data = (SIGNATURE + ihdr(w, h, 8, 2) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)
