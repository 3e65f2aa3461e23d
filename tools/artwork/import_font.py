"""One-off import of the debug font's starting glyphs from Debian's VGA console font.

This is how resources/art/font.txt was first made; after that the text file is
the source and is edited by hand.  It is kept so that the provenance of the
glyphs can be followed (see README.md), and it is not part of the build.

Usage: python3 import_font.py CONSOLEFONTS_DIR > resources/art/font.txt
where CONSOLEFONTS_DIR holds FullGreek-VGA16.psf.gz and Uni2-VGA16.psf.gz from
the console-setup-linux package (apt-get download console-setup-linux; dpkg-deb -x).

The console glyphs have capitals 10 rows high (rows 2-11).  Our cells want
letters and digits 13 rows high (rows 1-13) with descenders in rows 14-15, so
text glyphs are stretched by repeating three rows that are mostly vertical
strokes, and the descender zone loses its middle row.  Symbols, blocks and box
drawing are copied unchanged so that they still meet the cell edges.

After the import these glyphs were drawn by hand in font.txt: the two
pointers 16 and 17 (absent from both console fonts), Q (tail kept above row
14), i and j (shorter dots), y (tail) and the ring of 143.
"""

import gzip
import os
import struct
import sys

LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# target row -> source row for stretched text glyphs
ROW_MAP = [1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 14]


HEADER = [
    "; Debug font: the 256 glyphs of code page 437 in 8 x 16 cells; the image",
    "; places byte b at column b mod 16, row b div 16.",
    "; '#' = white stroke (1), '.' = black (0).  A header line '== <byte> <char>'",
    "; ('-' for blanks), then 16 rows of 8 pixels.",
    "; Letters and digits keep to columns 0-6 and rows 1-13 (descenders to 15);",
    "; box drawing reaches the cell edges.  Derived from the VGA console font,",
    "; see tools/artwork/README.md for its origin and licence.",
]


def cp437_char(b):
    if b < 32:
        return LOW[b]
    if b == 127:
        return "⌂"
    return bytes([b]).decode("cp437")


def load_psf1(path):
    d = gzip.open(path).read()
    assert d[:2] == b"\x36\x04"
    mode, h = d[2], d[3]
    n = 512 if mode & 1 else 256
    glyphs = [d[4 + i * h:4 + (i + 1) * h] for i in range(n)]
    pos = 4 + n * h
    umap = {}
    for i in range(n):
        while True:
            u, = struct.unpack_from("<H", d, pos)
            pos += 2
            if u == 0xFFFF:
                break
            if u != 0xFFFE:
                umap.setdefault(chr(u), i)
    return {ch: glyphs[i] for ch, i in umap.items()}


def stretched(b):
    return 33 <= b <= 126 or 128 <= b <= 175 or (224 <= b <= 254 and b not in (244, 245))


def main():
    src = sys.argv[1]
    primary = load_psf1(os.path.join(src, "FullGreek-VGA16.psf.gz"))
    secondary = load_psf1(os.path.join(src, "Uni2-VGA16.psf.gz"))
    for line in HEADER:
        print(line)
    for b in range(256):
        ch = cp437_char(b)
        rows = [0] * 16
        if b not in (0, 32, 255):
            g = primary.get(ch) or secondary.get(ch)
            if g is None:
                sys.stderr.write("no glyph for %d %s, left blank\n" % (b, ch))
            else:
                rows = [g[ROW_MAP[t]] for t in range(16)] if stretched(b) else list(g)
        print("== %d %s" % (b, ch if b not in (0, 32, 255) else "-"))
        for r in rows:
            print("".join("#" if r >> (7 - c) & 1 else "." for c in range(8)))


if __name__ == "__main__":
    main()
