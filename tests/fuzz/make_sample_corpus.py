#!/usr/bin/env python3
"""Writes the seed corpus of tonkel_fuzz_samples: small sample files of every
layout a kit may hold (seed-*), and hand-made copies of the broken files the
loader must survive (broken-*), each a row of the loader's table in
tests/LoaderTests.cpp.

    python3 tests/fuzz/make_sample_corpus.py [FOLDER]   (default: corpus/samples beside this script)

The output is committed; run it again only to change the files it writes.
"""
import math
import os
import struct
import sys

NAN = struct.unpack("<f", b"\x00\x00\xc0\x7f")[0]


def chunk(tag, body, size=None):
    """One RIFF chunk; `size` overrides the size field (a lie about the body)."""
    head = tag + struct.pack("<I", len(body) if size is None else size)
    return head + body + (b"\x00" if len(body) & 1 else b"")


def fmt(tag=1, channels=1, rate=44100, bits=16, byte_rate=None, extra=b""):
    block = channels * bits // 8
    if byte_rate is None:
        byte_rate = rate * block
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels & 0xFFFF, rate & 0xFFFFFFFF,
                                      byte_rate & 0xFFFFFFFF, block & 0xFFFF, bits & 0xFFFF) + extra)


PCM_GUID = struct.pack("<IHH", 1, 0, 0x10) + bytes.fromhex("800000aa00389b71")
FLOAT_GUID = struct.pack("<IHH", 3, 0, 0x10) + bytes.fromhex("800000aa00389b71")


def extensible(channels, bits, guid, mask, rate=44100):
    return fmt(0xFFFE, channels, rate, bits, extra=struct.pack("<HHI", 22, bits, mask & 0xFFFFFFFF) + guid)


def frames(bits, channels, count, floating=False):
    """A short ramp, different in each channel, in the file's own encoding."""
    out = bytearray()
    for i in range(count):
        for c in range(channels):
            v = math.sin(0.3 * i + c) * 0.5
            if floating:
                out += struct.pack("<f" if bits == 32 else "<d", v)
            elif bits == 8:
                out += struct.pack("<B", int(128 + v * 127))
            elif bits == 16:
                out += struct.pack("<h", int(v * 32767))
            elif bits == 24:
                out += struct.pack("<i", int(v * 8388607))[:3]
            else:
                out += struct.pack("<i", int(v * 2147483647))
    return bytes(out)


def riff(*chunks, size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if size is None else size) + body


def data(bits=16, channels=1, count=16, floating=False):
    return chunk(b"data", frames(bits, channels, count, floating))


def wav(bits=16, channels=1, count=16, tag=1, rate=44100, before=(), after=()):
    return riff(*before, fmt(tag, channels, rate, bits), data(bits, channels, count, tag == 3), *after)


def rf64(fmt_chunk, data_bytes, data_length=None, riff_length=None):
    body_after_ds64 = b"WAVE"
    ds64_body = struct.pack("<qqqI", 0, 0, 0, 0)
    rest = fmt_chunk + b"data" + struct.pack("<I", 0xFFFFFFFF) + data_bytes
    total = 4 + 8 + len(ds64_body) + len(rest)
    ds64_body = struct.pack("<QqqI", total if riff_length is None else riff_length,
                            len(data_bytes) if data_length is None else data_length, 0, 0)
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body_after_ds64 + chunk(b"ds64", ds64_body) + rest


def list_info():
    entries = chunk(b"INAM", b"Star, middle C\x00") + chunk(b"IART", b"Tonkel\x00")
    return chunk(b"LIST", b"INFO" + entries)


def smpl(loops=1, declared_loops=None, size=None):
    head = struct.pack("<9I", 0, 0, 22675, 64, 0, 0, 0, loops if declared_loops is None else declared_loops, 0)
    body = head + b"".join(struct.pack("<6I", i, 0, 2, 12, 0, 0) for i in range(loops))
    return chunk(b"smpl", body, size)


def cue_and_labels():
    cue = chunk(b"cue ", struct.pack("<I", 1) + struct.pack("<II4sIII", 1, 0, b"data", 0, 0, 4))
    adtl = (chunk(b"labl", struct.pack("<I", 1) + b"attack\x00")
            + chunk(b"note", struct.pack("<I", 1) + b"a note\x00")
            + chunk(b"ltxt", struct.pack("<IIIHHHH", 1, 8, 0, 0, 0, 0, 0) + b"region\x00"))
    return cue + chunk(b"LIST", b"adtl" + adtl)


def acid():
    return chunk(b"acid", struct.pack("<IHHfIHHf", 1, 64, 0, 0.0, 1, 4, 4, 120.0))


