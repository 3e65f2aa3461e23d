// The four embedded images: their bytes, their lookup, what decodes from
// them, and that both modules export them.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// One image as the tests expect it. The size field is what the embedded data declares, while
// expectedSize is the literal it must equal. Bit depth and colour type use the PNG header's own
// codes: type 0 is greyscale, type 3 is palette.
struct Resource
{
    const char* name;
    const char* originalName;
    const char* data;
    int size;
    int expectedSize;
    int width, height, bitDepth, colourType;
};

// The order matters: the lookup test compares entry i here with entry i of the embedded name
// lists.
const std::vector<Resource>& resources()
{
    static const std::vector<Resource> table {
        { "dbg_txt_png",   "dbg_txt.png",   BinaryData::dbg_txt_png,   BinaryData::dbg_txt_pngSize,   1827, 128, 256, 1, 0 },
        { "error_png",     "error.png",     BinaryData::error_png,     BinaryData::error_pngSize,     966,  234, 90,  1, 3 },
        { "largeicon_png", "largeicon.png", BinaryData::largeicon_png, BinaryData::largeicon_pngSize, 883,  240, 14,  8, 3 },
        { "ruler_png",     "ruler.png",     BinaryData::ruler_png,     BinaryData::ruler_pngSize,     781,  234, 20,  8, 3 },
    };
    return table;
}

using Rgb = std::tuple<int, int, int>;

// The sixteen colours allowed in the ruler and the large icons. No channel goes above 248, so a
// pure 255 white is not a member.
const std::set<Rgb> editorPalette {
    { 0, 0, 0 }, { 0, 0, 248 }, { 0, 128, 64 }, { 0, 248, 0 }, { 0, 248, 248 }, { 128, 96, 0 },
    { 128, 128, 128 }, { 192, 0, 192 }, { 192, 64, 32 }, { 192, 192, 192 }, { 240, 240, 240 },
    { 248, 0, 0 }, { 248, 128, 0 }, { 248, 192, 128 }, { 248, 248, 0 }, { 248, 248, 248 }
};

// This white is 248, not 255. The font image uses full white, so its tests spell out 255 instead.
const Rgb black { 0, 0, 0 }, white { 248, 248, 248 }, grey { 192, 192, 192 }, lightGrey { 240, 240, 240 }, red { 248, 0, 0 };

// Drops alpha, so two pixels that differ only in transparency compare equal.
Rgb rgb (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return { c.getRed(), c.getGreen(), c.getBlue() };
}

// The cache may return the same shared picture for repeated calls on the same data, so treat the
// result as read-only.
juce::Image decode (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

struct Chunk
{
    std::string type;
    std::vector<unsigned char> body;
};

// Walks the PNG chunk by chunk after the 8-byte signature. Each chunk is a 4-byte big-endian
// length, a 4-byte type, the body and a 4-byte checksum, so it takes 12 bytes plus its body. A
// 13-byte IHDR at offset 8 puts the next chunk at 8 + 12 + 13 = 33. Checksums are skipped, not
// verified.
std::vector<Chunk> chunksOf (const char* data, int size)
{
    std::vector<Chunk> chunks;
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    int at = 8;
    while (at + 12 <= size)
    {
        const int length = (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        // A bad length ends the walk early. The offset then falls short of the size, and the check
        // after the loop reports it, while the chunks read so far are still returned.
        if (length < 0 || at + 12 + length > size)
            break;
        chunks.push_back ({ std::string (data + at + 4, 4), { bytes + at + 8, bytes + at + 8 + length } });
        at += 12 + length;
    }
    EXPECT_EQ (at, size) << "chunks do not end at the counted size";
    return chunks;
}

// Finds the smallest rectangle around the pixels that differ from the ground colour, or an empty
// one if none do. The result is in image coordinates, not relative to the area, and its right and
// bottom edges are exclusive. Passing the ink colour as the ground turns it round: an empty result
// then means the area is solidly that colour.
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, Rgb ground)
{
    juce::Rectangle<int> ink;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (rgb (image, x, y) != ground)
            {
                const juce::Rectangle<int> dot (x, y, 1, 1);
                ink = any ? ink.getUnion (dot) : dot;
                any = true;
            }
    return ink;
}
} // namespace

