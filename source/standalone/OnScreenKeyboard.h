#pragma once

// The keyboard below the instrument in the standalone window. The notes it
// plays, from the mouse and from the computer keys, join the MIDI inputs'
// notes in the player's collector, and the notes arriving from the MIDI
// inputs light its keys.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace tonkel::standalone
{
// The keys' state, which the on-screen keys and every MIDI input of the device
// manager share. The player's collector hears a note once: notes that came in
// from a MIDI input, which the player already has, only light the keys.
class SharedKeyState : public juce::MidiInputCallback,
                      private juce::MidiKeyboardState::Listener
{
public:
    SharedKeyState (juce::AudioDeviceManager& devices, juce::MidiMessageCollector& player);
    ~SharedKeyState() override;

    juce::MidiKeyboardState keyState;

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    juce::AudioDeviceManager& deviceManager;
    juce::MidiMessageCollector& collector;

    JUCE_DECLARE_NON_COPYABLE (SharedKeyState)
};

// SharedKeyState comes first, so the keys' state exists before the
// framework's keyboard takes it.
class OnScreenKeyboard : private SharedKeyState,
                         public juce::MidiKeyboardComponent,
                         public juce::SettableTooltipClient
{
public:
    static constexpr int preferredHeight = 72;

    OnScreenKeyboard (juce::AudioDeviceManager& devices, juce::MidiMessageCollector& player);

    // The white keys share the width exactly.
    void resized() override;

    // The computer keys are the framework's own row, from this octave's C.
    static constexpr int computerKeysOctave = 5;
    // "A W S ... play C4 to E5"
    static juce::String computerKeysHint();

    JUCE_DECLARE_NON_COPYABLE (OnScreenKeyboard)
};
} // namespace tonkel::standalone
