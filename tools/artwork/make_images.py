#!/usr/bin/env python3
"""Build the four embedded PNG images from the text sources in resources/art/.

    python3 tools/artwork/make_images.py              write resources/*.png
                                                      (and the program icon)
    python3 tools/artwork/make_images.py --check      rebuild in memory, compare
    python3 tools/artwork/make_images.py --self-test  decode the committed files
                                                      and check their layout
    python3 tools/artwork/make_images.py --docs       write the enlarged views
                                                      in docs/

Standard library only.  Every image is encoded with zlib at a fixed setting
and then brought to its exact file size (the plug-in's resource table fixes
the byte counts) by storing the last few scanline bytes uncompressed, adding
empty stored deflate blocks and splitting the image data over several IDAT
chunks.  All of these are ordinary, valid PNG/deflate constructs.
"""

import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
ART = os.path.join(ROOT, "resources", "art")
RES = os.path.join(ROOT, "resources")
DOCS = os.path.join(ROOT, "docs")

sys.path.insert(0, HERE)
import pngio  # noqa: E402

MODEL = os.path.join(ROOT, "source", "model", "TonkelModel.h")


def model_sound_names():
    """The sounds' names in program order, as the model lists them."""
    with open(MODEL, encoding="utf-8") as f:
        listed = re.search(r"soundNames\[numSounds\] = \{([^}]*)\}", f.read())
    if listed is None:
        raise ValueError("%s: no soundNames list" % MODEL)
    return re.findall(r'"([^"]*)"', listed.group(1))


SOUNDS = model_sound_names()

# file name -> exact size in bytes
SIZES = {
    "dbg_txt.png": 1827,
    "error.png": 966,
    "largeicon.png": 883,
    "ruler.png": 781,
}
ORDER = ["dbg_txt.png", "error.png", "largeicon.png", "ruler.png"]

# The standalone program's desktop icon: not embedded, so no fixed size.
# Sound 0's large icon, each pixel four across, centred on a clear square.
APP_ICON = "tonkel-64.png"
APP_ICON_SCALE = 4
APP_ICON_SIZE = 64

GREY = (192, 192, 192)
LIGHT = (240, 240, 240)
WHITE = (248, 248, 248)
BLACK = (0, 0, 0)
RED = (248, 0, 0)

# The ruler stores the shared palette in its own order, ground grey first.
RULER_ORDER = "sKW.BgGcndprRokY"


# ------------------------------------------------------------ source files

def source_lines(name):
    """Lines of a source file without comments (';' at the start)."""
    with open(os.path.join(ART, name), encoding="utf-8") as f:
        return [l.rstrip("\n") for l in f if not l.startswith(";")]


def read_blocks(name, rows):
    """Parse '== header' blocks of a fixed number of rows."""
    lines = source_lines(name)
    blocks = []
    i = 0
    while i < len(lines):
        if not lines[i].strip():
            i += 1
            continue
        head = lines[i]
        if not head.startswith("== "):
            raise ValueError("%s: expected a '== ' header, got %r" % (name, head))
        body = lines[i + 1:i + 1 + rows]
        if len(body) != rows:
            raise ValueError("%s: block %r is short" % (name, head))
        blocks.append((head[3:], body))
        i += 1 + rows
    return blocks


def read_palette():
    pal = []
    for line in source_lines("palette.txt"):
        if line.strip():
            ch, r, g, b = line.split()
            pal.append((ch, (int(r), int(g), int(b))))
    if len(pal) != 16 or len({c for c, _ in pal}) != 16:
        raise ValueError("palette.txt must list sixteen distinct colours")
    return pal


# ------------------------------------------------------------ the images

