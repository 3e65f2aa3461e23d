#include <gtest/gtest.h>

#include "LoaderProbe.h"
#include "support/ProcessorAccess.h"
#include "ProcessorHarness.h"
#include "engine/SampleVoice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

using namespace tonkeltest;

namespace
{
struct LoadedSound
{
    juce::String name;
    int length = 0;
    int channels = 0;
    float first = 0.0f;
};

struct ProbeResult
{
    bool ran = false;
    juce::String output;
    bool missing = false;
    bool done = false;
    std::map<std::pair<int, int>, LoadedSound> sounds;
};

void writeWav (const juce::File& file, float level, int frames, double rate = 44100.0, int channels = 1)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, 32, {}, 0));
    ASSERT_NE (writer, nullptr);

    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, frames);
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

// A folder with a copy of this test program and, unless told otherwise, a
// complete kit of short files in Tonkel/ whose level tells sound and note apart.
class LoaderFolder : public ::testing::Test
{
protected:
    static float levelOf (int sound, int note) { return (float) (sound * 21 + (note - 59) + 1) / 1024.0f; }

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("tonkel-loader-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (folder.createDirectory());
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        program = folder.getChildFile (self.getFileName());
        ASSERT_TRUE (self.copyFileTo (program));
        program.setExecutePermission (true);
    }

    void TearDown() override { folder.deleteRecursively(); }

    void writeKit (int frames = 64)
    {
        for (int s = 0; s < 15; ++s)
            for (int n = 59; n <= 79; ++n)
                writeWav (kitFile (s, n), levelOf (s, n), frames);
    }

    juce::File kitFile (int sound, int note) const { return folder.getChildFile ("Tonkel").getChildFile (TonkelAudioProcessor::sampleFileName (sound, note)); }

    // Sounds 0 and 1, then 02_59 and 02_60. Run with slowDisk(), a loader
    // waits to open any file of sound 2 until the gate file exists.
    void writeKitUpTo0260() const
    {
        for (int s = 0; s < 2; ++s)
            for (int n = 59; n <= 79; ++n)
                writeWav (kitFile (s, n), 0.1f, 64);

        for (int n : { 59, 60 })
            writeWav (kitFile (2, n), 0.2f, 64);
    }

    // The tests' slow disk in front of the probe (support/open_gate.c): it
    // holds opens of sound 2's files until "gate" exists, and logs them.
    juce::StringArray slowDisk() const
    {
        return { "env", "LD_PRELOAD=" TONKEL_TESTS_OPEN_GATE, "TONKEL_OPEN_MATCH=/Tonkel/02_",
                 "TONKEL_OPEN_GATE=" + folder.getChildFile ("gate").getFullPathName(),
                 "TONKEL_OPEN_LOG=" + folder.getChildFile ("opened.log").getFullPathName() };
    }

    juce::File rootFile (int sound, int note) const { return folder.getChildFile (TonkelAudioProcessor::sampleFileName (sound, note)); }

    ProbeResult probe (const char* mode = loaderProbeFlag, juce::StringArray wrapper = {}) const
    {
        ProbeResult result;
        juce::ChildProcess child;
        wrapper.addArray ({ program.getFullPathName(), mode });
        if (! child.start (wrapper))
            return result;

        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        result.ran = child.getExitCode() == 0;
        result.output = output.getLastCharacters (2000);

        // A crashed child may report exit code 0: require its summary too.
        bool summaryFound = false;
        juce::StringArray lines;
        lines.addLines (output);
        for (const auto& line : lines)
        {
            juce::StringArray t;
            t.addTokens (line, " ", {});
            if (t[0] == "missing")
            {
                summaryFound = true;
                result.missing = t[1] == "1";
                result.done = t[3] == "1";
            }
            else if (t[0] == "sound")
            {
                result.sounds[{ t[1].getIntValue(), t[2].getIntValue() }] =
                    LoadedSound { t[3], t[4].getIntValue(), t[5].getIntValue(), t[6].getFloatValue() };
            }
            else if (t[0] == "deleted")
            {
                summaryFound = true;
                result.done = t[1] == "next-file-opened" && t[2] == "0";
            }
        }
        result.ran = result.ran && summaryFound;
        return result;
    }

