// Performance figures of the engine: sample loading against a bare decode,
// memory of the loaded bank, and the cost of rendering per voice-sample.
#include "PluginProcessor.h"
#include "SampleVoice.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return resident * sysconf (_SC_PAGESIZE);
}

juce::File kitFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Tonkel");
}

// The same files read and converted to float buffers, with nothing else around.
double bareDecodeSeconds()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<juce::AudioBuffer<float>> buffers;
    buffers.reserve (315);

    const auto start = Clock::now();
    for (int s = 0; s < 15; ++s)
        for (int n = 59; n <= 79; ++n)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (
                formats.createReaderFor (kitFolder().getChildFile (TonkelAudioProcessor::sampleFileName (s, n))));
            if (reader == nullptr)
                continue;
            const auto length = (int) juce::jmin (reader->lengthInSamples, (juce::int64) reader->sampleRate);
            buffers.emplace_back ((int) juce::jmin (2u, reader->numChannels), length);
            reader->read (&buffers.back(), 0, length, 0, true, true);
        }
    return secondsSince (start);
}

void benchLoading()
{
    bareDecodeSeconds(); // warm the file cache
    const auto bare = bareDecodeSeconds();

    const auto before = residentBytes();
    const auto start = Clock::now();
    auto processor = std::make_unique<TonkelAudioProcessor>();
    while (! processor->loaderDone.get())
        juce::Thread::sleep (1);
    const auto load = secondsSince (start);
    const auto grown = residentBytes() - before;

    long expected = 0;
    int sounds = 0;
    for (auto& synth : processor->synths)
        for (int i = 0; i < synth.getNumSounds(); ++i)
            if (auto* sound = dynamic_cast<SharedSamplerSound*> (synth.getSound (i).get()))
            {
                ++sounds;
                expected += (long) sound->getData().buffer.getNumSamples() * sound->getData().buffer.getNumChannels() * 4;
            }

    std::printf ("loading: %d sounds in %.1f ms; bare read+convert %.1f ms; ratio %.2f\n",
                 sounds, load * 1e3, bare * 1e3, load / bare);
    std::printf ("memory: resident growth %.2f MB for a bank of %.2f MB sample data (ratio %.2f)\n",
                 grown / 1048576.0, expected / 1048576.0, (double) grown / (double) expected);
}

void benchRendering (int blockLength)
{
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, blockLength);
    while (! processor.loaderDone.get())
        juce::Thread::sleep (1);
    processor.parameters.getParameter ("limit")->setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> block (2, blockLength);
    juce::MidiBuffer midi, none;

    // Eight notes of sound 0, then a change to sound 1 with eight more: eight
    // voices ring out on the previous sound while eight sound on the current.
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + 2 * i, 1.0f), 0);
    processor.processBlock (block, midi);
    processor.setCurrentProgram (1);
    processor.processBlock (block, midi);

    const int blocks = 16000 / blockLength; // stay inside the one second both sounds last
    const auto start = Clock::now();
    for (int b = 0; b < blocks; ++b)
        processor.processBlock (block, none);
    const auto elapsed = secondsSince (start);

    const double voiceSamples = 16.0 * blocks * blockLength;
    std::printf ("render: block %4d: %.2f ns per voice-sample (16 voices: 8 sounding + 8 ringing out), %.1f us per block\n",
                 blockLength, elapsed * 1e9 / voiceSamples, elapsed * 1e6 / blocks);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (! kitFolder().getChildFile ("00_59.wav").existsAsFile())
    {
        std::fprintf (stderr, "no default kit beside the bench program (%s)\n", kitFolder().getFullPathName().toRawUTF8());
        return 1;
    }

    benchLoading();
    for (int blockLength : { 64, 512 })
        for (int run = 0; run < 3; ++run)
            benchRendering (blockLength);
    return 0;
}
