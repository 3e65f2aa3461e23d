#include "OnScreenKeyboard.h"

#include "../PluginProcessor.h"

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

KeyboardInput::KeyboardInput (juce::AudioDeviceManager& devices, juce::MidiMessageCollector& player)
    : deviceManager (devices), collector (player)
{
    keyState.addListener (this);
    deviceManager.addMidiInputDeviceCallback ({}, this);
}

KeyboardInput::~KeyboardInput()
{
    deviceManager.removeMidiInputDeviceCallback ({}, this);
    keyState.removeListener (this);
}

void KeyboardInput::handleNoteOn (juce::MidiKeyboardState* state, int channel, int note, float velocity)
{
    if (! echoingInput)
        collector.handleNoteOn (state, channel, note, velocity);
}

void KeyboardInput::handleNoteOff (juce::MidiKeyboardState* state, int channel, int note, float velocity)
{
    if (! echoingInput)
        collector.handleNoteOff (state, channel, note, velocity);
}

void KeyboardInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! (message.isNoteOnOrOff() || message.isAllNotesOff() || message.isAllSoundOff()))
        return;

    const juce::ScopedValueSetter<bool> echo (echoingInput, true);
    keyState.processNextMidiEvent (message);
}

//==============================================================================
OnScreenKeyboard::OnScreenKeyboard (juce::AudioDeviceManager& devices, juce::MidiMessageCollector& player)
    : KeyboardInput (devices, player),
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
