// The loader's reading of one sample file against the framework's: every WAV
// file that the framework's WAV reader reads correctly decodes to the samples
// the framework's SamplerSound keeps of it, to the bit, whatever chunks lie
// around its format and data.
#include <gtest/gtest.h>

#include "kit/SampleFileReader.h"
#include "kit/WaveLayout.h"

#include <cstring>

namespace
{
juce::File sampleCorpus() { return juce::File (TONKEL_TESTS_SAMPLE_CORPUS); }

std::shared_ptr<const SampleData> readAsTheLoaderDoes (const juce::File& file)
{
    return SampleFileReader::read (file, 1.0);
}

// The framework's sampler sound on the framework's WAV reader alone.
std::unique_ptr<juce::SamplerSound> frameworkSound (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::BigInteger notes;
    notes.setBit (64);
    return std::make_unique<juce::SamplerSound> ("64", *reader, notes, 64, 0.0, 0.008, 1.0);
}

void expectSameSamples (const juce::File& file)
{
    const auto theirs = frameworkSound (file);
    ASSERT_NE (theirs, nullptr) << "the framework does not read " << file.getFileName();
    const auto ours = readAsTheLoaderDoes (file);
    ASSERT_NE (ours, nullptr) << "refused: " << file.getFileName();

    const auto& expected = *theirs->getAudioData();
    ASSERT_EQ (ours->buffer.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (ours->buffer.getNumSamples(), expected.getNumSamples());
    EXPECT_EQ (ours->length + SampleFileReader::paddingFrames, expected.getNumSamples());
    for (int c = 0; c < expected.getNumChannels(); ++c)
        EXPECT_EQ (std::memcmp (ours->buffer.getReadPointer (c), expected.getReadPointer (c),
                                sizeof (float) * (size_t) expected.getNumSamples()), 0) << "channel " << c;
}

std::string rowName (const std::string& file)
{
    auto name = juce::String (file).fromFirstOccurrenceOf ("seed-", false, false);
    return name.replaceCharacter ('-', '_').toStdString();
}

class SeedFile : public ::testing::TestWithParam<const char*>
{
};

struct Recording
{
    const char* name;
    int bits;       // 32: float
    int channels;
    double rate;
    int frames;
};

void PrintTo (const Recording& recording, std::ostream* out) { *out << recording.name; }

class LongRecording : public ::testing::TestWithParam<Recording>
{
};
} // namespace

TEST_P (SeedFile, DecodesAsTheFrameworksSamplerSound)
{
    expectSameSamples (sampleCorpus().getChildFile (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (SampleFileReader, SeedFile,
    ::testing::Values ("seed-pcm8-mono", "seed-pcm16-mono", "seed-pcm16-stereo", "seed-pcm24-stereo",
                       "seed-pcm32-mono", "seed-float32-stereo", "seed-pcm16-six-channels",
                       "seed-extensible-pcm24-stereo", "seed-extensible-float32-mono", "seed-rf64-pcm16",
                       "seed-list-info", "seed-smpl", "seed-cue-labels", "seed-acid", "seed-bext", "seed-inst",
                       "seed-ixml", "seed-junk-and-odd-data"),
    [] (const auto& row) { return rowName (row.param); });

// Longer than a second: the four frames after the first second are real
// samples, and the decode keeps them.
TEST_P (LongRecording, KeepsItsFirstSecondAndTheFramesAfterIt)
{
    const auto& r = GetParam();
    juce::TemporaryFile temporary (".wav");
    const auto file = temporary.getFile();
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), r.rate, (unsigned int) r.channels, r.bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> noise (r.channels, r.frames);
        juce::Random random (r.frames);
        for (int c = 0; c < r.channels; ++c)
            for (int i = 0; i < r.frames; ++i)
                noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        writer->writeFromAudioSampleBuffer (noise, 0, r.frames);
    }

    expectSameSamples (file);
    EXPECT_EQ (readAsTheLoaderDoes (file)->length, juce::jmin (r.frames, (int) r.rate));
}

INSTANTIATE_TEST_SUITE_P (SampleFileReader, LongRecording, ::testing::Values (
    Recording { "pcm8_mono", 8, 1, 22050.0, 30000 },
    Recording { "pcm16_stereo_one_second_and_four_frames", 16, 2, 44100.0, 44104 },
    Recording { "pcm24_stereo", 24, 2, 48000.0, 70000 },
    Recording { "float32_three_channels", 32, 3, 96000.0, 100000 },
    Recording { "pcm16_mono_shorter_than_a_second", 16, 1, 44100.0, 1000 }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (SampleFileReader, TruncatedFileKeepsWhatItHolds)
{
    // The data chunk declares 64 frames; the file holds 28.
    const auto file = sampleCorpus().getChildFile ("seed-truncated");
    const auto ours = readAsTheLoaderDoes (file);
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (ours->length, 28);

    const auto theirs = frameworkSound (file);
    ASSERT_NE (theirs, nullptr);
    EXPECT_EQ (std::memcmp (ours->buffer.getReadPointer (0), theirs->getAudioData()->getReadPointer (0), sizeof (float) * 28), 0);
    for (int i = 28; i < ours->buffer.getNumSamples(); ++i)
        EXPECT_EQ (ours->buffer.getSample (0, i), 0.0f);
}

TEST (SampleFileReader, OnlyWavFilesAreRead)
{
    // AIFF and AIFF-C bytes in a file named .wav, which the framework's AIFF
    // reader would take; a depth the WAV reader refuses.
    for (const auto* name : { "seed-aiff-pcm16", "seed-aifc-sowt-stereo", "seed-aifc-float32", "seed-float64-mono" })
        EXPECT_EQ (readAsTheLoaderDoes (sampleCorpus().getChildFile (name)), nullptr) << name;
}

// The frame limit copies the size of the framework's WAV reader's scratch
// buffer ("const int tempBufSize = 480 * 3 * 4;" in its readSamples). Read
// it from the framework's source, so that a framework whose buffer differs
// fails here rather than hanging on a wide frame.
TEST (WaveLayoutLimits, FrameLimitIsTheFrameworksScratchBuffer)
{
    const auto source = juce::File (TONKEL_FRAMEWORK_WAV_READER).loadFileAsString();
    ASSERT_TRUE (source.isNotEmpty()) << TONKEL_FRAMEWORK_WAV_READER;

    const auto declaration = source.fromFirstOccurrenceOf ("const int tempBufSize =", false, false)
                                   .upToFirstOccurrenceOf (";", false, false);
    ASSERT_TRUE (declaration.isNotEmpty()) << "the framework's WAV reader no longer declares tempBufSize";

    // A product of whole numbers, as it is written there.
    long long size = 1;
    for (const auto& factor : juce::StringArray::fromTokens (declaration, "*", {}))
    {
        ASSERT_TRUE (factor.trim().containsOnly ("0123456789") && factor.trim().isNotEmpty()) << declaration;
        size *= factor.trim().getLargeIntValue();
    }

    EXPECT_EQ (size, (long long) WaveLayout::readerScratchBytes);
}
