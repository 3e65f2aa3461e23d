#pragma once

#include "engine/PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry points, which each target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// One instance serves every input: creating one per input would spend the run
// starting loader threads. Inputs that need a fresh state reset what they use.
inline TonkelAudioProcessor& fuzzProcessor()
{
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = []
    {
        auto* p = new TonkelAudioProcessor();
        p->prepareToPlay (44100.0, 512);
        return p;
    }();
    (void) init;
    return *processor;
}

#define FUZZ_CHECK(condition)                                                    \
    do {                                                                         \
        if (! (condition)) {                                                     \
            std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition,      \
                          __FILE__, __LINE__);                                   \
            std::abort();                                                        \
        }                                                                        \
    } while (false)