def bext(size=None):
    return chunk(b"bext", b"Tonkel sample".ljust(256, b"\x00") + b"\x00" * 346, size)


def inst(size=None):
    return chunk(b"inst", struct.pack("<7b", 64, 0, 0, 0, 127, 1, 127), size)


def ixml(text):
    return chunk(b"iXML", text)


# -- AIFF and AIFF-C (read by nobody now, but a kit may hold them by mistake) --

def ieee_extended(rate):
    exponent = 16383 + 31
    mantissa = rate
    while mantissa < (1 << 31):
        mantissa <<= 1
        exponent -= 1
    return struct.pack(">HI", exponent, mantissa) + b"\x00" * 4


def aiff_chunk(tag, body, size=None):
    return tag + struct.pack(">I", len(body) if size is None else size) + body + (b"\x00" if len(body) & 1 else b"")


def aiff(channels=1, bits=16, count=16, kind=b"AIFF", compression=None, extra=(), rate=44100, ssnd_size=None):
    comm = struct.pack(">hIh", channels, count, bits) + ieee_extended(rate)
    if compression is not None:
        comm += compression + b"\x00\x00"
    samples = bytearray()
    for i in range(count * channels):
        v = int(math.sin(0.3 * i) * 0.5 * 32767)
        samples += struct.pack("<h" if compression == b"sowt" else ">h", v)
        if bits == 32:
            samples += b"\x00\x00"
    ssnd = aiff_chunk(b"SSND", struct.pack(">II", 0, 0) + bytes(samples[:64]),
                      None if ssnd_size is None else ssnd_size)
    body = kind + (aiff_chunk(b"FVER", struct.pack(">I", 0xA2805140)) if kind == b"AIFC" else b"")
    body += aiff_chunk(b"COMM", comm) + b"".join(extra) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


SEEDS = {
    "seed-pcm8-mono": wav(8),
    "seed-pcm16-mono": wav(16),
    "seed-pcm16-stereo": wav(16, 2),
    "seed-pcm24-stereo": wav(24, 2),
    "seed-pcm32-mono": wav(32),
    "seed-float32-stereo": wav(32, 2, tag=3, rate=48000),
    "seed-float64-mono": wav(64, 1, tag=3),
    "seed-pcm16-six-channels": wav(16, 6, count=8),
    "seed-extensible-pcm24-stereo": riff(extensible(2, 24, PCM_GUID, 3), data(24, 2)),
    "seed-extensible-float32-mono": riff(extensible(1, 32, FLOAT_GUID, 4), data(32, 1, floating=True)),
    "seed-rf64-pcm16": rf64(fmt(1, 1, 44100, 16), frames(16, 1, 16)),
    "seed-list-info": wav(16, after=(list_info(),)),
    "seed-smpl": wav(16, after=(smpl(2),)),
    "seed-cue-labels": wav(16, after=(cue_and_labels(),)),
    "seed-acid": wav(16, before=(acid(),)),
    "seed-bext": wav(16, before=(bext(),)),
    "seed-inst": wav(16, after=(inst(),)),
    "seed-ixml": wav(16, after=(ixml(b"<BWFXML><IXML_VERSION>1.5</IXML_VERSION></BWFXML>"),)),
    "seed-junk-and-odd-data": riff(chunk(b"JUNK", b"\x00" * 28), fmt(1, 1, 44100, 8), data(8, 1, 15)),
    "seed-truncated": wav(16, count=64)[:100],
    "seed-aiff-pcm16": aiff(),
    "seed-aifc-sowt-stereo": aiff(2, kind=b"AIFC", compression=b"sowt"),
    "seed-aifc-float32": aiff(1, 32, kind=b"AIFC", compression=b"fl32"),
    "seed-aiff-markers": aiff(extra=(aiff_chunk(b"MARK", struct.pack(">HHIB", 1, 1, 0, 3) + b"cue"),
                                     aiff_chunk(b"COMT", struct.pack(">HIHH", 1, 0, 1, 4) + b"note"))),
}

