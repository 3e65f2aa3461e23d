// Every thread that reaches an instance at once: the loader, an audio thread,
// a host thread automating parameters, a worker restoring state, and the
// message thread opening and closing the editor. Run under ThreadSanitizer by
// the sanitizer pass; in the normal pass it still catches crashes and hangs.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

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
            processor->parameters.getParameter ("sound")->setValueNotifyingHost ((float) (i % 15) / 14.0f);
            processor->parameters.getParameter ("limit")->setValueNotifyingHost ((float) (i % 2));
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
    juce::Random random (99);
    std::vector<std::unique_ptr<TonkelAudioProcessor>> instances;

    for (int i = 0; i < 16; ++i)
        instances.push_back (std::make_unique<TonkelAudioProcessor>());

    while (! instances.empty())
    {
        const auto index = (size_t) random.nextInt ((int) instances.size());
        instances.erase (instances.begin() + (long) index);
        if (random.nextInt (3) == 0)
            instances.push_back (std::make_unique<TonkelAudioProcessor>());
        if (instances.size() > 20)
            instances.clear();
    }
    SUCCEED();
}
