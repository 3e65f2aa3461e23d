// How far a render has come, on stderr: a bar that redraws itself on a
// terminal; elsewhere (a log, a pipe), for a long render only, a line at each
// tenth, so that a script's log shows a long render moving.
#pragma once

#include <juce_core/juce_core.h>

namespace tonkel::render
{
class Progress
{
public:
    /** Renders of more than this much audio are long. */
    static constexpr double longRenderSeconds = 600.0;

    /** Shows nothing unless enabled; total and rate give the render's length. */
    Progress (bool enabled, juce::int64 totalSamples, double sampleRate);

    void update (juce::int64 samplesDone);

    /** Ends the bar's line. */
    void finish();

private:
    enum class Style { none, bar, lines };

    Style style;
    juce::int64 total;
    double rate;
    int lastPercent = -1;
};

} // namespace tonkel::render