    juce::File folder;
    juce::File program;
};
} // namespace

TEST_F (LoaderFolder, CompleteKitInSubFolderLoadsEverySound)
{
    writeKit();
    const auto result = probe();
    ASSERT_TRUE (result.ran);
    EXPECT_FALSE (result.missing);
    EXPECT_TRUE (result.done);
    ASSERT_EQ (result.sounds.size(), 315u);

    for (const auto& [key, sound] : result.sounds)
    {
        EXPECT_EQ (sound.name, juce::String (key.second));
        EXPECT_EQ (sound.length, 64);
        EXPECT_FLOAT_EQ (sound.first, levelOf (key.first, key.second));
    }
}

TEST_F (LoaderFolder, SubFolderWinsAndFolderItselfIsTheFallback)
{
    writeKit();
    kitFile (0, 60).deleteFile();
    writeWav (rootFile (0, 60), 0.5f, 64);          // only beside the program
    writeWav (rootFile (0, 61), 0.75f, 64);         // in both places
    kitFile (0, 62).deleteFile();
    kitFile (0, 62).createDirectory();              // a folder named like a sample does not count
    writeWav (rootFile (0, 62), 0.125f, 64);

    const auto result = probe();
    ASSERT_TRUE (result.ran);
    EXPECT_FALSE (result.missing);
    EXPECT_EQ (result.sounds.size(), 315u);
    EXPECT_FLOAT_EQ (result.sounds.at ({ 0, 60 }).first, 0.5f);
    EXPECT_FLOAT_EQ (result.sounds.at ({ 0, 61 }).first, levelOf (0, 61));
    EXPECT_FLOAT_EQ (result.sounds.at ({ 0, 62 }).first, 0.125f);
}

TEST_F (LoaderFolder, MissingAndUnreadableFilesAreReportedAndSkipped)
{
    writeKit();
    kitFile (3, 64).deleteFile();                                   // nowhere
    kitFile (4, 70).replaceWithText ("this is not audio\n");        // no reader
    kitFile (5, 71).replaceWithText ({});                           // empty
    {
        juce::MemoryBlock bytes;
        kitFile (6, 72).loadFileAsData (bytes);
        kitFile (6, 72).replaceWithData (bytes.getData(), 30);      // header cut short
    }

    const auto result = probe();
    ASSERT_TRUE (result.ran);
    EXPECT_TRUE (result.missing);
    EXPECT_TRUE (result.done);
    EXPECT_EQ (result.sounds.size(), 311u);
    for (const auto& key : { std::pair { 3, 64 }, std::pair { 4, 70 }, std::pair { 5, 71 }, std::pair { 6, 72 } })
        EXPECT_EQ (result.sounds.count (key), 0u) << key.first << "/" << key.second;
    EXPECT_EQ (result.sounds.count ({ 3, 65 }), 1u);
}

TEST_F (LoaderFolder, LongFilesKeepTheirFirstSecond)
{
    writeKit();
    writeWav (kitFile (7, 65), 0.25f, 3 * 44100);
    writeWav (kitFile (8, 66), 0.25f, 3 * 22050, 22050.0, 6);   // six channels at 22.05 kHz

    const auto result = probe();
    ASSERT_TRUE (result.ran);
    EXPECT_EQ (result.sounds.at ({ 7, 65 }).length, 44100);
    EXPECT_EQ (result.sounds.at ({ 8, 66 }).length, 22050);
    EXPECT_EQ (result.sounds.at ({ 8, 66 }).channels, 2);
}

TEST_F (LoaderFolder, DeletionStopsAfterTheFileInProgress)
{
    writeKitUpTo0260();

    // The loader waits on 02_59 when the instance is deleted; it must finish
    // that file and stop, never opening 02_60.
    const auto result = probe (deleteProbeFlag, slowDisk());
    EXPECT_TRUE (result.ran);
    EXPECT_TRUE (result.done);
}

