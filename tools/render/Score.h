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
} // namespace tonkel::render
