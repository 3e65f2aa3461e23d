/*
 * Checks the processor's state without rendering any audio: what a new instance reports, how
 * program and parameter changes reach the playing sound and the voice limit, and which sample
 * rates and bus layouts it accepts. Public getters give most answers; ProcessorAccess opens the
 * synthesisers and the current sound's record. The rate in force also sets the ring-out length of
 * a later program change, so the order of prepareToPlay and setCurrentProgram matters.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "support/ProcessorAccess.h"

#include <cmath>
#include <limits>

using namespace tonkeltest;

TEST (Processor, NewInstanceState)
{
    TonkelAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tonkel");
    EXPECT_EQ (processor.parameters.getParameter ("sound")->getValue(), 0.0f);
    EXPECT_EQ (processor.parameters.getParameter ("limit")->getValue(), 1.0f);
    EXPECT_EQ (processor.playingSound(), 0);
    EXPECT_TRUE (processor.limitsVoices());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Tavio");
    // No sound has been replaced yet, so the count holds the farPast marker instead of a ring-out
    // length.
    EXPECT_EQ (ProcessorAccess::currentSound (processor).read().ringOutLeft, TonkelAudioProcessor::farPast);
    EXPECT_EQ (processor.currentSampleRate(), 44100);

    // Bus layout: no input, one stereo output named "Output".
    EXPECT_EQ (processor.getBusCount (true), 0);
    // Stops the test here on a wrong count, since getBus returns null for a missing bus and the
    // next line dereferences it.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // The parameter list, in order.
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 2);
    EXPECT_EQ (params[0]->getName (64), "Sound");
    EXPECT_EQ (params[1]->getName (64), "Limit Voices");
    EXPECT_EQ (params[0]->getNumSteps(), 15);

    // 120 voices exist before the first block.
    for (auto& synth : ProcessorAccess::synths (processor))
        EXPECT_EQ (synth.getNumVoices(), 8);
}

TEST (Processor, ProgramNames)
{
    TonkelAudioProcessor processor;
    const char* expected[] = { "Tavio", "Mushroom", "Kelpa", "Star", "Flower", "Pocketa", "Dog", "Cat",
                               "Pig", "Swan", "Face", "Plane", "Boat", "Car", "Heart" };
    ASSERT_EQ (processor.getNumPrograms(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (processor.getProgramName (i), expected[i]);

    // Program names are fixed: a host's rename is accepted without effect.
    processor.changeProgramName (3, "Renamed");
    EXPECT_EQ (processor.getProgramName (3), "Star");
}

TEST (Processor, ProgramChangeSetsSoundAndStartsRingOut)
{
    TonkelAudioProcessor processor;
    processor.setCurrentProgram (5);

    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("sound")->getValue(), tonkel::model::normalisedSound (5));
    EXPECT_EQ (processor.playingSound(), 5);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (ProcessorAccess::currentSound (processor).read().previous, 0);
    // No prepareToPlay yet: the ring-out lasts the default 44100 samples.
    EXPECT_EQ (ProcessorAccess::currentSound (processor).read().ringOutLeft, 44100);
}

TEST (Processor, LimitSwitchThreshold)
{
    TonkelAudioProcessor processor;
    // Calls the listener directly with exactly 0.5, which must count as off; the switch turns on
    // only above the midpoint.
    processor.parameterChanged ("limit", 0.5f);
    EXPECT_FALSE (processor.limitsVoices());
    processor.parameterChanged ("limit", 1.0f);
    EXPECT_TRUE (processor.limitsVoices());

    // An id that is neither parameter must change nothing. Had 0.0 been taken for the limit,
    // limitsVoices would now be false.
    processor.parameterChanged ("volume", 0.0f);
    EXPECT_TRUE (processor.limitsVoices());
    EXPECT_EQ (processor.playingSound(), 0);
}

TEST (Processor, PrepareToPlayUsesWholeHertz)
{
    TonkelAudioProcessor processor;
    // The fraction is dropped, not rounded: 44100.7 gives 44100, where rounding would give 44101.
    processor.prepareToPlay (44100.7, 512);

    EXPECT_EQ (processor.currentSampleRate(), 44100);
    for (auto& synth : ProcessorAccess::synths (processor))
        EXPECT_EQ (synth.getSampleRate(), 44100.0);

    // The ring-out is counted from the same whole rate, so it is 44100 samples here too.
    processor.setCurrentProgram (2);
    EXPECT_EQ (ProcessorAccess::currentSound (processor).read().ringOutLeft, 44100);
}

TEST (Processor, UnusableRatesKeepTheRateInForce)
{
    TonkelAudioProcessor processor;
    // Differs from the initial 44100, so keeping the last good rate can be told apart from falling
    // back to the default.
    processor.prepareToPlay (48000.0, 512);
    // NaN fails every ordered comparison, so a test for rate <= 0 alone would let it through;
    // 1.0e12 and infinity do not fit in an int.
    for (const double rate : { 0.0, -44100.0, std::nan (""), 1.0e12, std::numeric_limits<double>::infinity() })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.currentSampleRate(), 48000) << rate;
        EXPECT_EQ (ProcessorAccess::synths (processor)[0].getSampleRate(), 48000.0) << rate;
    }
}

TEST (Processor, EveryProposedLayoutIsRefused)
{
    TonkelAudioProcessor processor;
    // Stereo is refused as well, although it is the layout already in use, so a host cannot
    // negotiate any change.
    for (const auto& output : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        EXPECT_FALSE (processor.isBusesLayoutSupported (layout)) << output.getDescription();
        EXPECT_FALSE (processor.checkBusesLayoutSupported (layout)) << output.getDescription();
    }
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, DeletionWhileLoadingReturns)
{
    // The loader runs at once; deleting right away must stop it between files.
    for (int i = 0; i < 5; ++i)
    {
        // A fresh instance each round, because the loader starts with construction and the moment
        // of deletion can fall at a different point of its work.
        auto processor = std::make_unique<TonkelAudioProcessor>();
        // This is the smart pointer's reset, which destroys the processor, not the processor's own
        // reset method.
        processor.reset();
    }
    // Reaching this line is the result: a destructor that waited forever for the loader would hang
    // the test instead.
    SUCCEED();
}
