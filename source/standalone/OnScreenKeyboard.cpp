#include "standalone/OnScreenKeyboard.h"

#include "engine/PluginProcessor.h"

#include <cstring>

namespace tonkel::standalone
{
namespace
{
// Set while a MIDI input's note is copied into the keys' state, on the
// thread that delivers it.
thread_local bool echoingInput = false;

constexpr const char* computerKeys = "awsedftgyhujkolp;";
} // namespace

SharedKeyState::SharedKeyState (juce::AudioDeviceManager& devices, juce::MidiMessageCollector& player)
    : deviceManager (devices), collector (player)
{
    // The player resets its collector to the device's rate when an audio
    // device starts, and the collector wants that before it takes a note.
    // Until a device has started (there may be none), it takes the keys'
    // notes at a nominal rate; the player's reset drops them.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        collector.reset (44100.0);

    keyState.addListener (this);
    deviceManager.addMidiInputDeviceCallback ({}, this);
}

SharedKeyState::~SharedKeyState()
{
    deviceManager.removeMidiInputDeviceCallback ({}, this);
    keyState.removeListener (this);
}

void SharedKeyState::handleNoteOn (juce::MidiKeyboardState* state, int channel, int note, float velocity)
{
    if (! echoingInput)
        collector.handleNoteOn (state, channel, note, velocity);
}

void SharedKeyState::handleNoteOff (juce::MidiKeyboardState* state, int channel, int note, float velocity)
{
    if (! echoingInput)
        collector.handleNoteOff (state, channel, note, velocity);
}

void SharedKeyState::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // What the keys' state takes from a message: notes, and all notes off.
    if (! (message.isNoteOnOrOff() || message.isAllNotesOff()))
        return;

    const juce::ScopedValueSetter<bool> echo (echoingInput, true);
    keyState.processNextMidiEvent (message);
}

//==============================================================================
OnScreenKeyboard::OnScreenKeyboard (juce::AudioDeviceManager& devices, juce::MidiMessageCollector& player)
    : SharedKeyState (devices, player),
      MidiKeyboardComponent (keyState, horizontalKeyboard)
{
    setAvailableRange (TonkelAudioProcessor::lowestNote, TonkelAudioProcessor::highestNote);
    setScrollButtonsVisible (false);
    setOctaveForMiddleC (4);
    // The framework's own row, said here again so the hint cannot drift from it.
    clearKeyMappings();
    for (int i = 0; computerKeys[i] != 0; ++i)
        setKeyPressForNote (juce::KeyPress (computerKeys[i]), i);
    setKeyPressBaseOctave (computerKeysOctave);
    setTooltip ("Computer keys: " + computerKeysHint());
}

void OnScreenKeyboard::resized()
{
    // The framework lays out its keys once before the window gives this a size.
    if (getWidth() <= 0)
        return MidiKeyboardComponent::resized();

    int whiteKeys = 0;
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
        whiteKeys += juce::MidiMessage::isMidiNoteBlack (note) ? 0 : 1;

    setKeyWidth ((float) getWidth() / (float) juce::jmax (1, whiteKeys));
    MidiKeyboardComponent::resized();
}

juce::String OnScreenKeyboard::computerKeysHint()
{
    const int first = 12 * computerKeysOctave;
    const int last = first + (int) std::strlen (computerKeys) - 1;
    juce::StringArray keys;
    for (const char* key = computerKeys; *key != 0; ++key)
        keys.add (juce::String::charToString ((juce::juce_wchar) *key).toUpperCase());

    return keys.joinIntoString (" ") + " play " + juce::MidiMessage::getMidiNoteName (first, true, true, 4)
         + " to " + juce::MidiMessage::getMidiNoteName (last, true, true, 4);
}
} // namespace tonkel::standalone
