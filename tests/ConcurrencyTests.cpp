// Every thread that reaches an instance at once: the loader, an audio thread,
// a host thread automating parameters, a worker restoring state, and the
// message thread opening and closing the editor. Run under ThreadSanitizer by
// the sanitizer pass; in the normal pass it still catches crashes and hangs.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "support/ProcessorAccess.h"

#include <thread>

using namespace tonkeltest;

TEST (Concurrency, LoaderAudioAutomationRestoreAndEditorTogether)
{
    auto processor = std::make_unique<TonkelAudioProcessor>();
    processor->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    auto audio = std::make_unique<AudioThread> (*processor);

    std::thread automation ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            processor->parameters.getParameter (tonkel::model::sound.id)->setValueNotifyingHost (tonkel::model::normalisedSound (i % tonkel::model::numSounds));
            processor->parameters.getParameter (tonkel::model::limit.id)->setValueNotifyingHost ((float) (i % 2));
            processor->prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 256);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread restorer ([&]
    {
        juce::MemoryBlock saved;
        for (int i = 0; ! stop; ++i)
        {
            const std::string text = i % 5 == 0 ? "3\nbroken\n" : "3\n" + std::to_string (i % 15) + "\n1\n";
            processor->setStateInformation (text.data(), (int) text.size());
            processor->getStateInformation (saved);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    const bool haveDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    for (int round = 0; round < 6; ++round)
    {
        if (haveDisplay)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
            editor->addToDesktop (0);
            editor->setVisible (true);
            pumpMessages (150);
        }
        else
        {
            pumpMessages (150);
        }
    }

    stop = true;
    audio.reset();
    automation.join();
    restorer.join();

    // Deleting while the loader may still run returns once it stops.
    processor.reset();
}

TEST (Concurrency, InstancesCreatedAndDeletedInRandomOrderWhileLoading)
{
    // Every other instance renders audio from the start, while its loader
    // takes files from the shared bank or waits for another's decode.
    struct Instance
    {
        std::unique_ptr<TonkelAudioProcessor> processor = std::make_unique<TonkelAudioProcessor>();
        std::unique_ptr<AudioThread> audio;

        explicit Instance (bool playing)
        {
            processor->prepareToPlay (44100.0, 256);
            if (playing)
                audio = std::make_unique<AudioThread> (*processor);
        }
        ~Instance() { audio.reset(); } // the audio thread stops before its instance goes
    };

    juce::Random random (99);
    std::vector<std::unique_ptr<Instance>> instances;

    for (int i = 0; i < 16; ++i)
        instances.push_back (std::make_unique<Instance> (i % 2 == 0));

    for (int round = 0; round < 40 && instances.size() > 3; ++round)
    {
        const auto index = (size_t) random.nextInt ((int) instances.size());
        instances.erase (instances.begin() + (long) index);
        if (random.nextInt (3) == 0)
            instances.push_back (std::make_unique<Instance> (random.nextBool()));
        if (instances.size() > 20)
            instances.resize (10);
    }

    // The ones left load completely and play.
    ASSERT_FALSE (instances.empty());
    for (auto& instance : instances)
    {
        instance->audio.reset();
        ASSERT_TRUE (waitForSamples (*instance->processor));
        EXPECT_FALSE (instance->processor->samplesMissing.get());
        for (auto& synth : ProcessorAccess::synths (*instance->processor))
            EXPECT_EQ (synth.getNumSounds(), 21);

        setParameter (*instance->processor, tonkel::model::limit.id, 0.0f);
        const auto result = renderBlocks (*instance->processor, 256, 1, { noteOn (0, 70) });
        EXPECT_GT (result.audio.getMagnitude (0, 1, 255), 0.0f);
    }
}