# The broken files the loader met before it was fenced: each crashed, hung,
# stalled or allocated without limit inside the framework's readers or the
# decode, or played what no sample holds.
BROKEN = {
    # Division traps: a second format chunk, and one after 64 others, with a
    # rate of -1 and a byte rate of INT_MIN.
    "broken-second-fmt": riff(fmt(1, 1, 44100, 16), data(16, 1, 16),
                              fmt(1, 1, 0xFFFFFFFF, 72, byte_rate=0x80000000)),
    "broken-fmt-after-64-chunks": riff(*[chunk(b"JUNK", b"\x00\x00")] * 64,
                                       fmt(1, 1, 0xFFFFFFFF, 72, byte_rate=0x80000000), data(16, 1, 8)),
    # AIFF-C bytes in a .wav file: a frame of four bits is zero bytes wide.
    "broken-aifc-zero-byte-frame": b"FORM" + struct.pack(">I", 30) + b"AIFC"
                                   + aiff_chunk(b"COMM", struct.pack(">hIh", 1, 100, 4) + ieee_extended(44100)),
    # Over-reads: iXML that is not UTF-8, an AIFF tag cut after one byte.
    "broken-ixml-bad-utf8": wav(16, after=(ixml(b"<a>\xf9"),)),
    "broken-aiff-cate-tag": aiff(extra=(aiff_chunk(b"cate", b"\x00\x00\x00\x00A"),)),
    # Hangs: text after a processing instruction (the XML parser steps back
    # over it for ever), a LIST/adtl past the end, frames wider than the
    # reader's scratch buffer.
    "broken-ixml-processing-instruction": riff(ixml(b"<a><??>?")),
    "broken-list-adtl-past-end": wav(16, after=(b"LIST" + struct.pack("<I", 4096) + b"adtl",)),
    "broken-wide-frames": riff(fmt(1, 3000, 44100, 16), chunk(b"data", frames(16, 1, 8), 12000)),
    "broken-aifc-wide-frames": aiff(3000, 16, 4, kind=b"AIFC", compression=b"NONE", ssnd_size=24008),
    # Slow loops: a smpl chunk whose loop count and size make millions of
    # strings; 65535 AIFF markers read at the end of the file.
    "broken-smpl-loop-count": wav(16, after=(smpl(1, 0x7FFFFFFF, size=0x0FFFFFF0),)),
    "broken-aiff-markers": aiff(extra=(aiff_chunk(b"MARK", struct.pack(">H", 65535), size=0x7FFFFFF0),)),
    # Sizes that make the reader allocate gigabytes.
    "broken-bext-size": wav(16, before=(bext(size=0x60000000),)),
    "broken-smpl-size": wav(16, after=(smpl(1, size=0xFFFFFFF0),)),
    "broken-inst-size": wav(16, after=(inst(size=0xFFFFFFF0),)),
    "broken-cue-size": wav(16, after=(chunk(b"cue ", struct.pack("<I", 1), size=0xFFFFFFF0),)),
    # The decode's own arithmetic: an 8-bit file that claims more than 2 GiB
    # of data, and a rate of 2^29 over a data size of 4 GiB.
    "broken-pcm8-data-over-2gib": riff(fmt(1, 1, 44100, 8), chunk(b"data", b"", 0x80000010)),
    "broken-rate-2-pow-29": riff(fmt(1, 2, 1 << 29, 16), chunk(b"data", frames(16, 2, 16), 0xFFFFFFF0)),
    "broken-rf64-data-length-overflow": rf64(fmt(1, 1, 44100, 16), frames(16, 1, 16), data_length=0x7FFFFFFFFFFFFFFF),
    # Undefined behaviour: a label size past INT_MAX, every channel-mask bit
    # set, an AIFF-C float of 12 bits that the reader leaves unwritten.
    "broken-labl-size-overflow": wav(16, after=(chunk(b"LIST", b"adtl" + b"labl" + struct.pack("<I", 0x80000001)
                                                               + struct.pack("<I", 1)),)),
    "broken-extensible-channel-mask": riff(extensible(200, 16, PCM_GUID, 0x80000003), data(16, 200, 1)),
    "broken-aifc-float-odd-depth": aiff(1, 12, kind=b"AIFC", compression=b"fl32"),
    # A float file whose samples are not numbers.
    "broken-float-nan": riff(fmt(3, 1, 44100, 32), chunk(b"data", struct.pack("<f", NAN))),
    # Depths the reader accepts but leaves unwritten (12-bit) or does not
    # convert (16-bit float, its integers read as floats).
    "broken-pcm12": riff(fmt(1, 1, 44100, 12), chunk(b"data", frames(16, 1, 8))),
    "broken-float16": riff(fmt(3, 1, 44100, 16), data(16, 1, 16)),
    # A second data chunk, which the reader would play instead of the first,
    # and more chunks than any sample has before its format.
    "broken-second-data": riff(fmt(1, 1, 44100, 16), data(16, 1, 16), data(16, 1, 8)),
    "broken-many-chunks": riff(*[chunk(b"JUNK", b"")] * 1025, fmt(1, 1, 44100, 16), data(16, 1, 16)),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                "corpus", "samples")
    os.makedirs(folder, exist_ok=True)
    for name, content in {**SEEDS, **BROKEN}.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)
    print(f"wrote {len(SEEDS)} seeds and {len(BROKEN)} broken files to {folder}")


if __name__ == "__main__":
    main()