TEST (Loader, NotePlayedBeforeItsFileIsReadIsSilentAndSoundsAfterwards)
{
    // Sound 14, note 79 is the last file the loader reads.
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 2048);
    setParameter (processor, tonkel::model::limit.id, 0.0f);
    setParameter (processor, tonkel::model::sound.id, 1.0f);

    auto early = renderBlocks (processor, 2048, 1, { noteOn (0, 79) });
    EXPECT_EQ (early.audio.getMagnitude (0, 0, 2048), 0.0f);
    EXPECT_FALSE (processor.loaderDone.get());

    ASSERT_TRUE (waitForSamples (processor));
    auto later = renderBlocks (processor, 2048, 1, { noteOn (0, 79) });
    EXPECT_EQ (later.audio.getSample (0, 1), kitLevel (14));
}

//==============================================================================
namespace
{
struct RawWav
{
    int format = 1;             // 1 PCM, 3 float
    int channels = 1;
    juce::int64 rate = 44100;   // written as 32 bits, so -1 and 4294967295 are the same
    juce::int64 bytesPerSecond = -1;  // -1: derived
    int bits = 16;
    juce::int64 declaredData = -1;    // -1: the real payload size
    int frames = 64;
};

void writeRawWav (const juce::File& file, const RawWav& w)
{
    const int blockAlign = w.channels * w.bits / 8;
    const auto payload = (size_t) juce::jmax (0, w.frames * blockAlign);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + payload));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) w.format);
    out.writeShort ((short) w.channels);
    out.writeInt ((int) w.rate);
    out.writeInt ((int) (w.bytesPerSecond != -1 ? w.bytesPerSecond : w.rate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) w.bits);
    out.write ("data", 4);
    out.writeInt ((int) (w.declaredData >= 0 ? w.declaredData : (juce::int64) payload));
    juce::HeapBlock<char> zeros (payload + 1, true);
    for (size_t i = 0; i < payload; ++i)
        zeros[i] = (char) (i * 37);
    // Float samples are numbers: bytes that read as NaN or infinity make a
    // damaged file, refused as such.
    if (w.format == 3 && w.bits == 32)
        for (size_t i = 0; i + 4 <= payload; i += 4)
            zeros[i + 3] &= 0x3f;
    out.write (zeros, payload);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

