#pragma once

#include "model/TonkelModel.h"

// The editor's geometry: its hit tests, its shader's uniforms and the tests'
// picture of the view all read it here, so they cannot drift apart. Image
// positions are in image pixels counted from the top-left; the view shows
// every image at twice its size.
namespace RulerLayout
{
constexpr int zoom = 2;

// The ruler and the notice share one width.
constexpr int imageWidth = 234;
constexpr int rulerImageHeight = 20;
constexpr int noticeImageHeight = 90;

constexpr int viewWidth = zoom * imageWidth;
constexpr int rulerHeight = zoom * rulerImageHeight;
constexpr int noticeHeight = zoom * noticeImageHeight;

// One ruler cell and one large icon per sound.
constexpr int slots = tonkel::model::numSounds;

//==============================================================================
// The large icons lie side by side in one strip; the current one is drawn in
// the empty box at the ruler's left end.
constexpr int iconWidth = 16;
constexpr int iconHeight = 14;
constexpr int iconStripWidth = slots * iconWidth;
constexpr int iconBoxX = 4;
constexpr int iconBoxY = 4;

// The vertex stage's pos for a quad of w x h image pixels at (x, y) on the
// ruler: its size as a fraction of the view, then its lower-left corner's
// offset from (-1, -1) in device coordinates. One float division each: the
// nearest float to the exact fraction.
struct QuadPlacement
{
    float width, height, left, bottom;
};

constexpr QuadPlacement placeOnRuler (int x, int y, int w, int h)
{
    return { (float) w / (float) imageWidth,
             (float) h / (float) rulerImageHeight,
             (float) (2 * x) / (float) imageWidth,
             (float) (2 * (rulerImageHeight - y - h)) / (float) rulerImageHeight };
}

constexpr QuadPlacement iconQuad = placeOnRuler (iconBoxX, iconBoxY, iconWidth, iconHeight);

static_assert (iconQuad.width == 0.06837607f && iconQuad.height == 0.7f
               && iconQuad.left == 0.034188036f && iconQuad.bottom == 0.2f,
               "the large icon's quad must not move by a bit");

//==============================================================================
// The ruler's small icons answer to clicks in cells that reach its bottom
// row; the column after each cell is a gap.
constexpr int firstCellX = 24;
constexpr int cellPitch = 14;
constexpr int cellTop = 5;
constexpr int cellBottom = rulerImageHeight - 1;
constexpr int lastColumn = imageWidth - 1;

// The sound a click on ruler-image pixel (cx, cy) selects, or -1 for none.
constexpr int slotAt (int cx, int cy)
{
    if (cx < firstCellX || cx > lastColumn || cy < cellTop || cy > cellBottom)
        return -1;

    if ((cx - firstCellX) % cellPitch == cellPitch - 1)
        return -1;

    return (cx - firstCellX) / cellPitch;
}

// The last column is always a gap: no click lands past the last sound.
static_assert (slotAt (lastColumn, cellTop) == -1 && slotAt (lastColumn - 1, cellTop) == slots - 1);

//==============================================================================
// Moving into the notice's bottom-right corner from this view pixel arms its
// OK button; a click anywhere then dismisses the notice.
constexpr int closeAreaX = 384;
constexpr int closeAreaY = 162;

// The shader keeps the notice's red while the button is armed in the corner
// from these texture coordinates (v counts up from the bottom); it tells the
// notice from the ruler and the icon strip by a height between theirs.
constexpr float okCornerU = 0.8f;
constexpr float okCornerV = 0.15f;
constexpr float noticeMinRes = 80.0f;

static_assert (rulerImageHeight < noticeMinRes && iconHeight < noticeMinRes && noticeImageHeight > noticeMinRes);

// How many pixel centres of a row lie before a distance along it, and how
// many lie at or before it (distances of zero or more).
constexpr int centresBefore (double distance)
{
    const double last = distance - 0.5;
    return (int) last < last ? (int) last + 1 : (int) last;
}

constexpr int centresUpTo (double distance) { return (int) (distance + 0.5); } // NOLINT(bugprone-incorrect-roundings): distances are never negative, and std::lround is not constexpr

// The corner the shader keeps red, in view pixels from the top-left: a
// little larger than the close area.
constexpr int okCornerX = centresBefore ((double) okCornerU * viewWidth);
constexpr int okCornerY = noticeHeight - centresUpTo ((double) okCornerV * noticeHeight);

static_assert (okCornerX <= closeAreaX && okCornerY <= closeAreaY);
} // namespace RulerLayout
