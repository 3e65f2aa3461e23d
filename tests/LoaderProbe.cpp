#include "LoaderProbe.h"
#include "support/ProcessorAccess.h"

#include "engine/PluginProcessor.h"
#include "engine/SampleVoice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
            // Deleting the instance would wait for the stuck loader.
            std::printf ("timeout\n");
            std::fflush (stdout);
            std::_Exit (1);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    std::printf ("missing %d done %d\n", (int) processor.samplesMissing.get(), (int) processor.loaderDone.get());

    for (int s = 0; s < TonkelAudioProcessor::numSounds; ++s)
    {
        auto& synth = ProcessorAccess::synths (processor)[s];
        for (int i = 0; i < synth.getNumSounds(); ++i)
        {
            auto* sound = dynamic_cast<SharedSamplerSound*> (synth.getSound (i).get());
            if (sound == nullptr)
                continue;

            int note = -1;
            for (int n = 0; n < 128 && note < 0; ++n)
                if (sound->appliesToNote (n))
                    note = n;

            const auto* data = &sound->getData().buffer;
            std::printf ("sound %d %d %s %d %d %.9g\n", s, note, sound->getName().toRawUTF8(),
                         data->getNumSamples() - 4, data->getNumChannels(), (double) data->getSample (0, 0));
        }
    }
    return 0;
}

// Deletes an instance a moment after making it: "closed MS", how long the
// deletion took. One that has not returned after 20 s reports "hung" and ends
// the program.
int runCloseProbe()
{
    static std::atomic<bool> closed { false };
    std::thread ([] {
        std::this_thread::sleep_for (std::chrono::seconds (20));
        if (! closed)
        {
            std::printf ("hung\n");
            std::fflush (stdout);
            std::_Exit (1);
        }
    }).detach();

    auto processor = std::make_unique<TonkelAudioProcessor>();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));

    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    closed = true;
    std::printf ("closed %.1f\n", std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    return 0;
}

// Deletes the instance while its loader waits to open 02_59.wav (the tests'
// slow disk holds opens of sound 2's files until the gate file exists), opens
// the gate a moment later, then reports whether 02_60.wav was opened too:
// had the loader gone on to it after the deletion, the slow disk's log would
// name it.
static void deleteWhileTheLoaderFinishesTheGatedFile (std::unique_ptr<TonkelAudioProcessor>& processor, const juce::File& folder)
{
    const auto gate = folder.getChildFile ("gate");
    std::thread opener ([&gate]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        gate.create();
    });

    processor.reset(); // waits for the loader to finish 02_59
    opener.join();

    const auto opened = folder.getChildFile ("opened.log").loadFileAsString();
    std::printf ("deleted next-file-opened %d\n", opened.contains ("02_60.wav") ? 1 : 0);
}

// The folder holds sounds 0 and 1, 02_59.wav and 02_60.wav, and the slow disk
// holds the opening of 02_59 until the gate opens; the instance is deleted
// meanwhile. Deletion must return once that one file is read, and the loader
// must not go on to 02_60.
int runDeleteProbe()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    auto processor = std::make_unique<TonkelAudioProcessor>();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    if (processor->loaderDone.get())
    {
        std::printf ("loader finished too early\n");
        return 1;
    }

    deleteWhileTheLoaderFinishesTheGatedFile (processor, folder);
    return 0;
}
} // namespace tonkeltest

//==============================================================================
namespace tonkeltest
{
namespace
{
bool waitUntilDone (const TonkelAudioProcessor& processor)
{
    const auto start = std::chrono::steady_clock::now();
    while (! processor.loaderDone.get())
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds (30))
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

const SharedSamplerSound* soundFor (TonkelAudioProcessor& processor, int sound, int note)
{
    auto& synth = ProcessorAccess::synths (processor)[sound];
    for (int i = 0; i < synth.getNumSounds(); ++i)
        if (auto* s = dynamic_cast<SharedSamplerSound*> (synth.getSound (i).get()); s != nullptr && s->appliesToNote (note))
            return s;
    return nullptr;
}

// How many of sounds 0 and 1 are held by at least `holders` sounds, read from
// the bank's reference counts (safe while loaders run).
int filesHeldBy (const juce::File& folder, long holders)
{
    auto bank = SampleBank::shared();
    int count = 0;
    for (int s = 0; s < 2; ++s)
        for (int n = TonkelAudioProcessor::lowestNote; n <= TonkelAudioProcessor::highestNote; ++n)
        {
            SampleBank::Key key;
            if (SampleBank::keyOf (folder.getChildFile ("Tonkel/" + TonkelAudioProcessor::sampleFileName (s, n)), key))
                if (auto data = bank->find (key); data != nullptr && data.use_count() >= holders + 1)
                    ++count;
        }
    return count;
}

// "name missing M done D": one instance's flags.
void printFlags (const char* name, const TonkelAudioProcessor& processor)
{
    std::printf ("flags %s %d %d\n", name, (int) processor.samplesMissing.get(), (int) processor.loaderDone.get());
}

// "data NAME SOUND NOTE ADDRESS LENGTH FIRST": the decoded data behind a note,
// or "data NAME SOUND NOTE none".
void printData (const char* name, TonkelAudioProcessor& processor, int sound, int note)
{
    if (const auto* s = soundFor (processor, sound, note))
        std::printf ("data %s %d %d %p %d %.9g\n", name, sound, note, (const void*) s->getData().buffer.getReadPointer (0),
                     s->getData().length, (double) s->getData().buffer.getSample (0, 0));
    else
        std::printf ("data %s %d %d none\n", name, sound, note);
}

// "shared A B N": how many of the notes loaded in A play the very same data in B.
void printShared (TonkelAudioProcessor& a, const char* nameA, TonkelAudioProcessor& b, const char* nameB)
{
    int same = 0;
    for (int s = 0; s < TonkelAudioProcessor::numSounds; ++s)
        for (int n = TonkelAudioProcessor::lowestNote; n <= TonkelAudioProcessor::highestNote; ++n)
        {
            const auto* x = soundFor (a, s, n);
            const auto* y = soundFor (b, s, n);
            if (x != nullptr && y != nullptr && x->getSharedData() == y->getSharedData())
                ++same;
        }
    std::printf ("shared %s %s %d\n", nameA, nameB, same);
}

void setModified (const juce::File& file, const timespec& when)
{
    const timespec times[2] = { when, when };
    ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
}

timespec modifiedOf (const juce::File& file)
{
    struct stat info {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mtim;
}

// Rewrites a kit file with another level, keeping its length unless told.
void rewrite (const juce::File& file, float level, int frames)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 32, {}, 0));
    juce::AudioBuffer<float> buffer (1, frames);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), level, frames);
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}
} // namespace

