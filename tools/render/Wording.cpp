/*
 * Turns lengths and option values into the short text used in messages, help and progress lines.
 */
#include "Wording.h"

#include <cmath>

namespace tonkel::render
{
juce::String describeLength (double seconds)
{
    if (seconds < 60.0)
        return juce::String (seconds, 2) + " s";

    const auto whole = (juce::int64) std::floor (seconds);

    if (seconds < 3600.0)
        return juce::String (whole / 60) + " min " + juce::String (whole % 60) + " s";

    // Left-over seconds are dropped: 3725 gives 62 whole minutes, so "1 h 2 min".
    return juce::String (whole / 3600) + " h " + juce::String (whole / 60 % 60) + " min";
}

juce::String numberText (double value)
{
    if (value == std::floor (value) && std::abs (value) < 1.0e15)
        return juce::String ((juce::int64) value);

    return juce::String (value);
}
} // namespace tonkel::render
