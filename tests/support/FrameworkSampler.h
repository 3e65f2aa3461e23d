// The engine as it was before instances shared their samples and voices freed
// themselves: the framework's own sampler voices and sounds, loaded from a
// kit. The render-equality tests compare against it; the benchmark measures it.
#pragma once

#include "engine/PluginProcessor.h"
#include "support/ProcessorAccess.h"

/** Puts the framework's voices and sounds into every synthesiser of the
    processor, reading kit/II_NN.wav. False if a file cannot be read. */
inline bool useFrameworkSampler (TonkelAudioProcessor& processor, const juce::File& kit)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int s = 0; s < TonkelAudioProcessor::numSounds; ++s)
    {
        auto& synth = ProcessorAccess::synths (processor)[s];
        synth.clearVoices();
        for (int v = 0; v < ProcessorAccess::voicesPerSound (processor); ++v)
            synth.addVoice (new juce::SamplerVoice());

        synth.clearSounds();
        for (int n = TonkelAudioProcessor::lowestNote; n <= TonkelAudioProcessor::highestNote; ++n)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (
                formats.createReaderFor (kit.getChildFile (TonkelAudioProcessor::sampleFileName (s, n))));
            if (reader == nullptr)
                return false;

            juce::BigInteger notes;
            notes.setRange (n, 1, true);
            synth.addSound (new juce::SamplerSound (juce::String (n), *reader, notes, n, 0.0, (double) 0.008f, 1.0));
        }
    }

    return true;
}
