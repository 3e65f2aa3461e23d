#include "engine/VoiceLimiter.h"

#include "model/TonkelModel.h"

#include <cmath>

namespace
{
// A stepwise clamp that keeps a position that only ever moves down bounded.
int lowered (int position, int amount)
{
    return (int) juce::jmax ((juce::int64) VoiceLimiter::farPast, (juce::int64) position - amount);
}

bool startsNote (const juce::MidiMessage& message)
{
    return message.isNoteOn()
        && message.getNoteNumber() >= tonkel::model::lowestNote
        && message.getNoteNumber() <= tonkel::model::highestNote;
}
} // namespace

int VoiceLimiter::leadSamples (int rate)
{
    return (int) std::round ((double) rate * 0.019);
}

float VoiceLimiter::stepGapSamples (int rate)
{
    return (float) rate * 0.1f;
}

VoiceLimiter::VoiceLimiter()
{
    playMidi.ensureSize ((size_t) midiReserveBytes);
    tailMidi.ensureSize ((size_t) midiReserveBytes);
}

void VoiceLimiter::reset()
{
    state = {};
    playMidi.clear();
    tailMidi.clear();
}

// Adds an event only if the storage reserved for the stream can take it, so
// that a flood of host events can never make the audio thread allocate.
// (clear() keeps the allocation, so the reserve holds for the stream's life.)
void VoiceLimiter::add (juce::MidiBuffer& stream, const juce::MidiMessage& message, int position)
{
    const auto needed = (int) (sizeof (int32_t) + sizeof (uint16_t)) + message.getRawDataSize();
    if (stream.data.size() + needed <= midiReserveBytes)
        stream.addEvent (message, position);
}

void VoiceLimiter::process (const juce::MidiBuffer& hostMidi, int blockLength, int sampleRate, const juce::Atomic<bool>& limitVoices)
{
    playMidi.clear();
    startDeferredNotes (blockLength);
    tailMidi.clear();

    const int lead = leadSamples (sampleRate);
    const float stepGap = stepGapSamples (sampleRate);

    for (const auto metadata : hostMidi)
    {
        const auto message = metadata.getMessage();
        // Events are meant to lie inside the block; a host that sends others
        // gets them at the nearest edge rather than outside the rendered range.
        const int arrival = juce::jlimit (0, blockLength - 1, metadata.samplePosition);

        if (startsNote (message))
        {
            noteOn (message.getNoteNumber(), arrival, blockLength, limitVoices.get(), lead, stepGap);
        }
        else if (message.isNoteOff() && ! limitVoices.get())
        {
            const auto off = juce::MidiMessage::noteOff (1, message.getNoteNumber(), 1.0f);
            add (playMidi, off, arrival);
            add (tailMidi, off, arrival);
        }
        // Anything else (notes outside the range, note-offs while limiting,
        // controllers, the host's own all-notes-off) reaches no synthesiser.
    }

    state.lastNoteOnSample = lowered (state.lastNoteOnSample, blockLength);
    state.pendingStartSample = lowered (state.pendingStartSample, blockLength);
}

void VoiceLimiter::startDeferredNotes (int blockLength)
{
    // The marks stay set: they still count in a later cut in this block.
    if (state.pendingStartSample >= 0 && state.pendingStartSample < blockLength)
        for (int slot = 0; slot < 3; ++slot)
            if (holdsNote (state.recentNotes[(size_t) slot]) && state.notePending[(size_t) slot])
                add (playMidi, juce::MidiMessage::noteOn (1, state.recentNotes[(size_t) slot], 1.0f), state.pendingStartSample);
}

void VoiceLimiter::noteOn (int note, int arrival, int blockLength, bool limitOn, int lead, float stepGap)
{
    state.ringIndex = (state.ringIndex + 1) % 3;
    const int slot = state.ringIndex;

    // How far the note's start moves from its arrival: -lead for a new
    // step's first note arriving less than one lead into the block.
    int startShift = 0;

    if (limitOn)
    {
        if ((float) (arrival - state.lastNoteOnSample) > stepGap)
            openStep (arrival, lead, startShift);
        else if (holdsNote (state.recentNotes[(size_t) slot]))
            cutSlot (slot, arrival, lead);
    }

    // Never before notes that are still deferred.
    const int start = juce::jmax (state.pendingStartSample, arrival - startShift);

    if (start >= blockLength)
    {
        // A later start takes over the shared start; the notes deferred to
        // the earlier one lose their marks.
        if (start > state.pendingStartSample)
        {
            state.notePending = {};
            state.pendingStartSample = start;
        }
        state.notePending[(size_t) slot] = true;
    }
    else
    {
        add (playMidi, juce::MidiMessage::noteOn (1, note, 1.0f), start);
        state.notePending[(size_t) slot] = false;
    }

    state.recentNotes[(size_t) slot] = note;
    state.lastNoteOnSample = arrival;
}

void VoiceLimiter::openStep (int arrival, int lead, int& startShift)
{
    const int silenceAt = arrival - lead;
    const auto allOff = juce::MidiMessage::allNotesOff (1);
    add (playMidi, allOff, juce::jmax (silenceAt, 0));
    add (tailMidi, allOff, juce::jmax (silenceAt, 0));

    state.recentNotes = {};
    state.notePending = {};

    startShift = juce::jmin (silenceAt, 0);
}

void VoiceLimiter::cutSlot (int slot, int arrival, int lead)
{
    const auto s = (size_t) slot;
    int cutAt = juce::jmax (arrival - lead, 0);

    // The old note started in this block, after the cut: cut it one sample
    // after its start instead.
    if (state.notePending[s] && cutAt < state.pendingStartSample && state.pendingStartSample < arrival)
        cutAt = state.pendingStartSample + 1;

    // A note still waiting at or after the cut gets no note-off: it loses
    // its slot and, if not yet started, never starts.
    if (! state.notePending[s] || cutAt > state.pendingStartSample)
    {
        const auto cut = juce::MidiMessage::noteOff (1, state.recentNotes[s], 0.0f);
        add (playMidi, cut, cutAt);
        add (tailMidi, cut, cutAt);
        state.notePending[s] = false;
    }
}
