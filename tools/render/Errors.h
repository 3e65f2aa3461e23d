// What stops tonkel-render, and the exit status each gives a script.
#pragma once

#include <juce_core/juce_core.h>

namespace tonkel::render
{
constexpr int exitRuntimeError = 1;
constexpr int exitUsage = 2;

/** A command line that cannot be followed; the tool says so and exits with exitUsage. */
struct UsageError
{
    juce::String message;
};

/** Anything else that stops a render; the tool says so and exits with exitRuntimeError. */
struct RuntimeError
{
    juce::String message;
};
} // namespace tonkel::render
