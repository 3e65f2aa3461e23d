/*
 * Plays a recorded sample at the pitch of a MIDI note by stepping through its data at a fractional
 * rate. The sound object holds the shared data, the note range and the envelope times, and the
 * voice reads them afresh at each note start. Starting a note sets the step, the gains and the
 * envelope, which rendering then advances together, once per output sample. A note ends through a
 * hard stop, a finished release or the end of the data, and each of these clears the current note.
 */
#include "engine/SampleVoice.h"

#include <cmath>

SharedSamplerSound::SharedSamplerSound (const juce::String& soundName, std::shared_ptr<const SampleData> sampleData,
                                        const juce::BigInteger& notes, int midiNoteForNormalPitch,
                                        double attackTimeSecs, double releaseTimeSecs)
    : name (soundName), data (std::move (sampleData)), midiNotes (notes), midiRootNote (midiNoteForNormalPitch)
{
    jassert (data != nullptr);
    // Only attack and release are set; decay and sustain keep the defaults of
    // juce::ADSR::Parameters, whose sustain is full level.
    params.attack = static_cast<float> (attackTimeSecs);
    params.release = static_cast<float> (releaseTimeSecs);
}

bool SharedSamplerSound::appliesToNote (int midiNoteNumber) { return midiNotes[midiNoteNumber]; }
bool SharedSamplerSound::appliesToChannel (int) { return true; }

//==============================================================================
bool SharedSamplerVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<const SharedSamplerSound*> (sound) != nullptr;
}

void SharedSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int)
{
    if (auto* sound = dynamic_cast<const SharedSamplerSound*> (s))
    {
        const auto& data = sound->getData();
        // Source samples to advance per output sample. An octave above the root, with a 44100 Hz
        // recording in a 48000 Hz output, gives 2 * 0.91875 = 1.8375.
        pitchRatio = std::pow (2.0, (midiNoteNumber - sound->getRootNote()) / 12.0)
                     * data.sourceSampleRate / getSampleRate();

        sourceSamplePosition = 0.0;
        lgain = velocity;
        rgain = velocity;

        // The envelope runs at the recording's rate, as the framework's voice has it.
        adsr.setSampleRate (data.sourceSampleRate);
        adsr.setParameters (sound->getEnvelopeParameters());

        adsr.noteOn();
    }
    else
    {
        jassertfalse;
    }
}

void SharedSamplerVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // The note stays current here, so that renderNextBlock keeps running the release and
        // clears the note when it ends.
        adsr.noteOff();

        // An envelope without a release ends here, silent from now on.
        if (! adsr.isActive())
            clearCurrentNote();
    }
    else
    {
        clearCurrentNote();
        adsr.reset();
    }
}

void SharedSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // An idle voice has no current sound and adds nothing. The unchecked cast relies on
    // canPlaySound having admitted only this type.
    if (auto* playingSound = static_cast<SharedSamplerSound*> (getCurrentlyPlayingSound().get()))
    {
        const auto& sample = playingSound->getData();
        const auto& data = sample.buffer;
        const float* const inL = data.getReadPointer (0);
        const float* const inR = data.getNumChannels() > 1 ? data.getReadPointer (1) : nullptr;

        float* outL = outputBuffer.getWritePointer (0, startSample);
        float* outR = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

        while (--numSamples >= 0)
        {
            // Linear interpolation between neighbours: position 10.25 takes 0.75 of sample 10 and
            // 0.25 of sample 11.
            auto pos = (int) sourceSamplePosition;
            auto alpha = (float) (sourceSamplePosition - pos);
            auto invAlpha = 1.0f - alpha;

            float l = (inL[pos] * invAlpha + inL[pos + 1] * alpha);
            float r = (inR != nullptr) ? (inR[pos] * invAlpha + inR[pos + 1] * alpha) : l;

            auto envelopeValue = adsr.getNextSample();

            l *= lgain * envelopeValue;
            r *= rgain * envelopeValue;

            // Output is added, not assigned, because the voices of a synthesiser share one buffer.
            if (outR != nullptr)
            {
                *outL++ += l;
                *outR++ += r;
            }
            else
            {
                *outL++ += (l + r) * 0.5f;
            }

            sourceSamplePosition += pitchRatio;

            if (sourceSamplePosition > sample.length)
            {
                // This clears the current sound, so the loop must be left at once.
                stopNote (0.0f, false);
                break;
            }

            // The release has ended: everything from here on would be zeros.
            if (! adsr.isActive())
            {
                clearCurrentNote();
                break;
            }
        }
    }
}
