// Performance figures of the engine: sample loading against a bare decode,
// memory with 1, 4 and 16 instances, and the cost of rendering per sounding
// voice-sample.
#include "engine/PluginProcessor.h"
#include "support/ProcessorAccess.h"
#include "engine/SampleVoice.h"
#include "support/FrameworkSampler.h"

#include <unistd.h>

#include <chrono>
#include <thread>
#include <cstdio>
#include <fstream>
#include <vector>
#include <algorithm>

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
    // The first two fields of statm are the process's total and resident sizes in pages, so only
    // the second is used, times the page size. If the file cannot be read, the result is 0.
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return resident * sysconf (_SC_PAGESIZE);
}

// Found from the running executable, not the working directory, so the bench can be started from
// anywhere.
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
    // 15 sounds times 21 notes (59 to 79). Reserving up front keeps the vector from growing, and
    // moving its buffers, while the clock runs.
    buffers.reserve (315);

    const auto start = Clock::now();
    for (int s = 0; s < 15; ++s)
        for (int n = 59; n <= 79; ++n)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (
                formats.createReaderFor (kitFolder().getChildFile (TonkelAudioProcessor::sampleFileName (s, n))));
            if (reader == nullptr)
                continue;
            // At most the first second of each recording is decoded: a 3-second file at 44.1 kHz
            // gives 44100 frames.
            const auto length = (int) juce::jmin (reader->lengthInSamples, (juce::int64) reader->sampleRate);
            buffers.emplace_back ((int) juce::jmin (2u, reader->numChannels), length);
            reader->read (&buffers.back(), 0, length, 0, true, true);
        }
    return secondsSince (start);
}

// The caller takes the start time before it constructs the processor, so the result covers
// construction as well as loading. There is no timeout: the wait lasts until loaderDone is set.
double waitLoaded (TonkelAudioProcessor& processor, Clock::time_point start)
{
    // A fine poll: a whole millisecond's sleep would be a quarter of a
    // shared load.
    while (! processor.loaderDone.get())
        std::this_thread::sleep_for (std::chrono::microseconds (20));
    return secondsSince (start);
}

// Instances made one after another in one process, as a song with that many
// tracks opens: the first decodes the kit, the others take the shared copy.
void benchLoadingAndMemory()
{
    bareDecodeSeconds(); // warm the file cache
    const auto bare = bareDecodeSeconds();

    const auto baseline = residentBytes();
    // Keeps every instance alive to the end of the function, so residentAt[i] is measured with i
    // instances present.
    std::vector<std::unique_ptr<TonkelAudioProcessor>> instances;
    std::vector<double> loadSeconds;
    // Indexed by the number of instances, 1 to 16; entry 0 stays unused.
    long residentAt[17] = {};

    for (int i = 1; i <= 16; ++i)
    {
        const auto start = Clock::now();
        instances.push_back (std::make_unique<TonkelAudioProcessor>());
        loadSeconds.push_back (waitLoaded (*instances.back(), start));
        residentAt[i] = residentBytes();
    }

    // Counts the first instance's samples only, at 4 bytes per float: 44100 stereo frames add
    // 352800 bytes.
    long sampleBytes = 0;
    for (auto& synth : ProcessorAccess::synths (*instances.front()))
        for (int i = 0; i < synth.getNumSounds(); ++i)
            if (auto* sound = dynamic_cast<SharedSamplerSound*> (synth.getSound (i).get()))
                sampleBytes += (long) sound->getData().buffer.getNumSamples() * sound->getData().buffer.getNumChannels() * 4;

    double later = 0.0, laterMax = 0.0;
    for (size_t i = 1; i < loadSeconds.size(); ++i)
    {
        later += loadSeconds[i] / 15.0;
        laterMax = std::max (laterMax, loadSeconds[i]);
    }

    std::printf ("loading: first instance %.1f ms; bare read+convert %.1f ms (ratio %.2f)\n",
                 loadSeconds[0] * 1e3, bare * 1e3, loadSeconds[0] / bare);
    std::printf ("loading: instances 2-16 mean %.2f ms, max %.2f ms (%.1f%% / %.1f%% of the first)\n",
                 later * 1e3, laterMax * 1e3, 100.0 * later / loadSeconds[0], 100.0 * laterMax / loadSeconds[0]);
    std::printf ("memory: sample data %.1f MB; resident %.1f / %.1f / %.1f MB with 1 / 4 / 16 instances (16 vs 1: %.3fx)\n",
                 sampleBytes / 1048576.0, residentAt[1] / 1048576.0, residentAt[4] / 1048576.0, residentAt[16] / 1048576.0,
                 (double) residentAt[16] / (double) residentAt[1]);
    std::printf ("memory: growth over the empty process %.1f / %.1f / %.1f MB\n",
                 (residentAt[1] - baseline) / 1048576.0, (residentAt[4] - baseline) / 1048576.0, (residentAt[16] - baseline) / 1048576.0);
}