// Every resource by its name: pointer, size, a whole PNG of the listed kind
// ending exactly at the counted size, then two zero bytes.
TEST (EmbeddedImages, LookupGivesEachWholePng)
{
    // Must hold before the loop, which indexes the name lists by position.
    ASSERT_EQ (BinaryData::namedResourceListSize, 4);

    for (size_t i = 0; i < resources().size(); ++i)
    {
        const auto& r = resources()[i];
        SCOPED_TRACE (r.name);

        EXPECT_STREQ (BinaryData::namedResourceList[i], r.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], r.originalName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.name), r.originalName);

        // Starts at a value no resource has, so a lookup that leaves the size untouched is
        // noticed.
        int size = -1;
        // Compares addresses, not contents: the lookup has to return the embedded array itself.
        EXPECT_EQ (BinaryData::getNamedResource (r.name, size), r.data);
        EXPECT_EQ (size, r.expectedSize);
        // Stops the test here on a mismatch, since the reads below use this size to find the end
        // of the data.
        ASSERT_EQ (r.size, r.expectedSize);

        const unsigned char signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        EXPECT_EQ (std::memcmp (r.data, signature, 8), 0);

        // The closing IEND chunk in full: zero length, type, and the checksum that is the same for
        // every empty IEND.
        const unsigned char end[] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 };
        EXPECT_EQ (std::memcmp (r.data + r.size - 12, end, 12), 0);
        EXPECT_EQ (r.data[r.size], 0);
        EXPECT_EQ (r.data[r.size + 1], 0);

        const auto chunks = chunksOf (r.data, r.size);
        std::vector<std::string> types;
        // Neighbouring chunks of one type are folded together, because a PNG may split its pixel
        // data over several IDAT chunks.
        for (const auto& c : chunks)
            if (types.empty() || types.back() != c.type)
                types.push_back (c.type);

        // The list is exact, so an extra chunk such as text or gamma fails too. Only palette
        // images carry a PLTE, and it has to come before the pixel data.
        const std::vector<std::string> expectedTypes = r.colourType == 3
            ? std::vector<std::string> { "IHDR", "PLTE", "IDAT", "IEND" }
            : std::vector<std::string> { "IHDR", "IDAT", "IEND" };
        EXPECT_EQ (types, expectedTypes);

        ASSERT_FALSE (chunks.empty());
        // The IHDR body holds width in bytes 0-3, height in 4-7, then bit depth, colour type,
        // compression, filter and interlace method. Its length is asserted first because the lines
        // below index up to byte 12.
        const auto& h = chunks.front().body;
        ASSERT_EQ (h.size(), 13u);
        EXPECT_EQ ((h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3], r.width);
        EXPECT_EQ ((h[4] << 24) | (h[5] << 16) | (h[6] << 8) | h[7], r.height);
        EXPECT_EQ (h[8], r.bitDepth);
        EXPECT_EQ (h[9], r.colourType);
        EXPECT_EQ (h[12], 0) << "interlaced";

        for (const auto& c : chunks)
        {
            if (c.type != "PLTE")
                continue;

            std::set<Rgb> palette;
            for (size_t p = 0; p + 2 < c.body.size(); p += 3)
                palette.insert ({ c.body[p], c.body[p + 1], c.body[p + 2] });

            // The notice is recognised by its dimensions. Its palette is compared byte for byte,
            // so grey must be index 0 and red index 1; for the other palette images the order of
            // the entries is left open.
            if (r.width == 234 && r.height == 90)
                EXPECT_EQ (c.body, (std::vector<unsigned char> { 192, 192, 192, 248, 0, 0 }));
            else
                EXPECT_EQ (palette, editorPalette) << "all sixteen colours, each once";
        }
    }
}

