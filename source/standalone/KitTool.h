#pragma once

#include <juce_core/juce_core.h>

namespace tonkel::standalone
{
/** The tonkel-kit installed with this program (the same code a user runs
    from a terminal): in the programs' folder of its install layout, else
    the one on the PATH. */
juce::File kitTool();

/** Runs tonkel-kit quietly with these arguments and waits for it. Empty
    when it succeeded; else its one line of error, or why it could not run. */
juce::String runKitTool (const juce::StringArray& arguments);
} // namespace tonkel::standalone
