// Arbitrary bytes as a sample file, through the loader's own reading code.
// A file is refused or decoded into a sound the voices can play: one second
// at most, one or two channels, finite samples, the padding in place.
#include "FuzzSupport.h"
#include "kit/SampleFileReader.h"

#include <cmath>
#include <cstring>
#include <vector>

// The chunk ids of WAV and AIFF files as a dictionary (samples.dict), unless
// the command line names one.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp ((*argv)[i], "-dict=", 6) == 0)
            return 0;

    static std::vector<char*> arguments (*argv, *argv + *argc);
    static char dictionary[] = "-dict=" TONKEL_FUZZ_SAMPLES_DICT;
    arguments.insert (arguments.begin() + 1, dictionary);
    arguments.push_back (nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream file (data, size, false);
    const auto sample = SampleFileReader::read (file, 1.0);
    if (sample == nullptr)
        return 0;

    const auto& buffer = sample->buffer;
    FUZZ_CHECK (sample->sourceSampleRate > 0.0 && std::isfinite (sample->sourceSampleRate));
    FUZZ_CHECK (sample->length >= 1 && sample->length <= SampleFileReader::maxFramesKept);
    FUZZ_CHECK ((double) sample->length <= sample->sourceSampleRate);
    FUZZ_CHECK (buffer.getNumChannels() == 1 || buffer.getNumChannels() == 2);
    FUZZ_CHECK (buffer.getNumSamples() == sample->length + SampleFileReader::paddingFrames);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            FUZZ_CHECK (std::isfinite (buffer.getSample (c, i)));
    return 0;
}
