// What stops tonkel-render, and the exit status each outcome gives a script.
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tonkel::render
{
constexpr int exitRendered = 0;
constexpr int exitRuntimeError = 1;
constexpr int exitUsage = 2;
constexpr int exitKitIncomplete = 3;
constexpr int exitTooLong = 4;

/** Each status with what it tells, for --help (the manual page says the same). */
inline std::vector<std::pair<int, const char*>> exitStatuses()
{
    return {
        { exitRendered, "the WAV file was written (or help or versions printed)" },
        { exitRuntimeError, "an error: nothing written, an existing output file kept" },
        { exitUsage, "a wrong command line" },
        { exitKitIncomplete, "the WAV file was written, but the kit lacks notes the music plays" },
        { exitTooLong, "refused: the music is longer than --max-length or a WAV file holds" },
    };
}

/** A command line that cannot be followed. */
struct UsageError
{
    juce::String message;
};

/** Anything else that stops a render, with the status it exits with. */
struct RuntimeError
{
    juce::String message;
    int status = exitRuntimeError;
};
} // namespace tonkel::render
