#pragma once

#include "kit/SampleBank.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A sampled sound whose decoded data may be shared with other instances. It
// carries what the framework's SamplerSound carries, with the data held by
// reference instead of owned.
class SharedSamplerSound : public juce::SynthesiserSound
{
public:
    SharedSamplerSound (const juce::String& name, std::shared_ptr<const SampleData> data,
                        const juce::BigInteger& midiNotes, int midiNoteForNormalPitch,
                        double attackTimeSecs, double releaseTimeSecs);

    const juce::String& getName() const noexcept { return name; }
    const SampleData& getData() const noexcept { return *data; }
    const std::shared_ptr<const SampleData>& getSharedData() const noexcept { return data; }
    int getRootNote() const noexcept { return midiRootNote; }
    const juce::ADSR::Parameters& getEnvelopeParameters() const noexcept { return params; }

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

private:
    juce::String name;
    std::shared_ptr<const SampleData> data;
    juce::BigInteger midiNotes;
    int midiRootNote = 0;
    juce::ADSR::Parameters params;

    JUCE_LEAK_DETECTOR (SharedSamplerSound)
};

// Plays a SharedSamplerSound exactly as the framework's SamplerVoice plays its
// own sound, with one difference: once its release has ended the voice frees
// itself, where the framework's voice goes on rendering silence until the end
// of the recording. A later note then finds it free, and it costs nothing.
class SharedSamplerVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;

    // Double-precision blocks go through the base's float scratch buffer into
    // the float renderer above.
    using juce::SynthesiserVoice::renderNextBlock;

private:
    double pitchRatio = 0;
    double sourceSamplePosition = 0;
    float lgain = 0, rgain = 0;
    juce::ADSR adsr;

    JUCE_LEAK_DETECTOR (SharedSamplerVoice)
};