// Scenarios of instances sharing decoded files, in a folder the test prepared.
int runBankProbe (const char* scenario)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const std::string which (scenario);

    // A hung scenario reports and ends rather than stalling the test run.
    std::thread ([] {
        std::this_thread::sleep_for (std::chrono::seconds (40));
        std::printf ("timeout\n");
        std::fflush (stdout);
        std::_Exit (1);
    }).detach();

    if (which == "changed-time" || which == "changed-size")
    {
        // 03_64 changes on disk between the first instance and the later ones.
        const auto file = folder.getChildFile ("Tonkel/03_64.wav");
        auto first = std::make_unique<TonkelAudioProcessor>();
        if (! waitUntilDone (*first))
            return 1;

        const auto before = modifiedOf (file);
        if (which == "changed-time")
        {
            rewrite (file, 0.5f, 64);                         // same size
            setModified (file, { before.tv_sec + 1, before.tv_nsec });
        }
        else
        {
            rewrite (file, 0.5f, 65);
            setModified (file, before);                       // same time
        }

        auto second = std::make_unique<TonkelAudioProcessor>();
        auto third = std::make_unique<TonkelAudioProcessor>();
        if (! waitUntilDone (*second) || ! waitUntilDone (*third))
            return 1;

        printFlags ("first", *first);
        printFlags ("second", *second);
        printData ("first", *first, 3, 64);
        printData ("second", *second, 3, 64);
        printData ("third", *third, 3, 64);
        printShared (*first, "first", *second, "second");
        printShared (*second, "second", *third, "third");
        return 0;
    }

    if (which == "unreadable")
    {
        // Two instances loading together, then a third once they are done.
        auto first = std::make_unique<TonkelAudioProcessor>();
        auto second = std::make_unique<TonkelAudioProcessor>();
        if (! waitUntilDone (*first) || ! waitUntilDone (*second))
            return 1;
        auto third = std::make_unique<TonkelAudioProcessor>();
        if (! waitUntilDone (*third))
            return 1;

        for (auto [name, p] : { std::pair { "first", first.get() }, std::pair { "second", second.get() }, std::pair { "third", third.get() } })
        {
            printFlags (name, *p);
            printData (name, *p, 4, 70);
        }
        printShared (*first, "first", *second, "second");
        printShared (*first, "first", *third, "third");
        return 0;
    }

    if (which == "waiting-deleted")
    {
        // The slow disk holds 02_59.wav: the first instance blocks decoding it.
        // The second reaches the same file and waits for that decode; it is
        // deleted meanwhile and must return without the file being written.
        auto decoder = std::make_unique<TonkelAudioProcessor>();
        std::this_thread::sleep_for (std::chrono::milliseconds (300));

        auto waiter = std::make_unique<TonkelAudioProcessor>();
        const auto start = std::chrono::steady_clock::now();
        while (filesHeldBy (folder, 2) < 42 && std::chrono::steady_clock::now() - start < std::chrono::seconds (10))
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        std::this_thread::sleep_for (std::chrono::milliseconds (300)); // on to 02_59 by now

        const auto waiterReady = filesHeldBy (folder, 2) == 42 && ! waiter->loaderDone.get();
        std::printf ("shared decoder waiter %d\n", filesHeldBy (folder, 2));

        const auto deleteStart = std::chrono::steady_clock::now();
        waiter.reset();
        const auto deleteMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - deleteStart).count();
        std::printf ("waiter ready %d deleted-ms %.1f decoder-still-blocked %d\n", (int) waiterReady, deleteMs,
                     (int) ! decoder->loaderDone.get());

        // Let the decoder finish 02_59 while it is deleted; 02_60 must then
        // stay unopened.
        deleteWhileTheLoaderFinishesTheGatedFile (decoder, folder);
        return 0;
    }

    std::printf ("unknown scenario\n");
    return 1;
}
} // namespace tonkeltest