TEST_F (LoaderFolder, HostileFilesLoadAsReadOrCountAsUnreadable)
{
    writeKit();
    struct Hostile { int sound, note; RawWav wav; bool loads; };
    const std::vector<Hostile> cases {
        { 9, 59, RawWav { 1, 1, 44100, -1, 8 },  true },                 // 8-bit
        { 9, 60, RawWav { 1, 2, 44100, -1, 24 }, true },                 // 24-bit stereo
        { 9, 61, RawWav { 1, 1, 44100, -1, 32 }, true },                 // 32-bit integer
        { 9, 62, RawWav { 3, 1, 48000, -1, 32 }, true },                 // float at another rate
        { 9, 63, RawWav { 1, 6, 44100, -1, 16 }, true },                 // six channels: two kept
        { 9, 64, RawWav { 1, 0, 44100, -1, 16 }, false },                // no channels
        { 9, 65, RawWav { 1, 1, 0, -1, 16 }, false },                    // rate 0
        { 9, 66, RawWav { 1, 1, 4294967295LL, -1, 16 }, false },         // rate reads as -1
        { 9, 67, RawWav { 1, 1, 2147483647LL, -1, 16 }, false },         // absurdly high rate, 64 frames
        { 9, 68, RawWav { 1, 1, 4294967295LL, 2147483648LL, 72 }, false }, // rate -1, odd bits: division trap
        { 9, 69, RawWav { 1, 1, 44100, -1, 0 }, false },                 // zero bits
        { 9, 70, RawWav { 1, 1, 44100, -1, 16, 100000000 }, true },      // declares far more data than present
        { 9, 71, RawWav { 7, 1, 44100, -1, 16 }, true },                 // unknown format tag, read as PCM or refused
    };

    for (const auto& c : cases)
        writeRawWav (kitFile (c.sound, c.note), c.wav);

    // Cut inside the header, random bytes with a sample's name, a dangling link.
    {
        juce::MemoryBlock bytes;
        kitFile (10, 59).loadFileAsData (bytes);
        kitFile (10, 59).replaceWithData (bytes.getData(), 20);
        juce::MemoryOutputStream noise;
        juce::Random random (7);
        for (int i = 0; i < 5000; ++i)
            noise.writeByte ((char) random.nextInt (256));
        kitFile (10, 60).replaceWithData (noise.getData(), noise.getDataSize());
        kitFile (10, 61).deleteFile();
        ASSERT_EQ (symlink ("/nonexistent/tonkel.wav", kitFile (10, 61).getFullPathName().toRawUTF8()), 0);
    }

    // A huge (sparse) file: only its first second is read.
    {
        writeRawWav (kitFile (10, 62), RawWav { 1, 1, 44100, -1, 16, 2000000000, 100000 });
        ASSERT_EQ (truncate (kitFile (10, 62).getFullPathName().toRawUTF8(), 2000000044), 0);
    }

    const auto result = probe();
    ASSERT_TRUE (result.ran) << "the loader crashed or hung: " << result.output;
    EXPECT_TRUE (result.missing);
    EXPECT_TRUE (result.done);

    for (const auto& c : cases)
    {
        const auto found = result.sounds.find ({ c.sound, c.note });
        if (c.loads && c.wav.format != 7)
        {
            ASSERT_NE (found, result.sounds.end()) << c.note;
            // At most one second, and at most what the header declares.
            const auto blockAlign = c.wav.channels * c.wav.bits / 8;
            const auto declared = c.wav.declaredData >= 0 ? c.wav.declaredData / blockAlign : (juce::int64) c.wav.frames;
            EXPECT_LE (found->second.length, juce::jmin (declared, c.wav.rate)) << c.note;
            EXPECT_EQ (found->second.channels, juce::jmin (2, c.wav.channels)) << c.note;
        }
        else if (! c.loads)
        {
            EXPECT_EQ (found, result.sounds.end()) << c.note;
        }
    }

    for (int note : { 59, 60, 61 })
        EXPECT_EQ (result.sounds.count ({ 10, note }), 0u) << note;
    EXPECT_EQ (result.sounds.at ({ 10, 62 }).length, 44100);
}

//==============================================================================
// Sample files that once crashed, hung, stalled or made the loader allocate
// gigabytes inside the framework's readers or the decode, or played what no
// sample holds (tests/fuzz/corpus/samples, made by make_sample_corpus.py or
// found by tonkel_fuzz_samples). Each goes into the kit as 03_64.wav and a
// real instance loads the kit: the file is refused (the note stays silent and
// the notice shows) or its samples load, and every other file loads.
namespace
{
juce::File sampleCorpus() { return juce::File (TONKEL_TESTS_SAMPLE_CORPUS); }

struct BrokenFile
{
    const char* name;
    int framesLoaded; // 0: refused
};

void PrintTo (const BrokenFile& file, std::ostream* out) { *out << file.name; }

class BrokenSampleFile : public LoaderFolder,
                         public ::testing::WithParamInterface<BrokenFile>
{
};
} // namespace

TEST_P (BrokenSampleFile, IsRefusedOrLoadsWhatItHolds)
{
    writeKit();
    ASSERT_TRUE (sampleCorpus().getChildFile (GetParam().name).copyFileTo (kitFile (3, 64)));

    const auto result = probe();
    ASSERT_TRUE (result.ran) << "the loader crashed or hung: " << result.output;
    EXPECT_TRUE (result.done);

    const auto refused = GetParam().framesLoaded == 0;
    EXPECT_EQ (result.missing, refused);
    EXPECT_EQ (result.sounds.size(), refused ? 314u : 315u);

    const auto found = result.sounds.find ({ 3, 64 });
    if (refused)
    {
        EXPECT_EQ (found, result.sounds.end());
    }
    else
    {
        ASSERT_NE (found, result.sounds.end());
        EXPECT_EQ (found->second.length, GetParam().framesLoaded);
    }
}