TEST (EmbeddedImages, LookupMissesAndHashCollisions)
{
    struct Case { const char* name; const char* expected; int expectedSize; };
    // JUCE's generated lookup hashes with hash = 31 * hash + character. The endings "ng" and "oH"
    // agree: 31 * 110 + 103 = 3513 and 31 * 111 + 72 = 3513. With 0xcc taken as -52, "s\xcc" gives
    // 31 * 115 - 52 = 3513 as well; taken as 204 it would give 3769 and miss.
    const Case cases[] {
        { "ruler.png",        nullptr,               0 },
        { nullptr,            nullptr,               0 },
        { "",                 nullptr,               0 },
        { "RULER_PNG",        nullptr,               0 },
        // The lookup switches on a hash, not on the name: these share
        // ruler_png's hash, the second only if bytes above 0x7f count as negative.
        { "ruler_poH",        BinaryData::ruler_png, 781 },
        { "ruler_ps\xcc",     BinaryData::ruler_png, 781 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name == nullptr ? "(null)" : c.name);
        // A miss has to write zero over this value, not merely return null.
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.expected);
        EXPECT_EQ (size, c.expectedSize);
    }

    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("ruler.png"), nullptr);
    // Unlike the data lookup, the file name lookup must reject a name that only shares the hash.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("ruler_poH"), nullptr);
}

// Measures the decoded pictures, whereas the lookup test reads the sizes from the header bytes.
TEST (EmbeddedImages, DecodedSizes)
{
    for (const auto& r : resources())
    {
        const auto image = decode (r.data, r.size);
        ASSERT_TRUE (image.isValid()) << r.name;
        EXPECT_EQ (image.getWidth(), r.width) << r.name;
        EXPECT_EQ (image.getHeight(), r.height) << r.name;
    }
}

// The log draws the font one texel per pixel from a 16 x 16 grid of 8 x 16 cells.
TEST (EmbeddedImages, FontCells)
{
    const auto font = decode (BinaryData::dbg_txt_png, BinaryData::dbg_txt_pngSize);
    // The character code picks the cell row by row: 219 is column 11 of row 13, so its cell starts
    // at (88, 208).
    auto cell = [] (int b) { return juce::Rectangle<int> (8 * (b % 16), 16 * (b / 16), 8, 16); };

    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // Every texel is pure black or pure white, so any one channel carries the whole glyph.
            const auto c = rgb (font, x, y);
            ASSERT_TRUE (c == Rgb (0, 0, 0) || c == Rgb (255, 255, 255)) << x << "," << y;
        }

    // Capital A spans exactly columns 0-6 and rows 1-13 of its cell.
    EXPECT_EQ (cell ('A'), juce::Rectangle<int> (8, 64, 8, 16));
    EXPECT_EQ (inkBounds (font, cell ('A'), black), juce::Rectangle<int> (8, 65, 7, 13));

    for (int b : { 0, 32, 255 })
        EXPECT_TRUE (inkBounds (font, cell (b), black).isEmpty()) << "byte " << b << " should be blank";

    // White is the ground here, so an empty result means that no pixel of the cell is black.
    EXPECT_TRUE (inkBounds (font, cell (219), Rgb (255, 255, 255)).isEmpty()) << "219 is the full block";

    // Box drawing joins its neighbours: the cross reaches all four edges.
    EXPECT_EQ (inkBounds (font, cell (197), black), cell (197));

    // Ordinary letters and digits keep to their box, descenders apart.
    for (int b = '0'; b <= 'z'; ++b)
        if (juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) b))
        {
            const auto ink = inkBounds (font, cell (b), black);
            EXPECT_FALSE (ink.isEmpty()) << (char) b;
            // The right edge is exclusive, so this keeps column 7 of the cell blank, and the next
            // check keeps row 0 blank. Those gaps separate characters drawn in touching cells.
            EXPECT_LE (ink.getRight(), cell (b).getX() + 7) << (char) b;
            EXPECT_GE (ink.getY(), cell (b).getY() + 1) << (char) b;
        }
}

