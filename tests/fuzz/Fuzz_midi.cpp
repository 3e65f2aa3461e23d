// A stream of blocks: arbitrary events at arbitrary positions, block sizes
// from 0 to 4096, sample-rate changes between blocks, sound and limit changes
// mid-stream. After every block the rendering invariants must hold, among
// them the one that keeps every sound one the player asked for: nothing
// sounds later than the longest a note can last after the last note-on.
#include "FuzzSupport.h"
#include "support/ProcessorAccess.h"

#include <cmath>
#include <limits>

namespace
{
struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int word() { return (int) byte() | ((int) byte() << 8); }
};

void checkStream (const juce::MidiBuffer& stream, int blockLength)
{
    for (const auto metadata : stream)
        FUZZ_CHECK (metadata.samplePosition >= 0 && metadata.samplePosition < blockLength);
}

// The latest any note can still sound. A note starts at most one lead after
// its arrival, at the lead of the rate then in force (a later note deferred
// to an earlier one's start shares it, and a rate that falls meanwhile does
// not move it), and lasts at most its sample's first second at the rate of
// the block it starts in, the release ending with it.
struct SoundDeadline
{
    juce::int64 latestStart = std::numeric_limits<int>::min();
    juce::int64 latestSound = std::numeric_limits<int>::min();

    void noteOn (juce::int64 at, int rate)
    {
        latestStart = juce::jmax (latestStart, at + VoiceLimiter::leadSamples (rate));
    }

    // Before a block is rendered, with its note-ons taken.
    void block (juce::int64 start, int length, int rate)
    {
        if (length > 0 && start <= latestStart)
            latestSound = juce::jmax (latestSound, juce::jmin (start + length - 1, latestStart) + rate
                                                       + (juce::int64) std::ceil (rate * 0.008) + 2);
    }
};

void resetRendering (TonkelAudioProcessor& p)
{
    // Voices of the last input are silenced, and the ring-out with them.
    for (auto& synth : ProcessorAccess::synths (p))
        synth.allNotesOff (0, false);

    ProcessorAccess::voiceLimiter (p).reset();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 8000.0, 44100.7 };

    auto& processor = fuzzProcessor();
    resetRendering (processor);
    processor.prepareToPlay (44100.0, 512);

    Bytes in { data, size };
    juce::AudioBuffer<float> block (2, 4096);
    juce::MidiBuffer midi;
    juce::int64 clock = 0; // samples rendered so far
    SoundDeadline deadline;

    for (int blocks = 0; blocks < 64 && ! in.empty(); ++blocks)
    {
        const int control = in.byte();
        if (control & 1)
            processor.prepareToPlay (rates[(control >> 1) & 7], 512);
        if (control & 16)
            processor.setCurrentProgram (in.byte() % 20 - 2);
        if (control & 32)
            processor.parameters.getParameter (tonkel::model::limit.id)->setValueNotifyingHost ((float) (in.byte() & 1));

        const int blockLength = in.word() % 4097;
        const int numEvents = in.byte() % 48;

        midi.clear();
        for (int e = 0; e < numEvents; ++e)
        {
            const int position = in.word() - 4096; // may lie before, inside or after the block
            const uint8_t raw[3] = { (uint8_t) (in.byte() | 0x80), (uint8_t) (in.byte() & 0x7f), (uint8_t) (in.byte() & 0x7f) };
            const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (raw[0]);
            if (raw[0] >= 0xf0)
                continue; // system messages carry no note data
            midi.addEvent (raw, length, position);
        }

        // The note-ons the processor accepts, where it takes them: events
        // outside the block at its nearest edge.
        const auto rate = processor.currentSampleRate();
        if (blockLength > 0)
            for (const auto metadata : midi)
            {
                const auto m = metadata.getMessage();
                if (m.isNoteOn() && m.getNoteNumber() >= 59 && m.getNoteNumber() <= 79)
                    deadline.noteOn (clock + juce::jlimit (0, blockLength - 1, metadata.samplePosition), rate);
            }
        deadline.block (clock, blockLength, rate);

        block.setSize (2, blockLength, false, false, true);
        processor.processBlock (block, midi);

        if (blockLength > 0)
        {
            checkStream (ProcessorAccess::voiceLimiter (processor).playMidi, blockLength);
            checkStream (ProcessorAccess::voiceLimiter (processor).tailMidi, blockLength);
        }

        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                FUZZ_CHECK (std::isfinite (block.getSample (c, i)));
                FUZZ_CHECK (block.getSample (c, i) == 0.0f || clock + i <= deadline.latestSound);
            }
        clock += blockLength;

        const auto& carried = ProcessorAccess::voiceLimiter (processor).carried();
        FUZZ_CHECK (carried.ringIndex >= 0 && carried.ringIndex < 3);
        for (const auto note : carried.recentNotes)
            FUZZ_CHECK (note == 0 || (note >= 59 && note <= 79));

        // The kept positions stay within one block and one lead of the present.
        FUZZ_CHECK (carried.lastNoteOnSample >= VoiceLimiter::farPast && carried.lastNoteOnSample < 4096);
        FUZZ_CHECK (carried.pendingStartSample >= VoiceLimiter::farPast && carried.pendingStartSample < 4096 + 4000);
        FUZZ_CHECK (processor.playingSound() < 15 && ProcessorAccess::currentSound (processor).read().previous < 15);
    }

    return 0;
}
