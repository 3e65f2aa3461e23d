#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Turns the host's MIDI of one block into the two streams the synthesisers
// play: playMidi for the current sound, tailMidi for the one ringing out.
//
// The model, with Limit Voices on:
// - Note-ons (notes 59 to 79) form steps: one that arrives more than the
//   step gap (100 ms) after the last one opens a new step, which silences
//   everything (an all-notes-off) one lead (19 ms) before its note starts.
// - Within a step a ring of the last three notes lets each new note cut the
//   note three places before it, one lead ahead of its own arrival.
// - The host's note-offs are ignored: a note rings until it is cut, silenced
//   by the next step, or its sample ends.
// - A note whose start lies at or past the block's end is deferred: every
//   deferred note shares one start position, kept relative to the next
//   block, and starts in the block where that position falls.
// With Limit Voices off, notes start where they arrive and the host's
// note-offs release them; the ring and positions are still kept, so that
// switching it on goes on from the last three notes.
//
// Every position is in samples from the start of the block being made.
class VoiceLimiter
{
public:
    // Where the carried positions start, and the lowest they go: far enough
    // in the past that nothing of it can still matter at any rate below
    // 1 MHz.
    static constexpr int farPast = -100000;

    // The two streams' storage, reserved once: events that would not fit are
    // dropped rather than making the audio thread allocate.
    static constexpr int midiReserveBytes = 1 << 16;

    // The lead between a step's all-notes-off and its first note, and the gap
    // after which a note-on begins a new step, at a whole-hertz sample rate.
    static int leadSamples (int rate);
    static float stepGapSamples (int rate);

    VoiceLimiter();

    // Makes both streams for a block of blockLength (above 0) samples from
    // the host's events. limitVoices is read once per note-on and note-off.
    void process (const juce::MidiBuffer& hostMidi, int blockLength, int sampleRate, const juce::Atomic<bool>& limitVoices);

    // Back to the state of a new instance: no notes, nothing deferred.
    void reset();

    juce::MidiBuffer playMidi;
    juce::MidiBuffer tailMidi;

    // What is carried from one block to the next.
    struct Carried
    {
        // Arrival of the last note-on.
        int lastNoteOnSample = farPast;
        // The start shared by every deferred note.
        int pendingStartSample = farPast;
        // The ring: the slot of the last note-on, and each slot's note (0:
        // empty) and whether it waits for pendingStartSample.
        int ringIndex = 0;
        std::array<int, 3> recentNotes {};
        std::array<bool, 3> notePending {};
    };

    const Carried& carried() const { return state; }

private:
    static bool holdsNote (int slotValue) { return slotValue > 10; }

    void startDeferredNotes (int blockLength);
    void noteOn (int note, int arrival, int blockLength, bool limitOn, int lead, float stepGap);
    void openStep (int arrival, int lead, int& startShift);
    void cutSlot (int slot, int arrival, int lead);
    void add (juce::MidiBuffer& stream, const juce::MidiMessage& message, int position);

    Carried state;
};
