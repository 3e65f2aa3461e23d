#include <gtest/gtest.h>

#include "LoaderProbe.h"
#include "ProcessorHarness.h"

#include <sys/stat.h>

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
    bool missing = false;
    bool done = false;
    std::map<std::pair<int, int>, LoadedSound> sounds;
};

juce::String sampleName (int sound, int note)
{
    return juce::String (sound).paddedLeft ('0', 2) + "_" + juce::String (note) + ".wav";
}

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

    juce::File kitFile (int sound, int note) const { return folder.getChildFile ("Tonkel").getChildFile (sampleName (sound, note)); }
    juce::File rootFile (int sound, int note) const { return folder.getChildFile (sampleName (sound, note)); }

    ProbeResult probe (const char* mode = loaderProbeFlag) const
    {
        ProbeResult result;
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { program.getFullPathName(), mode }))
            return result;

        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        result.ran = child.getExitCode() == 0;

        juce::StringArray lines;
        lines.addLines (output);
        for (const auto& line : lines)
        {
            juce::StringArray t;
            t.addTokens (line, " ", {});
            if (t[0] == "missing")
            {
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
                result.done = t[1] == "next-pipe-open" && t[2] == "0";
            }
        }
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
    for (const auto key : { std::pair { 3, 64 }, std::pair { 4, 70 }, std::pair { 5, 71 }, std::pair { 6, 72 } })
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
    for (int s = 0; s < 2; ++s)
        for (int n = 59; n <= 79; ++n)
            writeWav (kitFile (s, n), 0.1f, 64);

    writeWav (folder.getChildFile ("pipe-content.wav"), 0.2f, 64);
    for (int n : { 59, 60 })
        ASSERT_EQ (mkfifo (kitFile (2, n).getFullPathName().toRawUTF8(), 0600), 0);

    // If the loader opened 02_60 after the stop request, the probe would hang
    // on it and time out instead of finishing.
    const auto result = probe (deleteProbeFlag);
    EXPECT_TRUE (result.ran);
    EXPECT_TRUE (result.done);
}

TEST (Loader, NotePlayedBeforeItsFileIsReadIsSilentAndSoundsAfterwards)
{
    // Sound 14, note 79 is the last file the loader reads.
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 2048);
    setParameter (processor, "limit", 0.0f);
    setParameter (processor, "sound", 1.0f);

    auto early = renderBlocks (processor, 2048, 1, { noteOn (0, 79) });
    EXPECT_EQ (early.audio.getMagnitude (0, 0, 2048), 0.0f);
    EXPECT_FALSE (processor.loaderDone.get());

    ASSERT_TRUE (waitForSamples (processor));
    auto later = renderBlocks (processor, 2048, 1, { noteOn (0, 79) });
    EXPECT_EQ (later.audio.getSample (0, 1), kitLevel (14));
}
