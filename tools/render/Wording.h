// How the tool's messages write numbers and lengths.
#pragma once

#include <juce_core/juce_core.h>

namespace tonkel::render
{
/** A length as people read it: "33.50 s", "12 min 5 s", "77 h 40 min". */
juce::String describeLength (double seconds);

/** A number as an option takes it: "44100", "1.5", "1000000". */
juce::String numberText (double value);
} // namespace tonkel::render
