#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "editor/CoolLogger.h"
#include "kit/SampleBank.h"
#include "engine/SoundHandOver.h"
#include "engine/VoiceLimiter.h"
#include "model/TonkelModel.h"

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>

// The instrument: one sampler for each of the model's sounds, played by its
// range of MIDI notes (TonkelModel.h).
class TonkelAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             private juce::Timer
{
public:
    TonkelAudioProcessor();
    ~TonkelAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock; // the double-precision one stays the framework's
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameters();

    static constexpr int numSounds = tonkel::model::numSounds;
    static constexpr int lowestNote = tonkel::model::lowestNote;
    static constexpr int highestNote = tonkel::model::highestNote;
    static constexpr int farPast = VoiceLimiter::farPast;

    // The file name of a sound's sample for one note: "II_NN.wav".
    static juce::String sampleFileName (int sound, int note);

    // What the editor and the format layers share with the processor.
    juce::AudioProcessorValueTreeState parameters;
    juce::UndoManager undoManager;
    CoolLogger logger;
    juce::Atomic<bool> samplesMissing { false };
    juce::Atomic<bool> loaderDone { false };

    // Reads one sound's files again, the user's own first (after the first
    // load has finished), and puts them in place of the sound's notes: for a
    // sound just made or reset. Blocks; call it off the message and audio
    // threads, and not while the processor is being destroyed.
    void reloadSound (int sound);

    // What plays: the sound, Limit Voices, the rate in whole hertz.
    int playingSound() const { return currentSound.get(); }
    bool limitsVoices() const { return limitVoices.get(); }
    int currentSampleRate() const { return sampleRate.load(); }

private:
    // The programs are the sounds, and VST2 and VST3 hosts show the current
    // one in a box beside the plug-in: each change of sound is reported to
    // them as a change of program, whatever made it (a click, a parameter, a
    // restore). Each is reported from the message thread at the next tick of
    // a slow timer that runs for those formats, outside any call of the
    // host's (see reportProgramChange).
    void reportProgramChange();
    void timerCallback() override;

    const bool reportsProgramChanges = wrapperType == wrapperType_VST || wrapperType == wrapperType_VST3;
    std::atomic<bool> programChangeUnreported { false };
    static constexpr int programReportsPerSecond = 4;

    // The tests' view of the engine's inner state (tests/support/ProcessorAccess.h).
    friend struct ProcessorAccess;

    int stateVersion = 3;
    // The sound that plays, with the ring-out of the one before it: written
    // by parameterChanged on whatever thread the host uses, read once per
    // block by processBlock.
    SoundHandOver currentSound { 0, farPast };
    juce::Atomic<bool> limitVoices { true };
    // The framework's sampler, with its lock in reach for swapping a sound's notes at once.
    struct Synthesiser : juce::Synthesiser
    {
        juce::CriticalSection& getLock() { return lock; }
    };
    Synthesiser synths[numSounds];
    int voicesPerSound = 8;

    // The host's MIDI turned into the two streams played: touched by
    // processBlock only.
    VoiceLimiter voiceLimiter;

    // The synthesisers the last block rendered (-1: none): one that renders
    // no more has its voices stopped, so that nothing of it sounds later.
    int soundsRenderedLastBlock[2] = { -1, -1 };

    std::atomic<int> sampleRate { 44100 };

    // The process's decoded sample files, shared by all instances; held here
    // so that it outlives this instance's loader.
    std::shared_ptr<SampleBank> sampleBank;
    std::future<void> loaderTask;

    // Where the loader looks for the kit: beside the plug-in's library file,
    // or beside the standalone program's file.
    juce::File kitSearchFolder() const;
    void loadSamples();

    // One note's sound, read through the bank; null when its file is missing
    // or refused (then samplesMissing is set) or when `stopped` says so.
    juce::SynthesiserSound::Ptr readNote (const juce::File& ownFolder, const juce::File& folder, int sound, int note,
                                          const std::function<bool()>& stopped);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonkelAudioProcessor)
};

// The processor that createPluginFilter made last on the calling thread, once
// (null after that): the LV2 entry point takes the one that the framework's
// wrapper has just made for an instance.
juce::AudioProcessor* takeLastCreatedProcessor();
