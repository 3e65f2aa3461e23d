#pragma once

// The picture the editor should show, compared pixel by pixel with what the X
// server has on the screen: shared by the editor tests, which open the editor
// themselves, and the standalone program's tests, which find it in the
// program's window.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"
#include "editor/RulerLayout.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace editortest
{
inline juce::Image decode (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

inline const juce::Image& rulerImage()  { static const auto i = decode (BinaryData::ruler_png, BinaryData::ruler_pngSize); return i; }
inline const juce::Image& iconImage()   { static const auto i = decode (BinaryData::largeicon_png, BinaryData::largeicon_pngSize); return i; }
inline const juce::Image& noticeImage() { static const auto i = decode (BinaryData::error_png, BinaryData::error_pngSize); return i; }
inline const juce::Image& fontImage()   { static const auto i = decode (BinaryData::dbg_txt_png, BinaryData::dbg_txt_pngSize); return i; }

// The picture the editor should show: the images at twice their size (the
// large icon in the ruler's box, the notice's red shown black outside the
// hovered corner), with the log's display lines stacked from the bottom in
// 8 x 16 cells whose bottom-left starts 1% of the view in from each edge.
struct View
{
    bool notice = false;
    bool hovered = false;
    int sound = 0;
    std::vector<std::string> linesFromBottom;

    int width() const { return RulerLayout::viewWidth; }
    int height() const { return notice ? RulerLayout::noticeHeight : RulerLayout::rulerHeight; }

    juce::Colour sceneAt (int x, int y) const
    {
        using namespace RulerLayout;

        if (notice)
        {
            const auto c = noticeImage().getPixelAt (x / zoom, y / zoom);
            const bool keepRed = hovered && x >= okCornerX && y >= okCornerY;
            return keepRed ? c : juce::Colour (c.getGreen(), c.getGreen(), c.getBlue());
        }

        const auto box = juce::Rectangle<int> (iconBoxX, iconBoxY, iconWidth, iconHeight) * zoom;
        if (box.contains (x, y))
            return iconImage().getPixelAt (iconWidth * sound + (x - box.getX()) / zoom, (y - box.getY()) / zoom);

        return rulerImage().getPixelAt (x / zoom, y / zoom);
    }

    // The glyph texel of the log cell covering this pixel, if any.
    std::optional<juce::Colour> logAt (int x, int y) const
    {
        const double fromLeft = x + 0.5 - 0.01 * width();
        const double fromBottom = (height() - 1 - y) + 0.5 - 0.01 * height();
        if (fromLeft < 0.0 || fromBottom < 0.0)
            return {};

        const int column = (int) std::floor (fromLeft) / 8;
        const int gx = (int) std::floor (fromLeft) % 8;
        const int line = (int) std::floor (fromBottom) / 16;
        const int rowFromBottom = (int) std::floor (fromBottom) % 16;

        if (line >= (int) linesFromBottom.size() || column >= (int) linesFromBottom[(size_t) line].size())
            return {};

        const auto byte = (unsigned char) linesFromBottom[(size_t) line][(size_t) column];
        const auto texel = fontImage().getPixelAt (8 * (byte % 16) + gx, 16 * (byte / 16) + 15 - rowFromBottom);
        return juce::Colour (texel.getRed(), texel.getRed(), texel.getRed());
    }

    // Shown at a display scale: each view pixel covers scale x scale screen
    // pixels, as a sharp enlargement would.
    int scale = 1;

    juce::Colour at (int x, int y) const
    {
        x /= scale;
        y /= scale;
        if (auto glyph = logAt (x, y))
            return *glyph;
        return sceneAt (x, y);
    }
};

struct Comparison
{
    int mismatches = 0;
    std::string firstFew;
};

inline Comparison compare (const juce::Image& shot, const View& view)
{
    Comparison result;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            const auto got = shot.getPixelAt (x, y);
            const auto want = view.at (x, y);
            const int diff = juce::jmax (std::abs (got.getRed() - want.getRed()),
                                         std::abs (got.getGreen() - want.getGreen()),
                                         std::abs (got.getBlue() - want.getBlue()));
            if (diff > 2 && result.mismatches++ < 8)
                result.firstFew += " (" + std::to_string (x) + "," + std::to_string (y) + ") got "
                                 + got.toDisplayString (false).toStdString() + " want "
                                 + want.toDisplayString (false).toStdString();
        }
    return result;
}

#define EXPECT_SHOWS(shot, view) \
    do { const auto cmp = compare (shot, view); \
         EXPECT_EQ (cmp.mismatches, 0) << cmp.firstFew; } while (false)

// What is on the screen in the given area, as the X server has it.
inline juce::Image screenshotOf (juce::Rectangle<int> area)
{
    const auto file = juce::File::createTempFile (".png");

    juce::ChildProcess import;
    const bool started = import.start (juce::StringArray {
        "import", "-window", "root",
        "-crop", juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())
                     + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY()),
        "+repage", file.getFullPathName() });
    EXPECT_TRUE (started);
    import.waitForProcessToFinish (30000);

    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    EXPECT_EQ (image.getWidth(), area.getWidth());
    EXPECT_EQ (image.getHeight(), area.getHeight());
    return image.convertedToFormat (juce::Image::RGB);
}
} // namespace editortest
