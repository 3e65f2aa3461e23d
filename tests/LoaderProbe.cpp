#include "LoaderProbe.h"

#include "PluginProcessor.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace tonkeltest
{
// Prints the flags, then one line per loaded sound: sound, note, name,
// samples kept, channels and the first sample value. (The sampler pads its
// copy with four samples for interpolation; those are not counted.)
int runLoaderProbe()
{
    TonkelAudioProcessor processor;

    const auto start = std::chrono::steady_clock::now();
    while (! processor.loaderDone.get())
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds (30))
        {
            std::printf ("timeout\n");
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    std::printf ("missing %d done %d\n", (int) processor.samplesMissing.get(), (int) processor.loaderDone.get());

    for (int s = 0; s < TonkelAudioProcessor::numSounds; ++s)
    {
        auto& synth = processor.synths[s];
        for (int i = 0; i < synth.getNumSounds(); ++i)
        {
            auto* sound = dynamic_cast<juce::SamplerSound*> (synth.getSound (i).get());
            if (sound == nullptr || sound->getAudioData() == nullptr)
                continue;

            int note = -1;
            for (int n = 0; n < 128 && note < 0; ++n)
                if (sound->appliesToNote (n))
                    note = n;

            const auto* data = sound->getAudioData();
            std::printf ("sound %d %d %s %d %d %.9g\n", s, note, sound->getName().toRawUTF8(),
                         data->getNumSamples() - 4, data->getNumChannels(), (double) data->getSample (0, 0));
        }
    }
    return 0;
}

// The folder holds sounds 0 and 1 as files and 02_59.wav, 02_60.wav as named
// pipes. The loader blocks opening 02_59 until a writer comes; the instance is
// deleted meanwhile. Deletion must return once that one file is read: had the
// loader gone on to 02_60, it would wait for a writer that never comes.
int runDeleteProbe()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto pipe = folder.getChildFile ("Tonkel/02_59.wav");
    const auto wav = folder.getChildFile ("pipe-content.wav");

    auto processor = std::make_unique<TonkelAudioProcessor>();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    if (processor->loaderDone.get())
    {
        std::printf ("loader finished too early\n");
        return 1;
    }

    std::thread writer ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        juce::MemoryBlock content;
        wav.loadFileAsData (content);
        const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY);
        if (fd >= 0)
        {
            [[maybe_unused]] auto written = ::write (fd, content.getData(), content.getSize());
            ::close (fd);
        }
    });

    processor.reset(); // waits for the loader to finish 02_59
    writer.join();

    // Nobody holds the next pipe open for reading.
    const int fd = ::open (folder.getChildFile ("Tonkel/02_60.wav").getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    std::printf ("deleted next-pipe-open %d\n", fd >= 0 ? 1 : 0);
    if (fd >= 0)
        ::close (fd);
    return 0;
}
} // namespace tonkeltest
