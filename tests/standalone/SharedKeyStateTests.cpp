// The on-screen keyboard's link to the player, in this process: no MIDI
// device exists on the test machine, so a MIDI input's messages are handed
// to the keyboard the way the device manager hands them over.
#include "standalone/OnScreenKeyboard.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::MidiMessage> collected (juce::MidiMessageCollector& collector)
{
    juce::MidiBuffer buffer;
    collector.removeNextBlockOfMessages (buffer, 512);
    std::vector<juce::MidiMessage> messages;
    for (const auto event : buffer)
        messages.push_back (event.getMessage());
    return messages;
}
} // namespace

// A MIDI input's notes light the keys but are not played a second time (the
// player has them from the input already); the keys' own notes are played,
// once each.
TEST (StandaloneKeyboard, InputNotesLightTheKeysAndKeyNotesPlayOnce)
{
    juce::AudioDeviceManager devices;
    juce::MidiMessageCollector collector;
    collector.reset (44100.0);
    tonkel::standalone::SharedKeyState keyboard (devices, collector);

    keyboard.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100));
    EXPECT_TRUE (keyboard.keyState.isNoteOn (3, 64));
    keyboard.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (3, 64, 127));
    EXPECT_TRUE (collected (collector).empty()) << "the input's messages are the player's own";

    keyboard.keyState.noteOn (1, 67, 1.0f);
    keyboard.keyState.noteOff (1, 67, 0.0f);
    const auto played = collected (collector);
    ASSERT_EQ (played.size(), 2u);
    EXPECT_TRUE (played[0].isNoteOn() && played[0].getNoteNumber() == 67 && played[0].getVelocity() == 127);
    EXPECT_TRUE (played[1].isNoteOff() && played[1].getNoteNumber() == 67);

    keyboard.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (3, 64));
    EXPECT_FALSE (keyboard.keyState.isNoteOn (3, 64));
    keyboard.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (5, 70, (juce::uint8) 90));
    keyboard.handleIncomingMidiMessage (nullptr, juce::MidiMessage::allNotesOff (5));
    EXPECT_FALSE (keyboard.keyState.isNoteOnForChannels (0xffff, 70)) << "all notes off clears the lights";
    EXPECT_TRUE (collected (collector).empty());
}
