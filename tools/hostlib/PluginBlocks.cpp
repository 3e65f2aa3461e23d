/*
 * Feeds blocks to a prepared plug-in and uses them to find out when its samples have arrived.
 * waitForSamples saves the program and limit switch, plays probe notes until a block is not silent
 * or time runs out, lets the sound die away, and then restores both.
 */
#include "PluginBlocks.h"

#include "model/TonkelModel.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace tonkel::host
{
void processBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                   juce::MidiBuffer& midi, int numSamples)
{
    // The plug-in reads its inputs from and writes its outputs to the same buffer, so the larger
    // count is needed: 0 in and 2 out gives 2 channels.
    const auto channels = juce::jmax (plugin.getTotalNumInputChannels(),
                                      plugin.getTotalNumOutputChannels());
    buffer.setSize (channels, numSamples, false, false, true);
    // setSize keeps old memory here, so without this the last block's output would be fed back as
    // input.
    buffer.clear();
    plugin.processBlock (buffer, midi);
}

void renderSilence (juce::AudioPluginInstance& plugin, int numSamples)
{
    // At least 1, or a block size of 0 would keep the loop from ever advancing.
    const auto block = juce::jmax (1, plugin.getBlockSize());
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += block)
    {
        midi.clear();
        processBlock (plugin, buffer, midi, juce::jmin (block, numSamples - done));
    }
}

namespace
{
// Silent means exactly zero in every channel; the faintest non-zero sample counts as sound.
bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (buffer.findMinMax (ch, 0, buffer.getNumSamples()) != juce::Range<float>())
            return false;

    return true;
}

void setLimit (juce::AudioPluginInstance& plugin, float value)
{
    if (auto* limit = findParameter (plugin, model::limit.name))
        if (limit->getValue() != value)
            limit->setValueNotifyingHost (value);
}
} // namespace

bool waitForSamples (const LoadedPlugin& loaded, int sound, int note, double sampleRate,
                     double timeoutSeconds)
{
    auto& plugin = *loaded.instance;
    const auto block = juce::jmax (1, plugin.getBlockSize());
    const auto oneSecond = (int) std::ceil (sampleRate);
    // At 48000 Hz a try lasts 12000 samples.
    const auto probeLength = oneSecond / 4; // more than a step gap, so every try is a new step

    const auto originalProgram = currentProgram (loaded);
    auto* limit = findParameter (plugin, model::limit.name);
    const auto originalLimit = limit != nullptr ? limit->getValue() : 1.0f;

    if (originalProgram != sound)
        selectProgram (loaded, sound);

    setLimit (plugin, 1.0f);

    const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::milliseconds ((int) (timeoutSeconds * 1000.0));
    bool sounded = false;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    for (;;)
    {
        for (int done = 0; done < probeLength && ! sounded; done += block)
        {
            midi.clear();

            if (done == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

            processBlock (plugin, buffer, midi, juce::jmin (block, probeLength - done));
            sounded = ! isSilent (buffer);
        }

        // The deadline is checked after a try, so even a timeout of 0 plays one full probe.
        if (sounded || std::chrono::steady_clock::now() >= deadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    // Let the probe note (at most one second of sample each, then the
    // release) and any ring-out die away, then restore what the caller had.
    renderSilence (plugin, oneSecond + oneSecond / 5);

    if (currentProgram (loaded) != originalProgram)
    {
        selectProgram (loaded, originalProgram);
        renderSilence (plugin, oneSecond + oneSecond / 5);
    }

    // Restored last, so that the probe's tail is rendered with the switch still on.
    setLimit (plugin, originalLimit);
    return sounded;
}

} // namespace tonkel::host