def font_pixels():
    blocks = read_blocks("font.txt", 16)
    if len(blocks) != 256:
        raise ValueError("font.txt must hold 256 glyphs")
    px = [[0] * 128 for _ in range(256)]
    for head, rows in blocks:
        b = int(head.split()[0])
        for y, row in enumerate(rows):
            if len(row) != 8 or set(row) - set("#."):
                raise ValueError("font.txt glyph %d row %d: %r" % (b, y, row))
            for x, ch in enumerate(row):
                px[16 * (b // 16) + y][8 * (b % 16) + x] = 1 if ch == "#" else 0
    return px


def notice_font():
    glyphs = {}
    for head, rows in read_blocks("notice_font.txt", 8):
        name, _, flag = head.partition(" ")
        ch = " " if name == "space" else name
        if len({len(r) for r in rows}) != 1:
            raise ValueError("notice_font.txt: rows of %r differ in length" % ch)
        if flag == "raw":
            if len(rows[0]) > 7:
                raise ValueError("notice_font.txt: %r is wider than 7" % ch)
        else:
            # double each stroke to two pixels across
            rows = ["".join("#" if c == "#" or (i and r[i - 1] == "#") else "."
                            for i, c in enumerate(r + "."))
                    for r in rows]
            if len(rows[0]) > 7:
                raise ValueError("notice_font.txt: %r is wider than 6" % ch)
        glyphs[ch] = rows
    return glyphs


def notice_pixels():
    glyphs = notice_font()
    lines = source_lines("notice.txt")
    w = h = None
    px = None
    i = 0
    while i < len(lines):
        parts = lines[i].split(" ", 3)
        if parts[0] == "size":
            w, h = int(parts[1]), int(parts[2])
            px = [[0] * w for _ in range(h)]
        elif parts[0] == "text":
            x, y = int(parts[1]), int(parts[2])
            for ch in parts[3]:
                g = glyphs[ch]
                # Fixed 8 pixel cells keep every glyph row inside one byte of
                # the 1-bit scanline (the lines start at x = 1), which is what
                # lets the notice compress to its size.  Narrow glyphs are
                # centred in the cell, the rest start at its left edge.
                w = max(len(r.rstrip(".")) for r in g)
                off = 0 if w >= 5 else (6 - w) // 2
                for dy, row in enumerate(g):
                    for dx, c in enumerate(row):
                        if c == "#":
                            px[y + dy][x + off + dx] = 1
                x += 8
        elif parts[0] == "bitmap":
            x, y = int(parts[1]), int(parts[2])
            i += 1
            while i < len(lines) and lines[i] and set(lines[i]) <= set("#."):
                for dx, c in enumerate(lines[i]):
                    if c == "#":
                        px[y][x + dx] = 1
                y += 1
                i += 1
            continue
        elif lines[i].strip():
            raise ValueError("notice.txt: cannot read %r" % lines[i])
        i += 1
    return px


def icons(name, w, h):
    pal = dict(read_palette())
    out = []
    for k, (head, rows) in enumerate(read_blocks(name, h)):
        idx, title = head.split(None, 1)
        if int(idx) != k or title != SOUNDS[k]:
            raise ValueError("%s: icon %d should be %s" % (name, k, SOUNDS[k]))
        for y, row in enumerate(rows):
            if len(row) != w or any(c not in pal for c in row):
                raise ValueError("%s: icon %d row %d: %r" % (name, k, y, row))
        out.append([[pal[c] for c in row] for row in rows])
    if len(out) != 15:
        raise ValueError("%s: need 15 icons" % name)
    return out


def largeicon_rgb():
    px = [[LIGHT] * 240 for _ in range(14)]
    for i, icon in enumerate(icons("largeicons.txt", 16, 14)):
        for y in range(14):
            px[y][16 * i:16 * i + 16] = icon[y]
    return px


def ruler_rgb():
    px = [[GREY] * 234 for _ in range(20)]
    # frame of the current sound: black box, sprocket holes, light inside
    for y in range(3, 19):
        for x in range(1, 23):
            px[y][x] = BLACK
    for y in (4, 7, 10, 13, 16):
        px[y][2] = WHITE
        px[y][21] = WHITE
    for y in range(4, 18):
        for x in range(4, 20):
            px[y][x] = LIGHT
    # fifteen boxes with a one pixel black border and the small icons inside
    for i, icon in enumerate(icons("smallicons.txt", 11, 12)):
        x0 = 24 + 14 * i
        for y in range(5, 19):
            for x in range(x0, x0 + 13):
                px[y][x] = BLACK
        for y in range(12):
            px[6 + y][x0 + 1:x0 + 12] = icon[y]
    return px


def indexed(rgb_rows, palette):
    lookup = {c: i for i, c in enumerate(palette)}
    return [[lookup[c] for c in row] for row in rgb_rows]


def build_pixels():
    """name -> (width, height, bit_depth, colour_type, palette, rows of samples)"""
    pal = [c for _, c in read_palette()]
    pal_map = dict(read_palette())
    ruler_pal = [pal_map[c] for c in RULER_ORDER]
    if sorted(ruler_pal) != sorted(pal):
        raise ValueError("RULER_ORDER must use each palette colour once")
    return {
        "dbg_txt.png": (128, 256, 1, 0, None, font_pixels()),
        "error.png": (234, 90, 1, 3, [GREY, RED], notice_pixels()),
        "largeicon.png": (240, 14, 8, 3, pal, indexed(largeicon_rgb(), pal)),
        "ruler.png": (234, 20, 8, 3, ruler_pal, indexed(ruler_rgb(), ruler_pal)),
    }


# ------------------------------------------------------------ exact-size PNG

STORED_EMPTY = b"\x00\x00\x00\xff\xff"   # non-final stored block, no data


def zlib_stream(raw, stored, empty_blocks):
    """zlib stream for raw: empty stored blocks, then the first `stored` bytes
    as a stored block, then the rest deflated at level 9 as the final blocks."""
    body = b"\x78\xda" + STORED_EMPTY * empty_blocks
    if stored:
        body += b"\x00" + struct.pack("<HH", stored, stored ^ 0xFFFF) + raw[:stored]
    co = zlib.compressobj(9, zlib.DEFLATED, -15, 9, zlib.Z_DEFAULT_STRATEGY)
    body += co.compress(raw[stored:]) + co.flush()
    return body + struct.pack(">I", zlib.adler32(raw) & 0xFFFFFFFF)


def assemble(w, h, depth, ctype, palette, stream, idat_count):
    out = pngio.SIGNATURE + pngio.ihdr(w, h, depth, ctype)
    if palette is not None:
        out += pngio.chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    n = len(stream)
    cuts = [n * k // idat_count for k in range(idat_count + 1)]
    for a, b in zip(cuts, cuts[1:]):
        out += pngio.chunk(b"IDAT", stream[a:b])
    return out + pngio.chunk(b"IEND", b"")


def encode_exact(name, w, h, depth, ctype, palette, pixels):
    target = SIZES[name]
    rows = pngio.pack_rows(pixels, w, depth)
    raw = pngio.filtered_data(rows, [0] * h)   # filter None: best for flat art
    fixed = 8 + 25 + 12 + 12 + (12 + 3 * len(palette) if palette else 0)
    # Store the first bytes of the (flat background) image data uncompressed:
    # each stored byte adds about one byte to the file.  Among all head
    # lengths that do not overshoot, take the one that leaves the smallest
    # shortfall made up exactly by 5-byte empty stored blocks and 12-byte
    # extra IDAT chunks (fewest extra chunks, then fewest empty blocks).
    best = None
    for stored in range(0, min(len(raw), 4000)):
        gap = target - (fixed + len(zlib_stream(raw, stored, 0)))
        if gap < 0:
            break
        for extra_idat in range(0, gap // 12 + 1):
            if (gap - 12 * extra_idat) % 5 == 0:
                key = (extra_idat, (gap - 12 * extra_idat) // 5, stored)
                if best is None or key < best:
                    best = key
                break
    if best is not None:
        extra_idat, empties, stored = best
        stream = zlib_stream(raw, stored, empties)
        data = assemble(w, h, depth, ctype, palette, stream, 1 + extra_idat)
        assert len(data) == target
        return data
    raise SystemExit("%s: the artwork does not compress to %d bytes; simplify it"
                     % (name, target))


def build_all():
    built = {name: encode_exact(name, *params) for name, params in build_pixels().items()}
    built[APP_ICON] = app_icon_png()
    return built


# ------------------------------------------------------------ program icon

def app_icon_png():
    """Indexed PNG: palette entry 0 is the clear ground (tRNS), 1-16 the
    sixteen colours.  The icon's light grey ground that touches its edge is
    cleared; light grey inside the picture stays."""
    icon = icons("largeicons.txt", 16, 14)[0]
    h, w = len(icon), len(icon[0])
    ground = set()
    todo = [(x, y) for y in range(h) for x in range(w)
            if (x in (0, w - 1) or y in (0, h - 1)) and icon[y][x] == LIGHT]
    while todo:
        x, y = todo.pop()
        if (x, y) in ground or not (0 <= x < w and 0 <= y < h) or icon[y][x] != LIGHT:
            continue
        ground.add((x, y))
        todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]

    pal = [c for _, c in read_palette()]
    k, n = APP_ICON_SCALE, APP_ICON_SIZE
    left, top = (n - k * w) // 2, (n - k * h) // 2
    px = [[0] * n for _ in range(n)]
    for y in range(h):
        for x in range(w):
            if (x, y) not in ground:
                v = 1 + pal.index(icon[y][x])
                for yy in range(top + k * y, top + k * y + k):
                    px[yy][left + k * x:left + k * x + k] = [v] * k

    raw = pngio.filtered_data(pngio.pack_rows(px, n, 8), [0] * n)
    return (pngio.SIGNATURE + pngio.ihdr(n, n, 8, 3)
            + pngio.chunk(b"PLTE", bytes(c for rgb in [LIGHT] + pal for c in rgb))
            + pngio.chunk(b"tRNS", b"\x00")
            + pngio.chunk(b"IDAT", zlib.compress(raw, 9))
            + pngio.chunk(b"IEND", b""))


# ------------------------------------------------------------ enlarged views

def scale(rgb, k):
    return [[c for c in row for _ in range(k)] for row in rgb for _ in range(k)]


def write_docs():
    os.makedirs(DOCS, exist_ok=True)
    pics = build_pixels()
    # ruler with the large icon of sound 0 in its frame, the strip below
    ruler = [list(r) for r in ruler_rgb()]
    strip = largeicon_rgb()
    for y in range(14):
        ruler[4 + y][4:20] = strip[y][0:16]
    gap = [[(255, 255, 255)] * 240 for _ in range(4)]
    canvas = ([row + [(255, 255, 255)] * 6 for row in ruler] + gap + strip)
    pngio.write_rgb(os.path.join(DOCS, "ruler-4x.png"), scale(canvas, 4))
    # notice as the editor shows it: red copied from green, so text is black
    w, h, _, _, pal, px = pics["error.png"]
    shown = [[(pal[v][1], pal[v][1], pal[v][2]) for v in row] for row in px]
    pngio.write_rgb(os.path.join(DOCS, "notice-4x.png"), scale(shown, 4))
    # the debug font
    w, h, _, _, _, px = pics["dbg_txt.png"]
    font = [[(255, 255, 255) if v else (0, 0, 0) for v in row] for row in px]
    pngio.write_rgb(os.path.join(DOCS, "font-2x.png"), scale(font, 2))


# ------------------------------------------------------------ self-test

def self_test():
    """Decode the committed images with pngio and check the layout rules the
    editor and the debug overlay depend on."""
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)

    pal_colours = {c for _, c in read_palette()}
    img = {}
    for name in ORDER:
        with open(os.path.join(RES, name), "rb") as f:
            data = f.read()
        expect(len(data) == SIZES[name], "%s: %d bytes, want %d" % (name, len(data), SIZES[name]))
        d = pngio.decode(data)
        img[name] = d
        kinds = [k for k in d["chunks"] if k != b"IDAT"]
        want = [b"IHDR", b"IEND"] if name == "dbg_txt.png" else [b"IHDR", b"PLTE", b"IEND"]
        expect(kinds == want, "%s: chunks %r" % (name, d["chunks"]))
        idat = [i for i, k in enumerate(d["chunks"]) if k == b"IDAT"]
        expect(idat == list(range(idat[0], idat[0] + len(idat))), "%s: IDATs not consecutive" % name)

    def fmt(name, w, h, depth, ctype, entries):
        d = img[name]
        got = (d["width"], d["height"], d["bit_depth"], d["colour_type"],
               len(d["palette"]) if d["palette"] else 0)
        expect(got == (w, h, depth, ctype, entries), "%s: format %r" % (name, got))

    fmt("dbg_txt.png", 128, 256, 1, 0, 0)
    fmt("error.png", 234, 90, 1, 3, 2)
    fmt("largeicon.png", 240, 14, 8, 3, 16)
    fmt("ruler.png", 234, 20, 8, 3, 16)

    # font: grey 1 bit, so samples are 0 (black) or 1 (white)
    font = img["dbg_txt.png"]["rows"]

    def cell(b):
        x0, y0 = 8 * (b % 16), 16 * (b // 16)
        return [[font[y0 + y][x0 + x] for x in range(8)] for y in range(16)]

    a = cell(65)
    on = [(x, y) for y in range(16) for x in range(8) if a[y][x]]
    expect(min(x for x, _ in on) == 0 and max(x for x, _ in on) == 6, "font: A columns")
    expect(min(y for _, y in on) == 1 and max(y for _, y in on) == 13, "font: A rows")
    expect(cell(65) == [[font[64 + y][8 + x] for x in range(8)] for y in range(16)],
           "font: A cell at x 8-15, y 64-79")
    for b in (0, 32, 255):
        expect(not any(map(any, cell(b))), "font: cell %d not blank" % b)
    expect(all(map(all, cell(219))), "font: cell 219 not full")
    for b in list(range(48, 58)) + list(range(65, 91)) + list(range(97, 123)):
        g = cell(b)
        pts = [(x, y) for y in range(16) for x in range(8) if g[y][x]]
        expect(pts and max(x for x, _ in pts) <= 6 and min(y for _, y in pts) >= 1,
               "font: glyph %d outside columns 0-6 / below row 1" % b)
        if chr(b) not in "gjpqy":
            expect(max(y for _, y in pts) <= 13, "font: glyph %d below row 13" % b)
    for b in (179, 186, 197, 206, 216, 215):   # vertical strokes meet top and bottom
        g = cell(b)
        expect(any(g[0]) and any(g[15]), "font: box glyph %d does not reach top/bottom" % b)
    for b in (196, 205, 197, 206, 216, 215):   # horizontal strokes meet both sides
        g = cell(b)
        expect(any(r[0] for r in g) and any(r[7] for r in g),
               "font: box glyph %d does not reach the sides" % b)

    # notice
    n = img["error.png"]
    pal = n["palette"]
    expect(pal[0] == GREY and pal[1] == RED, "notice: palette %r" % pal)
    expect(pal[0][0] == pal[0][1] and pal[1][1] == 0, "notice: ground r!=g or text g!=0")
    rows = n["rows"]
    expect(rows[0] == [0] * 234, "notice: row 0 not empty")
    ok = [(x, y) for y in range(81, 90) for x in range(192, 234) if rows[y][x]]
    expect(ok and min(x for x, _ in ok) == 194 and max(x for x, _ in ok) == 231
           and min(y for _, y in ok) == 82 and max(y for _, y in ok) == 88,
           "notice: OK label not at x 194-231, y 82-88")
    hover = [(x, y) for y in range(77, 90) for x in range(187, 234)
             if rows[y][x] and not (x >= 194 and y >= 82)]
    expect(not hover, "notice: ink in the hover corner outside the label: %r" % hover[:5])
    sig = [(x, y) for y in range(81, 90) for x in range(0, 192) if rows[y][x]]
    expect(sig and min(x for x, _ in sig) >= 17 and max(x for x, _ in sig) <= 100
           and max(y for _, y in sig) <= 88, "notice: signature outside x 17-100, y 81-88")
    first = [(x, y) for y in range(1, 9) for x in range(234) if rows[y][x]]
    expect(first and min(x for x, _ in first) == 1 and min(y for _, y in first) == 1,
           "notice: first line does not start at (1, 1)")

    # large icons
    li = img["largeicon.png"]
    lp = li["palette"]
    expect(set(lp) == pal_colours and len(set(lp)) == 16, "largeicon: palette is not the sixteen colours")
    for i in range(15):
        x0 = 16 * i
        inked = [(x, y) for y in range(14) for x in range(x0, x0 + 16)
                 if lp[li["rows"][y][x]] != LIGHT]
        expect(inked, "largeicon: icon %d empty" % i)
        xs = [x for x, _ in inked]
        expect(max(xs) - min(xs) >= 11, "largeicon: icon %d does not fill its cell" % i)

    # ruler
    ru = img["ruler.png"]
    rp = ru["palette"]
    expect(set(rp) == pal_colours and len(set(rp)) == 16, "ruler: palette is not the sixteen colours")
    c = [[rp[v] for v in row] for row in ru["rows"]]
    for x in range(234):
        expect(c[0][x] == GREY and c[19][x] == GREY, "ruler: row 0/19 at x %d" % x)
    for y in range(20):
        expect(c[y][0] == GREY and c[y][23] == GREY and c[y][233] == GREY,
               "ruler: column 0/23/233 at y %d" % y)
    for y in range(3, 19):
        for x in range(1, 23):
            inside = 4 <= x <= 19 and 4 <= y <= 17
            hole = x in (2, 21) and y in (4, 7, 10, 13, 16)
            want = LIGHT if inside else WHITE if hole else BLACK
            expect(c[y][x] == want, "ruler: frame pixel (%d, %d)" % (x, y))
    for x in range(1, 23):
        for y in (0, 1, 2, 19):
            expect(c[y][x] == GREY, "ruler: above/below frame (%d, %d)" % (x, y))
    for i in range(15):
        x0 = 24 + 14 * i
        for y in range(5, 19):
            for x in range(x0, x0 + 13):
                border = x in (x0, x0 + 12) or y in (5, 18)
                if border:
                    expect(c[y][x] == BLACK, "ruler: box %d border (%d, %d)" % (i, x, y))
        expect(any(c[y][x] != WHITE for y in range(6, 18) for x in range(x0 + 1, x0 + 12)),
               "ruler: box %d has no picture" % i)
        expect(all(c[y][x0 + 13] == GREY for y in range(20)), "ruler: gap column %d" % (x0 + 13))
        for y in (3, 4):
            expect(all(c[y][x] == GREY for x in range(x0, x0 + 14) if x < 125),
                   "ruler: above box %d" % i)
    expect(x0 + 12 == 232, "ruler: last box end")

    # program icon: square, clear corners, sound 0's icon in the middle
    with open(os.path.join(RES, APP_ICON), "rb") as f:
        ic = pngio.decode(f.read())
    n = APP_ICON_SIZE
    expect((ic["width"], ic["height"], ic["bit_depth"], ic["colour_type"]) == (n, n, 8, 3),
           "%s: format" % APP_ICON)
    expect(b"tRNS" in ic["chunks"], "%s: no transparency" % APP_ICON)
    expect(all(ic["rows"][y][x] == 0 for x in (0, n - 1) for y in (0, n - 1)),
           "%s: corners not clear" % APP_ICON)
    expect(ic["rows"][n // 2][n // 2] != 0, "%s: centre is clear" % APP_ICON)

    # The five PNG filters against answers worked by hand (a row 10 20 30 below
    # 5 5 5, one byte a pixel), and each back through the decoder.
    above, row = bytes([5, 5, 5]), bytes([10, 20, 30])
    answers = {0: [10, 20, 30], 1: [10, 10, 10], 2: [5, 15, 25], 3: [8, 13, 18], 4: [5, 10, 10]}
    for ftype, want in answers.items():
        got = list(pngio.filter_row(ftype, row, above, 1)[1:])
        expect(got == want, "filter %d gives %r, not %r" % (ftype, got, want))
        png = (pngio.SIGNATURE + pngio.ihdr(3, 2, 8, 0)
               + pngio.chunk(b"IDAT", zlib.compress(pngio.filtered_data([above, row], [ftype, ftype])))
               + pngio.chunk(b"IEND", b""))
        rows = [bytes(r) for r in pngio.decode(png)["rows"]]
        expect(rows == [above, row], "filter %d does not decode back: %r" % (ftype, rows))

    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return not failures


# ------------------------------------------------------------ main

def main(argv):
    if "--self-test" in argv:
        return 0 if self_test() else 1
    if "--docs" in argv:
        write_docs()
        return 0
    built = build_all()
    if "--check" in argv:
        bad = 0
        for name in ORDER + [APP_ICON]:
            path = os.path.join(RES, name)
            try:
                with open(path, "rb") as f:
                    old = f.read()
            except OSError:
                old = None
            if old != built[name]:
                print("differs: resources/%s" % name)
                bad += 1
        if bad:
            print("(zlib %s)" % zlib.ZLIB_RUNTIME_VERSION)
            return 1
        print("all five images are reproduced byte for byte")
        return 0
    for name in ORDER + [APP_ICON]:
        with open(os.path.join(RES, name), "wb") as f:
            f.write(built[name])
        print("wrote resources/%s (%d bytes)" % (name, len(built[name])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
