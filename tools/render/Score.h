// The MIDI file to play, as the render tool reads it.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tonkel::render
{
struct Score
{
    juce::MidiMessageSequence events; // channel events only, time stamps in seconds
    double end = 0.0; // the latest event of any track: its end-of-track, or a later note-off
    int highestProgram = 0;
};

/** Reads a Standard MIDI File; throws RuntimeError if it cannot. */
Score readScore (const juce::File& file);

/** The sample at which an event falls, at `rate`. */
juce::int64 samplePosition (const juce::MidiMessage& m, double rate);

/** The index of the first event from `from` on that falls at or after sample
    `position`: the events of a block that ends at `position` come before it. */
int firstEventFrom (const Score& score, int from, juce::int64 position, double rate);

/** The sound a program change selects: its number, up to the last sound. */
int soundOf (const juce::MidiMessage& programChange);
} // namespace tonkel::render
