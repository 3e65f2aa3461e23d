/*
 * Puts the processor's state through getStateInformation and setStateInformation and compares the
 * outcome with exact bytes, parameter values and log lines. The state is text: three numbers, each
 * ended by a line feed, with a zero byte after the last. A table of blobs covers restoring; the
 * other tests cover saving, the round trip, odd arguments and restoring on a worker thread while
 * audio renders. Every test builds its own processors, so no state passes from one to the next.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "support/RestoreCases.h"

#include <thread>

using namespace tonkeltest;

namespace
{
std::vector<juce::uint8> save (TonkelAudioProcessor& processor, juce::MemoryBlock block = {})
{
    processor.getStateInformation (block);
    auto* bytes = static_cast<const juce::uint8*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

// size() does not count the string's terminator, so the processor gets a closing zero byte only if
// the bytes themselves hold one.
void restore (TonkelAudioProcessor& processor, const std::string& bytes)
{
    processor.setStateInformation (bytes.data(), (int) bytes.size());
}

// Without a line feed in the log, fromLastOccurrenceOf returns the whole text, so a single entry
// is found too.
juce::String newestLogLine (TonkelAudioProcessor& processor)
{
    return processor.logger.getLogText().fromLastOccurrenceOf ("\n", false, false);
}

class RestoreTable : public ::testing::TestWithParam<RestoreCase> {};
} // namespace

TEST_P (RestoreTable, OutcomeMatches)
{
    const auto& row = GetParam();
    TonkelAudioProcessor processor;
    // Starting from sound 2 and the row's own limit tells a value that the restore wrote from one
    // it left alone.
    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (2));
    setParameter (processor, tonkel::model::limit.id, row.startLimit ? 1.0f : 0.0f);

    restore (processor, row.bytes);

    EXPECT_EQ (processor.playingSound(), row.sound);
    EXPECT_EQ (processor.parameters.getParameter (tonkel::model::sound.id)->getValue(), tonkel::model::normalisedSound (row.sound));
    EXPECT_EQ (processor.limitsVoices(), row.limit);
    EXPECT_EQ (processor.parameters.getParameter (tonkel::model::limit.id)->getValue() >= 0.5f, row.limit);

    // Normalised values stay normalised whatever the blob held.
    for (auto* p : processor.getParameters())
    {
        EXPECT_GE (p->getValue(), 0.0f);
        EXPECT_LE (p->getValue(), 1.0f);
    }

    const auto log = newestLogLine (processor);
    if (row.logged)
        EXPECT_TRUE (log.endsWith (" Error loading saved data: stoi")) << log;
    else
        EXPECT_TRUE (processor.logger.getLogText().isEmpty()) << processor.logger.getLogText();
}

INSTANTIATE_TEST_SUITE_P (State, RestoreTable, ::testing::ValuesIn (restoreCases),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });

TEST (State, SavedBytesAreExact)
{
    TonkelAudioProcessor processor;
    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (7));
    // As text this is 3, 7 and 1 on lines of their own. The limit was not touched, so a new
    // processor has it on.
    EXPECT_EQ (save (processor), (std::vector<juce::uint8> { 0x33, 0x0A, 0x37, 0x0A, 0x31, 0x0A, 0x00 }));

    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (12));
    setParameter (processor, tonkel::model::limit.id, 0.0f);
    // A block that already holds 100 bytes of 0xAB must come back with 8, so saving replaces old
    // content and does not append to it.
    juce::MemoryBlock full;
    full.setSize (100, true);
    full.fillWith (0xAB);
    EXPECT_EQ (save (processor, full), (std::vector<juce::uint8> { 0x33, 0x0A, 0x31, 0x32, 0x0A, 0x30, 0x0A, 0x00 }));
}

TEST (State, SaveRestoreSaveGivesIdenticalBytes)
{
    for (int sound = 0; sound < 15; ++sound)
    {
        TonkelAudioProcessor first;
        setParameter (first, tonkel::model::sound.id, tonkel::model::normalisedSound (sound));
        setParameter (first, tonkel::model::limit.id, sound % 2 == 0 ? 0.0f : 1.0f);
        const auto saved = save (first);

        TonkelAudioProcessor second;
        second.setStateInformation (saved.data(), (int) saved.size());
        EXPECT_EQ (save (second), saved) << sound;
        EXPECT_TRUE (second.logger.getLogText().isEmpty());
    }
}

TEST (State, OddPointersAndSizesAreHandled)
{
    TonkelAudioProcessor processor;
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 12);
    const char bytes[] = "3\n4\n0\n";
    // Read in full, this text would select sound 4; sound 0 below shows that the negative size
    // kept it from being used.
    processor.setStateInformation (bytes, -5);
    EXPECT_EQ (processor.playingSound(), 0);
    EXPECT_TRUE (newestLogLine (processor).endsWith ("Error loading saved data: stoi"));
}

TEST (State, RestoreOffTheMessageThreadWhileAudioRuns)
{
    // A host may restore on a worker thread while its audio thread renders.
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    auto audio = std::make_unique<AudioThread> (processor);

    std::thread restorer ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            // 15 and 2 share no factor, so 300 rounds go through all 30 pairs of sound and limit
            // ten times.
            const auto text = "3\n" + std::to_string (i % 15) + "\n" + std::to_string (i % 2) + "\n";
            restore (processor, text);
            auto saved = save (processor);
            EXPECT_TRUE (saved.size() == 7 || saved.size() == 8);
        }
        // The sound does not parse, so the one from the last good round stays: 299 % 15 = 14.
        restore (processor, "3\nbad\n1\n");
    });

    // The restorer is joined first, so audio renders through every restore, and both threads are
    // done before the results are read.
    restorer.join();
    audio.reset();

    EXPECT_EQ (processor.playingSound(), 299 % 15);
    EXPECT_TRUE (newestLogLine (processor).endsWith ("Error loading saved data: stoi"));
}
