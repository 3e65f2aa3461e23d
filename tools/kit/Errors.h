// What stops tonkel-kit, and the exit status each outcome gives a script.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tonkel::kittool
{
constexpr int exitDone = 0;
constexpr int exitRuntimeError = 1;
constexpr int exitUsage = 2;
constexpr int exitUnusableRecording = 3;
constexpr int exitNoPitch = 4;

/** Each status with what it tells, for --help (the manual page says the same). */
inline std::vector<std::pair<int, const char*>> exitStatuses()
{
    return {
        { exitDone, "done (or help or version printed)" },
        { exitRuntimeError, "an error, such as a full disk: no file changed" },
        { exitUsage, "a wrong command line" },
        { exitUnusableRecording, "the recording cannot be used (unreadable, not audio,\n"
                                 "empty, silent, over 2 channels or 192 kHz): no file changed" },
        { exitNoPitch, "no steady pitch found in the recording: give --root NOTE;\n"
                       "no file changed" },
    };
}

/** A command line that cannot be followed. */
struct UsageError
{
    std::string message;
};

/** Anything else that stops the tool, with the status it exits with. */
struct RuntimeError
{
    std::string message;
    int status = exitRuntimeError;
};
} // namespace tonkel::kittool
