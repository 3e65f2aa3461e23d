// Arbitrary bytes as a user's recording, through tonkel-kit's reading and
// trimming: refused with its status, or read within the bounds.
#include "Errors.h"
#include "Recording.h"
#include "Trim.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// The do-while makes the check one statement, so it can be the unbraced body of a loop. A failure
// aborts instead of throwing, so the catch in the test below cannot swallow it.
#define RECORDING_CHECK(condition)                                          \
    do {                                                                    \
        if (! (condition)) {                                                \
            std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition, \
                          __FILE__, __LINE__);                              \
            std::abort();                                                   \
        }                                                                   \
    } while (false)

// The containers' tags as a dictionary (recording.dict), unless the command
// line names one.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp ((*argv)[i], "-dict=", 6) == 0)
            return 0;

    // Both are static because libFuzzer goes on reading the argument list after this function
    // returns.
    static std::vector<char*> arguments (*argv, *argv + *argc);
    static char dictionary[] = "-dict=" TONKEL_FUZZ_RECORDING_DICT;
    arguments.insert (arguments.begin() + 1, dictionary);
    // The closing null is not counted in argc: a lone program name becomes name, dictionary, null
    // with argc 2. The data pointer is taken only after this, as growing the vector may move its
    // elements.
    arguments.push_back (nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tonkel::kittool;

    // Only RuntimeError counts as a refusal. Any other exception leaves the function and ends the
    // run as a crash.
    try
    {
        const auto audio = readRecording (data, size, "input");

        RECORDING_CHECK (audio.channels.size() >= 1 && audio.channels.size() <= (std::size_t) RecordingLimits::maxChannels);
        RECORDING_CHECK (audio.rate >= RecordingLimits::minRate && audio.rate <= RecordingLimits::maxRate);
        RECORDING_CHECK (audio.frames() >= 1 && (double) audio.frames() <= RecordingLimits::maxSeconds * audio.rate);
        for (const auto& channel : audio.channels)
        {
            // Equal lengths matter because frames() alone stands for the whole recording in the
            // checks around this one.
            RECORDING_CHECK (channel.size() == audio.frames());
            for (const auto v : channel)
                RECORDING_CHECK (std::isfinite (v));
        }

        // Trimming may refuse too, and its RuntimeError meets the same checks as one from reading.
        const auto trimmed = trimLeadingSilence (audio, "input");
        RECORDING_CHECK (trimmed.channels.size() == audio.channels.size());
        RECORDING_CHECK (trimmed.frames() <= audio.frames() && (double) trimmed.frames() >= shortestSeconds * audio.rate);
    }
    catch (const RuntimeError& e)
    {
        RECORDING_CHECK (e.status == exitUnusableRecording);
        RECORDING_CHECK (! e.message.empty());
    }

    return 0;
}
