/*
 * Shows a render's progress on stderr, in a style chosen once at the start, and prints only when
 * the whole percentage changes.
 */
#include "Progress.h"

#include "Wording.h"

#include <unistd.h>

#include <cstdio>

namespace tonkel::render
{
// A terminal gets the bar at any length; elsewhere the lines need more than 600 s, or 26460000
// samples at 44100 Hz. total is at least 1 because update divides by it.
Progress::Progress (bool enabled, juce::int64 totalSamples, double sampleRate)
    : style (! enabled                                          ? Style::none
             : isatty (STDERR_FILENO)                           ? Style::bar
             : (double) totalSamples > longRenderSeconds * sampleRate ? Style::lines
                                                                : Style::none),
      total (juce::jmax ((juce::int64) 1, totalSamples)),
      rate (sampleRate)
{
}

void Progress::update (juce::int64 samplesDone)
{
    const auto percent = (int) (100 * samplesDone / total);

    // lastPercent starts at -1, so 0% is shown too.
    if (style == Style::none || percent == lastPercent || (style == Style::lines && percent % 10 != 0))
        return;

    lastPercent = percent;

    if (style == Style::lines)
    {
        std::fprintf (stderr, "tonkel-render: %d%% (%s of %s)\n", percent,
                      describeLength ((double) samplesDone / rate).toRawUTF8(),
                      describeLength ((double) total / rate).toRawUTF8());
        return;
    }

    constexpr int width = 40;
    const auto filled = percent * width / 100;
    std::fprintf (stderr, "\r[%s%s] %3d%%",
                  juce::String::repeatedString ("#", filled).toRawUTF8(),
                  juce::String::repeatedString (".", width - filled).toRawUTF8(), percent);
    std::fflush (stderr);
}

void Progress::finish()
{
    // Still -1 if no bar was drawn, so no stray line break is printed.
    if (style == Style::bar && lastPercent >= 0)
        std::fprintf (stderr, "\n");
}

} // namespace tonkel::render
