#pragma once

#include "engine/PluginProcessor.h"

// The engine's inner state, as the tests, fuzz targets and benchmarks look
// at it: its synthesisers, the sound hand-over and the voice limiter.
struct ProcessorAccess
{
    using Synths = decltype (TonkelAudioProcessor::synths);

    static Synths& synths (TonkelAudioProcessor& p) { return p.synths; }
    static int voicesPerSound (const TonkelAudioProcessor& p) { return p.voicesPerSound; }
    static SoundHandOver& currentSound (TonkelAudioProcessor& p) { return p.currentSound; }
    static VoiceLimiter& voiceLimiter (TonkelAudioProcessor& p) { return p.voiceLimiter; }
};