// The editor turns the notice's red into black by copying green into red, and
// keeps red only in the hovered OK corner.
TEST (EmbeddedImages, NoticeColoursAndOkCorner)
{
    const auto notice = decode (BinaryData::error_png, BinaryData::error_pngSize);
    int textPixels = 0;

    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 234; ++x)
        {
            const auto c = rgb (notice, x, y);
            // Copying green into red works only with these two colours: grey (192, 192, 192) stays
            // as it is, and red (248, 0, 0) becomes (0, 0, 0).
            ASSERT_TRUE (c == grey || c == red) << x << "," << y;
            textPixels += c == red;
        }

    // A plain grey picture would pass the colour check above, so some amount of text is required
    // as well.
    EXPECT_GT (textPixels, 500);

    // The close area (x >= 192, y >= 81) and the larger corner that shows red
    // while hovered (x >= 187.2, y >= 76.5) hold the label and nothing else.
    EXPECT_EQ (inkBounds (notice, { 192, 81, 42, 9 }, grey), juce::Rectangle<int> (194, 82, 38, 7));
    // The same box as for the smaller area shows that the extra strip to the left and above holds
    // no ink.
    EXPECT_EQ (inkBounds (notice, { 187, 77, 47, 13 }, grey), juce::Rectangle<int> (194, 82, 38, 7));

    // Text lines from (1, 1), eight rows apart; the signature within x 17-100.
    EXPECT_TRUE (inkBounds (notice, { 0, 0, 234, 1 }, grey).isEmpty());
    EXPECT_TRUE (inkBounds (notice, { 0, 0, 1, 90 }, grey).isEmpty());
    // Ten lines of eight rows fill rows 1 to 80, which is why the signature is looked for from row
    // 81.
    for (int line = 0; line < 10; ++line)
        EXPECT_FALSE (inkBounds (notice, { 1, 1 + 8 * line, 233, 8 }, grey).isEmpty()) << "line " << line + 1;
    // The strip ends at x 179, before the label that starts at x 194 in the same rows.
    const auto signature = inkBounds (notice, { 0, 81, 180, 9 }, grey);
    EXPECT_GE (signature.getX(), 17);
    EXPECT_LE (signature.getRight(), 101);
}

// The click test and the icon placement rely on the ruler's grid to the pixel.
TEST (EmbeddedImages, RulerGridAndFrame)
{
    const auto ruler = decode (BinaryData::ruler_png, BinaryData::ruler_pngSize);

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 234; ++x)
            ASSERT_EQ (editorPalette.count (rgb (ruler, x, y)), 1u) << x << "," << y;

    auto expectAll = [&] (juce::Rectangle<int> area, Rgb colour, const char* what)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                EXPECT_EQ (rgb (ruler, x, y), colour) << what << " at " << x << "," << y;
    };

    // Only columns 0 to 124 are required to be plain here; nothing is claimed about the rows above
    // the boxes further right.
    expectAll ({ 0, 0, 125, 3 }, grey, "ground above the boxes");
    expectAll ({ 0, 19, 234, 1 }, grey, "row 19");
    expectAll ({ 0, 0, 1, 20 }, grey, "column 0");
    expectAll ({ 23, 0, 1, 20 }, grey, "column 23");
    expectAll ({ 233, 0, 1, 20 }, grey, "column 233");
    expectAll ({ 1, 0, 22, 3 }, grey, "above the frame");

    // The frame: black, sprocket holes at x 2 and 21, an empty 16 x 14 inside.
    for (int y = 3; y <= 18; ++y)
        for (int x = 1; x <= 22; ++x)
        {
            // Columns 4-19 and rows 4-17 give exactly the size of one cell in the large icon
            // strip. The holes repeat every three rows from 4 to 16.
            const bool inside = x >= 4 && x <= 19 && y >= 4 && y <= 17;
            const bool hole = (x == 2 || x == 21) && (y == 4 || y == 7 || y == 10 || y == 13 || y == 16);
            EXPECT_EQ (rgb (ruler, x, y), inside ? lightGrey : hole ? white : black) << x << "," << y;
        }

    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE ("box " + std::to_string (i));
        // Boxes are 13 wide with one gap column, hence the pitch of 14. The last one starts at 24
        // + 14 * 14 = 220, ends at 232, and its gap is column 233, the image's last.
        const int left = 24 + 14 * i;
        // Starts at row 4 rather than 0, since the area above the right-hand boxes need not be
        // grey.
        expectAll ({ left + 13, 4, 1, 16 }, grey, "gap column");
        expectAll ({ left, 5, 13, 1 }, black, "top border");
        expectAll ({ left, 18, 13, 1 }, black, "bottom border");
        expectAll ({ left, 5, 1, 14 }, black, "left border");
        expectAll ({ left + 12, 5, 1, 14 }, black, "right border");
        // Looks only inside the border, where any pixel that is not white counts as part of the
        // icon.
        EXPECT_FALSE (inkBounds (ruler, { left + 1, 6, 11, 12 }, white).isEmpty()) << "small icon";
        if (left < 125)
            expectAll ({ left, 0, 14, 5 }, grey, "above the box");
    }
}