INSTANTIATE_TEST_SUITE_P (Loader, BrokenSampleFile, ::testing::Values (
    // Division traps in the readers.
    BrokenFile { "broken-second-fmt", 0 },
    BrokenFile { "broken-fmt-after-64-chunks", 0 },
    BrokenFile { "broken-aifc-zero-byte-frame", 0 },
    // Heap over-reads.
    BrokenFile { "broken-ixml-bad-utf8", 16 },
    BrokenFile { "broken-aiff-cate-tag", 0 },
    // Hangs and slow loops.
    BrokenFile { "broken-ixml-processing-instruction", 0 },
    BrokenFile { "broken-list-adtl-past-end", 16 },
    BrokenFile { "broken-wide-frames", 0 },
    BrokenFile { "broken-aifc-wide-frames", 0 },
    BrokenFile { "broken-smpl-loop-count", 16 },
    BrokenFile { "broken-aiff-markers", 0 },
    // Sizes that made the reader or the decode allocate gigabytes.
    BrokenFile { "broken-bext-size", 0 },
    BrokenFile { "broken-smpl-size", 16 },
    BrokenFile { "broken-inst-size", 16 },
    BrokenFile { "broken-cue-size", 16 },
    BrokenFile { "broken-pcm8-data-over-2gib", 0 },
    BrokenFile { "broken-rate-2-pow-29", 0 },
    BrokenFile { "broken-rf64-data-length-overflow", 16 },
    // Undefined behaviour: an int overflow, channel types that do not exist,
    // a depth the reader leaves unwritten.
    BrokenFile { "broken-labl-size-overflow", 16 },
    BrokenFile { "broken-extensible-channel-mask", 1 },
    BrokenFile { "broken-aifc-float-odd-depth", 0 },
    // Not a number, and depths the reader does not convert.
    BrokenFile { "broken-float-nan", 0 },
    BrokenFile { "broken-pcm12", 0 },
    BrokenFile { "broken-float16", 0 },
    // Not one sample in one data chunk.
    BrokenFile { "broken-second-data", 0 },
    BrokenFile { "broken-many-chunks", 0 }),
    [] (const auto& row) { return juce::String (row.param.name).fromFirstOccurrenceOf ("broken-", false, false)
                                      .replaceCharacter ('-', '_').toStdString(); });

//==============================================================================
// What is not a sample file, in a sample's place: a silent note, found at
// once. A pipe or a terminal would block whoever opens or reads it, a device
// would be read for nothing, and a rate no recording has plays as a click.
namespace
{
struct NotASample
{
    const char* name;
    std::function<bool (const juce::File&)> make; // at the file's place
};

void PrintTo (const NotASample& row, std::ostream* out) { *out << row.name; }

bool linkTo (const juce::File& file, const char* target) { return symlink (target, file.getFullPathName().toRawUTF8()) == 0; }

const NotASample notSamples[] = {
    { "NamedPipe", [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
    { "LinkToDevZero", [] (const juce::File& f) { return linkTo (f, "/dev/zero"); } },
    { "LinkToDevUrandom", [] (const juce::File& f) { return linkTo (f, "/dev/urandom"); } },
    { "LinkToTerminal", [] (const juce::File& f) { return linkTo (f, "/dev/tty"); } },
    { "LinkLoop", [] (const juce::File& f) { return linkTo (f, f.getFileName().toRawUTF8()); } },
    { "Directory", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
    { "RateNoRecordingHas", [] (const juce::File& f)
      {
          // 536 870 912 Hz, 32 frames: once loaded as a file cut short.
          writeRawWav (f, RawWav { 1, 1, 536870912LL, -1, 16, -1, 32 });
          return f.existsAsFile();
      } },
};

class NotASampleFile : public LoaderFolder,
                       public ::testing::WithParamInterface<NotASample>
{
};
} // namespace

TEST_P (NotASampleFile, IsASilentNote)
{
    writeKit();
    ASSERT_TRUE (kitFile (3, 64).deleteFile());
    ASSERT_TRUE (GetParam().make (kitFile (3, 64)));

    const auto result = probe();
    ASSERT_TRUE (result.ran) << "the loader crashed or hung: " << result.output;
    EXPECT_TRUE (result.done);
    EXPECT_TRUE (result.missing);
    EXPECT_EQ (result.sounds.size(), 314u);
    EXPECT_EQ (result.sounds.count ({ 3, 64 }), 0u);
}

INSTANTIATE_TEST_SUITE_P (Loader, NotASampleFile, ::testing::ValuesIn (notSamples),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LoaderFolder, ClosingWithBrokenFilesInTheKitIsAsPromptAsWithAGoodKit)
{
    // Deletes an instance a moment after making it: how long that took, or a
    // negative time when the deletion hung or the program crashed.
    auto closeTime = [this]
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { program.getFullPathName(), closeProbeFlag }))
            return -1.0;
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        const auto line = output.fromFirstOccurrenceOf ("closed ", false, false);
        return child.getExitCode() == 0 && line.isNotEmpty() ? line.getDoubleValue() : -1.0;
    };