// A steady stream with `sounding` notes at a time, each cut (note-off) after
// a quarter of a second, well before its recording ends; 512-sample blocks at
// 44.1 kHz, limit off. Returns ns per block.
double benchStream (int sounding, bool framework, double& nsPerVoiceSample)
{
    constexpr int blockLength = 512;
    constexpr int noteLength = 11025;
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, blockLength);
    while (! processor.loaderDone.get())
        juce::Thread::sleep (1);
    if (framework && ! useFrameworkSampler (processor, kitFolder()))
        std::printf ("the kit beside the bench cannot be read\n");
    processor.parameters.getParameter (tonkel::model::limit.id)->setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> block (2, blockLength);
    juce::MidiBuffer midi;
    // With 8 notes a new one starts every 1378 frames and is held for 11024, so the ninth starts
    // just as the first is released. Zero notes must skip the division here and the loop below,
    // which would never advance.
    const int spacing = sounding > 0 ? noteLength / sounding : 0;
    // The first note-off comes at frame 11024, in block 21, so 200 blocks of warm-up reach the
    // steady state before timing begins.
    const int warmup = 200, measured = 2000;
    std::vector<std::pair<int, int>> offs; // position, note
    int next = 0, note = 0;
    double elapsed = 0.0;

    for (int b = 0; b < warmup + measured; ++b)
    {
        const int start = b * blockLength;
        midi.clear();
        // Scanning before new notes are added misses nothing: a note started in this block ends
        // 11024 frames later, far beyond the block's 512.
        for (auto& [position, n] : offs)
            if (position >= start && position < start + blockLength)
                midi.addEvent (juce::MidiMessage::noteOff (1, n), position - start);
        while (sounding > 0 && next < start + blockLength)
        {
            // Cycles through notes 59 to 79. A pitch returns after 21 starts, and at most 8 notes
            // sound together, so no held note is struck again.
            const int n = 59 + (note++ % 21);
            midi.addEvent (juce::MidiMessage::noteOn (1, n, 1.0f), next - start);
            offs.push_back ({ next + noteLength - 1, n });
            next += spacing;
        }
        // Note-offs sent in this block stay listed until the next one, whose scan skips them
        // because their position lies before its start.
        offs.erase (std::remove_if (offs.begin(), offs.end(), [start] (const auto& o) { return o.first < start; }), offs.end());

        // Only processBlock is timed; building the MIDI events stays outside the figure.
        const auto t0 = Clock::now();
        processor.processBlock (block, midi);
        if (b >= warmup)
            elapsed += secondsSince (t0);
    }

    const auto nsPerBlock = elapsed * 1e9 / measured;
    // The block's whole cost is shared out, including what it costs without notes: 40960 ns with 8
    // notes is 40960 / (8 * 512) = 10 ns. A stereo frame counts as one sample.
    nsPerVoiceSample = sounding > 0 ? nsPerBlock / (sounding * blockLength) : 0.0;
    return nsPerBlock;
}

void benchRendering()
{
    for (const bool framework : { false, true })
        for (const int sounding : { 0, 1, 2, 4, 8 })
        {
            // The fastest of three runs is kept, since other activity on the machine mostly adds
            // time. Both figures come from that same run.
            double best = 1e30, perVoiceSample = 0.0;
            for (int run = 0; run < 3; ++run)
            {
                double v = 0.0;
                const auto ns = benchStream (sounding, framework, v);
                if (ns < best)
                {
                    best = ns;
                    perVoiceSample = v;
                }
            }
            std::printf ("render%s: %d notes sounding: %.2f us per 512-sample block, %.2f ns per sounding voice-sample\n",
                         framework ? " (framework voice, for comparison)" : "", sounding, best / 1e3, perVoiceSample);
        }
}
} // namespace

int main()
{
    // Must outlive every processor made below, as JUCE's message manager and GUI set-up exist only
    // while this object does.
    juce::ScopedJuceInitialiser_GUI juce;

    // One file stands for the whole kit. The bare decode skips files it cannot open, so without
    // this check a missing kit would still yield figures.
    if (! kitFolder().getChildFile ("00_59.wav").existsAsFile())
    {
        std::fprintf (stderr, "no default kit beside the bench program (%s)\n", kitFolder().getFullPathName().toRawUTF8());
        return 1;
    }

    // Runs first so that its memory baseline is taken before any processor has existed in this
    // process.
    benchLoadingAndMemory();
    benchRendering();
    return 0;
}