// Icon i of the strip is picked by shifting across i whole icon widths.
TEST (EmbeddedImages, LargeIconPitch)
{
    const auto strip = decode (BinaryData::largeicon_png, BinaryData::largeicon_pngSize);
    // Holds each icon's full pixel list, so two identical icons would collapse into one entry and
    // leave fewer than 15.
    std::set<std::vector<Rgb>> distinct;

    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE ("icon " + std::to_string (i));
        const juce::Rectangle<int> cell (16 * i, 0, 16, 14);
        std::vector<Rgb> pixels;
        for (int y = 0; y < 14; ++y)
            for (int x = cell.getX(); x < cell.getRight(); ++x)
            {
                pixels.push_back (rgb (strip, x, y));
                EXPECT_EQ (editorPalette.count (pixels.back()), 1u) << x << "," << y;
            }
        distinct.insert (pixels);

        // The picture fills its cell nearly edge to edge, so a shifted pitch
        // would cut into a neighbour.
        const auto ink = inkBounds (strip, cell, lightGrey);
        // At least 12 of the 16 columns and 10 of the 14 rows must be covered.
        EXPECT_GE (ink.getWidth(), 12);
        EXPECT_GE (ink.getHeight(), 10);
        EXPECT_TRUE (ink.getX() >= cell.getX() && ink.getRight() <= cell.getRight());
    }

    EXPECT_EQ (distinct.size(), 15u);
}

// Every module carries the image arrays and the lookup in its exported symbols.
TEST (EmbeddedImages, ExportedFromEveryModule)
{
    // Spelled as nm prints demangled names: functions carry their parameter types, with const
    // after char, while arrays are bare names. The comparison is by whole string, so a changed
    // signature fails.
    const juce::StringArray expected {
        "BinaryData::dbg_txt_png", "BinaryData::error_png", "BinaryData::largeicon_png", "BinaryData::ruler_png",
        "BinaryData::namedResourceList", "BinaryData::originalFilenames",
        "BinaryData::getNamedResource(char const*, int&)",
        "BinaryData::getNamedResourceOriginalFilename(char const*)"
    };

    // The build supplies the module paths as one string separated by bars.
    const auto modules = juce::StringArray::fromTokens (TONKEL_MODULE_LIBRARIES, "|", "");
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE (modules.isEmpty());

    for (const auto& module : modules)
    {
        SCOPED_TRACE (module);
        ASSERT_TRUE (juce::File (module).existsAsFile());

        juce::ChildProcess nm;
        // Lists the defined dynamic symbols only, with C++ names demangled. Passing the arguments
        // as an array keeps a path with spaces in one piece.
        ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", "-C", module }));
        // Reads until nm closes its output, before the exit code is asked for.
        const auto output = nm.readAllProcessOutput();
        ASSERT_EQ (nm.getExitCode(), 0u);

        juce::StringArray names;
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            // "<address> <type> <name>"; data and text both count as exported definitions.
            const auto name = line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false);
            // Cutting after the second space, instead of splitting at every space, keeps names
            // such as "getNamedResource(char const*, int&)" whole.
            names.add (name);
        }

        for (const auto& symbol : expected)
            EXPECT_TRUE (names.contains (symbol)) << symbol;
    }
}