    writeKit();
    const auto good = closeTime();

    // Every file of the kit one of the broken files, in turn.
    auto broken = sampleCorpus().findChildFiles (juce::File::findFiles, false, "broken-*");
    ASSERT_FALSE (broken.isEmpty());
    broken.sort();
    int next = 0;
    for (int s = 0; s < 15; ++s)
        for (int n = 59; n <= 79; ++n)
            ASSERT_TRUE (broken[next++ % broken.size()].copyFileTo (kitFile (s, n)));

    // And what is not a file at all, early in the kit.
    for (size_t i = 0; i < std::size (notSamples); ++i)
    {
        const auto file = kitFile (0, 59 + (int) i);
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (notSamples[i].make (file)) << notSamples[i].name;
    }
    const auto bad = closeTime();

    ASSERT_GE (good, 0.0);
    ASSERT_GE (bad, 0.0) << "deleting the instance hung, or it crashed";
    EXPECT_LT (bad, good + 500.0) << "good kit " << good << " ms, broken kit " << bad << " ms";
}

//==============================================================================
// Instances in one process share one decoded copy of each file.
namespace
{
// Runs a scenario of runBankProbe in the prepared folder; its output by line.
class LoaderBankFolder : public LoaderFolder
{
protected:
    std::map<std::string, juce::StringArray> runScenario (const char* scenario, bool& ran, juce::String* output = nullptr,
                                                          const juce::StringArray& wrapper = {}) const
    {
        std::map<std::string, juce::StringArray> lines; // "kind name..." -> tokens
        juce::ChildProcess child;
        ran = false;
        auto command = wrapper;
        command.addArray ({ program.getFullPathName(), bankProbeFlag, scenario });
        if (! child.start (command))
            return lines;

        juce::StringArray all;
        const auto text = child.readAllProcessOutput();
        if (output != nullptr)
            *output = text.getLastCharacters (4000);
        all.addLines (text);
        child.waitForProcessToFinish (60000);
        ran = child.getExitCode() == 0 && ! all.contains ("timeout");

        for (const auto& line : all)
        {
            juce::StringArray t;
            t.addTokens (line, " ", {});
            if (t.size() >= 2)
                lines[(t[0] + " " + t[1] + (t[0] == "data" || t[0] == "shared" ? " " + t[2] : juce::String())).toStdString()] = t;
        }
        return lines;
    }
};

class ChangedFileDecodedAgain : public LoaderBankFolder,
                                public ::testing::WithParamInterface<const char*>
{
};
} // namespace

TEST (LoaderBank, TwoInstancesPlayTheSameDecodedData)
{
    // The level kit beside the test program, loaded by two instances at once.
    TonkelAudioProcessor first, second;
    ASSERT_TRUE (waitForSamples (first));
    ASSERT_TRUE (waitForSamples (second));

    int notes = 0;
    for (int s = 0; s < TonkelAudioProcessor::numSounds; ++s)
    {
        ASSERT_EQ (ProcessorAccess::synths (first)[s].getNumSounds(), 21);
        ASSERT_EQ (ProcessorAccess::synths (second)[s].getNumSounds(), 21);
        for (int i = 0; i < 21; ++i)
        {
            auto* a = dynamic_cast<SharedSamplerSound*> (ProcessorAccess::synths (first)[s].getSound (i).get());
            ASSERT_NE (a, nullptr);
            for (int j = 0; j < 21; ++j)
            {
                auto* b = dynamic_cast<SharedSamplerSound*> (ProcessorAccess::synths (second)[s].getSound (j).get());
                ASSERT_NE (b, nullptr);
                if (b->getName() == a->getName())
                {
                    EXPECT_EQ (a->getData().buffer.getReadPointer (0), b->getData().buffer.getReadPointer (0)) << s << "/" << a->getName();
                    ++notes;
                }
            }
        }
    }
    EXPECT_EQ (notes, 315);
}

TEST_P (ChangedFileDecodedAgain, ForLaterInstancesWhileTheFirstKeepsItsCopy)
{
    writeKit();
    bool ran = false;
    auto out = runScenario (GetParam(), ran);
    ASSERT_TRUE (ran);

    for (const auto* name : { "first", "second" })
        EXPECT_EQ (out["flags " + std::string (name)].joinIntoString (" "), juce::String ("flags ") + name + " 0 1");

    const auto& first = out["data first 3"];
    const auto& second = out["data second 3"];
    const auto& third = out["data third 3"];
    ASSERT_EQ (first.size(), 7);
    ASSERT_EQ (second.size(), 7);
    ASSERT_EQ (third.size(), 7);

    EXPECT_FLOAT_EQ (first[6].getFloatValue(), levelOf (3, 64));  // read before the change, kept
    EXPECT_FLOAT_EQ (second[6].getFloatValue(), 0.5f);            // decoded again
    EXPECT_NE (first[4], second[4]);
    EXPECT_EQ (second[4], third[4]);                              // and shared from then on

    // Every other file is unchanged and still shared.
    EXPECT_EQ (out["shared first second"][3].getIntValue(), 314);
    EXPECT_EQ (out["shared second third"][3].getIntValue(), 315);
}

INSTANTIATE_TEST_SUITE_P (LoaderBank, ChangedFileDecodedAgain, ::testing::Values ("changed-time", "changed-size"),
                          [] (const auto& row) { return std::string (row.param) == "changed-time" ? "NewTimeSameSize" : "NewSizeSameTime"; });

TEST_F (LoaderBankFolder, UnreadableFileIsNeverSharedAsGood)
{
    writeKit();
    kitFile (4, 70).replaceWithText ("this is not audio\n");

    bool ran = false;
    auto out = runScenario ("unreadable", ran);
    ASSERT_TRUE (ran);

    for (const auto* name : { "first", "second", "third" })
    {
        EXPECT_EQ (out["flags " + std::string (name)].joinIntoString (" "), juce::String ("flags ") + name + " 1 1");
        EXPECT_EQ (out["data " + std::string (name) + " 4"][4], "none") << name;
    }
    EXPECT_EQ (out["shared first second"][3].getIntValue(), 314);
    EXPECT_EQ (out["shared first third"][3].getIntValue(), 314);
}

TEST_F (LoaderBankFolder, InstanceWaitingForAnotherInstancesDecodeReturnsPromptlyWhenDeleted)
{
    writeKitUpTo0260();

    bool ran = false;
    juce::String output;
    auto out = runScenario ("waiting-deleted", ran, &output, slowDisk());
    ASSERT_TRUE (ran) << "an instance hung on a file another instance was reading, or crashed:\n" << output;

    // The waiter had taken sounds 0 and 1 from the decoder's copies and was
    // waiting on 02_59, which nobody had written yet.
    EXPECT_EQ (out["shared decoder waiter"][3].getIntValue(), 42);
    const auto& waiter = out["waiter ready"];
    ASSERT_EQ (waiter.size(), 7);
    EXPECT_EQ (waiter[2], "1");
    EXPECT_LT (waiter[4].getDoubleValue(), 1000.0);
    EXPECT_EQ (waiter[6], "1");

    // The decoder, deleted after, stops once 02_59 is read.
    EXPECT_EQ (out["deleted next-file-opened"].joinIntoString (" "), "deleted next-file-opened 0");
}
