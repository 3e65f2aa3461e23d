/*
 * Drives a plugin processor with timed MIDI and checks when notes start, stop and are cut, and
 * which sound they play on. Host events go in at absolute sample positions, are rendered block by
 * block, and come back as two event streams, play and tail, plus audio. The first tests compare
 * those streams and the state kept between blocks, the ring-out tests count the samples left to a
 * replaced sound, and the last ones read sample values from a kit with one constant level per
 * sound. Rendering needs prepareToPlay first, and parameters are changed between blocks.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "support/ProcessorAccess.h"

using namespace tonkeltest;

namespace
{
SynthEvent on (int pos, int note) { return { pos, "on", note, 127 }; }
SynthEvent cut (int pos, int note) { return { pos, "off", note, 0 }; }
// Has the same kind as cut, so the last value alone tells them apart in a comparison: 0 for a note
// cut by the voice limit, 127 for a host note-off that was passed on.
SynthEvent released (int pos, int note) { return { pos, "off", note, 127 }; }
SynthEvent allOff (int pos) { return { pos, "alloff", 0, 0 }; }

// One row of the table that both WorkedExamples tests run, so its expected events must hold for
// the whole processor and for the limiter alone.
struct WorkedExample
{
    const char* name;
    int blockLength;
    // Must reach past the last expected event, or that event is never rendered: 5 blocks of 256
    // cover 1280 samples, enough for a note deferred to 838.
    int numBlocks;
    bool limit;
    std::vector<HostEvent> input;
    // Events in the order they are emitted, at absolute positions. Order counts even at equal
    // positions, because the vectors are compared element by element.
    std::vector<SynthEvent> play;
    // In these rows it is the play list without its note-ons: the tail stream can silence or
    // release notes but starts none.
    std::vector<SynthEvent> tail;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WorkedExample. Without it a failing row would be printed as raw bytes.
void PrintTo (const WorkedExample& example, std::ostream* os) { *os << example.name; }

class WorkedExamples : public ::testing::TestWithParam<WorkedExample> {};
} // namespace

// Positions of every all-notes-off, cut and note-on, at 44100 Hz on a new
// processor, and from a new voice limiter on its own.
TEST_P (WorkedExamples, ThroughTheProcessor)
{
    const auto& example = GetParam();
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, example.blockLength);
    // Rows with the limit on set nothing, so they also rely on the limit being on in a new
    // processor.
    if (! example.limit)
        setParameter (processor, tonkel::model::limit.id, 0.0f);

    const auto result = renderBlocks (processor, example.blockLength, example.numBlocks, example.input);
    EXPECT_EQ (result.play, example.play);
    EXPECT_EQ (result.tail, example.tail);
}

TEST_P (WorkedExamples, ThroughTheVoiceLimiter)
{
    const auto& example = GetParam();
    // One limiter serves all blocks, because a note deferred past a block end is kept inside it
    // until a later call. With blocks of 256, a note at 0 comes out in the fourth block, at 768 +
    // 70 = 838.
    VoiceLimiter limiter;
    const juce::Atomic<bool> limitVoices { example.limit };
    std::vector<SynthEvent> play, tail;

    for (int b = 0; b < example.numBlocks; ++b)
    {
        const int start = b * example.blockLength;
        limiter.process (blockOf (example.input, start, example.blockLength), example.blockLength, 44100, limitVoices);
        // The limiter's positions count from the start of the block, so the start is passed along
        // to get the absolute positions the rows list.
        collect (limiter.playMidi, start, play);
        collect (limiter.tailMidi, start, tail);
    }

    EXPECT_EQ (play, example.play);
    EXPECT_EQ (tail, example.tail);
}

// A new step silences older notes 838 samples ahead of its first note, but no earlier than the
// current block's start. With blocks of 2048, a note at 5000 keeps its place and the all-off goes
// to 4162. With 512, its block starts at 4608, so the all-off lands there and the note moves to
// 4608 + 838 = 5446. A fourth note in a step cuts the oldest of the last three: 3969 - 838 = 3131
// is held to block start 3584. In ChordWithDeferredNotes, 72 displaces 60 before the start at
// 2374, so 60 never sounds and needs no cut.
INSTANTIATE_TEST_SUITE_P (
    Rendering, WorkedExamples,
    ::testing::Values (
        WorkedExample { "NewStepInOneBlock", 1024, 2, true, { noteOn (0, 60) },
                        { allOff (0), on (838, 60) }, { allOff (0) } },
        WorkedExample { "NewStepDeferredOneBlock", 512, 3, true, { noteOn (0, 60) },
                        { allOff (0), on (838, 60) }, { allOff (0) } },
        WorkedExample { "NewStepDeferredThreeBlocks", 256, 5, true, { noteOn (0, 60) },
                        { allOff (0), on (838, 60) }, { allOff (0) } },
        WorkedExample { "TwoStepsLongBlocks", 2048, 8, true, { noteOn (5000, 60), noteOn (13820, 62) },
                        { allOff (4162), on (5000, 60), allOff (12982), on (13820, 62) },
                        { allOff (4162), allOff (12982) } },
        WorkedExample { "TwoStepsShortBlocks", 512, 30, true, { noteOn (5000, 60), noteOn (13820, 62) },
                        { allOff (4608), on (5446, 60), allOff (13312), on (14150, 62) },
                        { allOff (4608), allOff (13312) } },
        WorkedExample { "FourNotesOneStep", 512, 9, true,
                        { noteOn (0, 60), noteOn (1323, 64), noteOn (2646, 67), noteOn (3969, 72) },
                        { allOff (0), on (838, 60), on (1323, 64), on (2646, 67), cut (3584, 60), on (3969, 72) },
                        { allOff (0), cut (3584, 60) } },
        WorkedExample { "ChordWithDeferredNotes", 512, 6, true,
                        { noteOn (2000, 60), noteOn (2000, 64), noteOn (2000, 67), noteOn (2005, 72) },
                        { allOff (1536), on (2374, 67), on (2374, 72), on (2374, 64) },
                        { allOff (1536) } },
        WorkedExample { "CutBeforeStartDoesNotSilence", 1024, 2, true,
                        { noteOn (900, 60), noteOn (910, 64), noteOn (920, 67), noteOn (930, 72) },
                        { allOff (62), cut (92, 60), on (900, 60), on (910, 64), on (920, 67), on (930, 72) },
                        { allOff (62), cut (92, 60) } },
        WorkedExample { "LimitOffForwardsNoteOffs", 512, 1, false, { noteOn (100, 60), noteOff (300, 60) },
                        { on (100, 60), released (300, 60) }, { released (300, 60) } }),
    [] (const auto& testParam) { return std::string (testParam.param.name); });

//==============================================================================
TEST (Rendering, LeadAndStepGapAtTheListedRates)
{
    // The gap is a tenth of the rate. The leads equal rate * 0.019 rounded to a whole sample:
    // 44100 gives 837.9, so 838, and 22050 gives 418.95, so 419.
    struct Row { int rate; float gap; int lead; };
    for (const auto& row : { Row { 22050, 2205.0f, 419 }, Row { 44100, 4410.0f, 838 }, Row { 48000, 4800.0f, 912 },
                             Row { 88200, 8820.0f, 1676 }, Row { 96000, 9600.0f, 1824 }, Row { 192000, 19200.0f, 3648 } })
    {
        EXPECT_EQ (VoiceLimiter::leadSamples (row.rate), row.lead) << row.rate;
        EXPECT_FLOAT_EQ (VoiceLimiter::stepGapSamples (row.rate), row.gap) << row.rate;
    }
}

// The distance runs from note-on to note-on. Notes at 100 and 4510 share a step and give one
// all-off; moving the second to 4511 gives another.
TEST (Rendering, StepBoundaryIsStrictlyMoreThanTheGap)
{
    for (const auto& [distance, newStep] : std::vector<std::pair<int, bool>> { { 4410, false }, { 4411, true } })
    {
        TonkelAudioProcessor processor;
        // A block of 8192 holds both notes, so neither the distance nor the count depends on a
        // block edge.
        processor.prepareToPlay (44100.0, 8192);
        const auto result = renderBlocks (processor, 8192, 1, { noteOn (100, 60), noteOn (100 + distance, 62) });

        const auto allOffs = std::count_if (result.play.begin(), result.play.end(),
                                            [] (const SynthEvent& e) { return e.kind == "alloff"; });
        EXPECT_EQ (allOffs, newStep ? 2 : 1) << distance;
    }
}

TEST (Rendering, IgnoredEventsChangeNothing)
{
    // Notes outside 59-79, a velocity-0 note-on and a note-off with the limit
    // on, and controllers: none reaches a synthesiser or moves the ring.
    TonkelAudioProcessor processor;
    // A reference, so the checks after the render read the live state and not a copy from before
    // it.
    const auto& carried = ProcessorAccess::voiceLimiter (processor).carried();
    processor.prepareToPlay (44100.0, 512);

    // The notes 58 and 80 lie just outside either end of the range. The cast to uint8 selects
    // JUCE's byte-velocity overload; a plain 0 would be ambiguous between that and the float one.
    const auto result = renderBlocks (processor, 512, 1,
        { noteOn (10, 58), noteOn (20, 80), { 30, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0) },
          noteOff (40, 61), { 50, juce::MidiMessage::allNotesOff (1) }, { 60, juce::MidiMessage::controllerEvent (1, 64, 127) },
          { 70, juce::MidiMessage::pitchWheel (1, 9000) } });

    EXPECT_TRUE (result.play.empty());
    EXPECT_TRUE (result.tail.empty());
    EXPECT_EQ (carried.ringIndex, 0);
    // Still at its starting value, so the next accepted note would count as the first of a new
    // step.
    EXPECT_EQ (carried.lastNoteOnSample, TonkelAudioProcessor::farPast);
    EXPECT_EQ (carried.recentNotes[0] + carried.recentNotes[1] + carried.recentNotes[2], 0);
}

// With the limit off, a note-on at velocity 0 acts as a note-off and reaches both streams at its
// own position, as a release and not as a cut.
TEST (Rendering, VelocityZeroReleasesOnlyWithLimitOff)
{
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    setParameter (processor, tonkel::model::limit.id, 0.0f);

    const auto result = renderBlocks (processor, 512, 1, { { 30, juce::MidiMessage::noteOn (5, 64, (juce::uint8) 0) } });
    EXPECT_EQ (result.play, (std::vector<SynthEvent> { released (30, 64) }));
    EXPECT_EQ (result.tail, (std::vector<SynthEvent> { released (30, 64) }));
}

TEST (Rendering, AnyChannelAndVelocityStartsAtFullVelocityOnChannelOne)
{
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    setParameter (processor, tonkel::model::limit.id, 0.0f);

    // collect() also checks that every event goes out on channel 1.
    const auto result = renderBlocks (processor, 512, 1, { noteOn (7, 70, 10, 3) });
    EXPECT_EQ (result.play, (std::vector<SynthEvent> { on (7, 70) }));
}

TEST (Rendering, EmptyBlockChangesNoState)
{
    TonkelAudioProcessor processor;
    const auto& carried = ProcessorAccess::voiceLimiter (processor).carried();
    processor.prepareToPlay (44100.0, 512);
    // The note opens a new step, so it is due at 0 + 838, past the block's 512 samples, and stays
    // pending.
    renderBlocks (processor, 512, 1, { noteOn (500, 60) }); // leaves a deferred note

    // Taken by value, since carried is a reference and would change along with the state it is
    // compared with.
    const auto pending = carried.pendingStartSample;
    const auto last = carried.lastNoteOnSample;
    const auto ring = carried.ringIndex;

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // Note 64 is in range, so if one of the empty blocks took it in, the ring index or the last
    // note-on position would move and the checks below would fail.
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 0);
    processor.processBlock (empty, midi);

    juce::AudioBuffer<float> noChannels (0, 256);
    processor.processBlock (noChannels, midi);

    EXPECT_EQ (carried.pendingStartSample, pending);
    EXPECT_EQ (carried.lastNoteOnSample, last);
    EXPECT_EQ (carried.ringIndex, ring);
    EXPECT_TRUE (carried.notePending[(size_t) carried.ringIndex]);
}

// 300000 blocks of 8192 are 2,457,600,000 samples, more than the 2,147,483,647 a 32-bit int can
// hold. Both kept positions must therefore stop at farPast instead of sinking further.
TEST (Rendering, KeptPositionsStayBoundedThroughLongSilence)
{
    TonkelAudioProcessor processor;
    const auto& carried = ProcessorAccess::voiceLimiter (processor).carried();
    processor.prepareToPlay (44100.0, 8192);
    juce::AudioBuffer<float> block (2, 8192);
    juce::MidiBuffer none;

    // About 15 hours of silence would wrap a position that is lowered without bound.
    for (int i = 0; i < 300000; ++i)
        processor.processBlock (block, none);

    EXPECT_EQ (carried.lastNoteOnSample, TonkelAudioProcessor::farPast);
    EXPECT_EQ (carried.pendingStartSample, TonkelAudioProcessor::farPast);

    // After the silence a note must behave as on a new processor. A wrapped position would spoil
    // the distance to the last note-on, and with it the choice to open a new step.
    const auto result = renderBlocks (processor, 8192, 1, { noteOn (0, 60) });
    EXPECT_EQ (result.play, (std::vector<SynthEvent> { allOff (0), on (838, 60) }));
}

//==============================================================================
TEST (RingOut, PreviousSoundRendersExactlyOneSecond)
{
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (3));
    // A new processor is on sound 0, so the change to 3 makes 0 the previous sound. These are
    // ASSERTs because the counting below means nothing without a running ring-out.
    ASSERT_EQ (ProcessorAccess::currentSound (processor).read().previous, 0);
    ASSERT_EQ (ProcessorAccess::currentSound (processor).read().ringOutLeft, 44100);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer none;
    int blocksWithTail = 0, samplesRendered = 0;

    // 100 blocks are 51200 samples, so the loop runs on past the end of the ring-out and would
    // count blocks that render too long.
    for (int i = 0; i < 100; ++i)
    {
        // Read before processBlock, which lowers it. The last block then adds just the remainder:
        // 44100 - 86 * 512 = 68.
        const auto before = ProcessorAccess::currentSound (processor).read().ringOutLeft;
        if (before > 0)
        {
            ++blocksWithTail;
            samplesRendered += std::min (512, before);
        }
        processor.processBlock (block, none);
    }

    EXPECT_EQ (blocksWithTail, 87); // 86 whole blocks and 68 samples of the 87th
    EXPECT_EQ (samplesRendered, 44100);
    // Zero or less means finished, since 44100 is not a multiple of 512 and the count need not
    // land on zero.
    EXPECT_LE (ProcessorAccess::currentSound (processor).read().ringOutLeft, 0);
}

// Ten blocks use up 5120 of the 48000 samples before the second change. The count must return to a
// full second, now for sound 3, and sound 0 loses what it had left.
TEST (RingOut, SecondChangeRestartsForTheSoundThatWasCurrent)
{
    TonkelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (3));

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer none;
    for (int i = 0; i < 10; ++i)
        processor.processBlock (block, none);

    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (9));
    EXPECT_EQ (ProcessorAccess::currentSound (processor).read().previous, 3);
    EXPECT_EQ (processor.playingSound(), 9);
    EXPECT_EQ (ProcessorAccess::currentSound (processor).read().ringOutLeft, 48000);
}

// Reporting the sound that is already current must not make it its own previous sound and start a
// ring-out.
TEST (RingOut, UnchangedSoundStartsNoRingOut)
{
    TonkelAudioProcessor processor;
    processor.parameterChanged (tonkel::model::sound.id, 0.0f);
    EXPECT_LE (ProcessorAccess::currentSound (processor).read().ringOutLeft, 0);
}

//==============================================================================
// Audio, with the level kit beside the test program: each voice of sound s
// outputs exactly (s + 1) / 64 from its note-on on.
class LevelKitAudio : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running. Without the kit nothing would sound,
    // and checks for silence would pass without proving anything.
    void SetUp() override
    {
        processor.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (waitForSamples (processor));
        ASSERT_FALSE (processor.samplesMissing.get()) << "level kit missing beside the test program";
    }

    // GoogleTest builds a new fixture for each test, so parameters and ringing voices do not carry
    // over.
    TonkelAudioProcessor processor;
};

// Sample 837 is still zero and 838 is already at full level, so the start is exact and has no
// fade-in. Levels are whole 64ths, which floats hold exactly, so EXPECT_EQ is sound here.
TEST_F (LevelKitAudio, NewStepNoteStartsExactlyAfterTheLead)
{
    const auto result = renderBlocks (processor, 512, 4, { noteOn (0, 60) });
    EXPECT_EQ (result.audio.getSample (0, 837), 0.0f);
    EXPECT_EQ (result.audio.getSample (0, 838), kitLevel (0));
    EXPECT_EQ (result.audio.getSample (0, 2047), kitLevel (0));
}

TEST_F (LevelKitAudio, LimitOffNoteOffStartsTheEightMillisecondRelease)
{
    setParameter (processor, tonkel::model::limit.id, 0.0f);
    const auto result = renderBlocks (processor, 512, 2, { noteOn (100, 60), noteOff (300, 60) });

    EXPECT_EQ (result.audio.getSample (0, 99), 0.0f);
    EXPECT_EQ (result.audio.getSample (0, 100), kitLevel (0));
    EXPECT_EQ (result.audio.getSample (0, 299), kitLevel (0));
    // Ten samples into the release the level must have dropped but not reached zero, which rules
    // out both a late release and a hard stop.
    EXPECT_LT (result.audio.getSample (0, 310), kitLevel (0));
    EXPECT_GT (result.audio.getSample (0, 310), 0.0f);
    EXPECT_EQ (result.audio.getSample (0, 300 + 353 + 2), 0.0f); // 8 ms = 352.8 samples
}

TEST_F (LevelKitAudio, SampleEndsAfterOneSecondWithoutNoteOff)
{
    // The note starts at 838 and its sample lasts 44100, so it ends near 44938. The checks at
    // 44936 and 44939 leave the samples between them open.
    const auto result = renderBlocks (processor, 512, 100, { noteOn (0, 60) });
    EXPECT_EQ (result.audio.getSample (0, 838 + 44098), kitLevel (0));
    EXPECT_EQ (result.audio.getSample (0, 838 + 44100 + 1), 0.0f);
}

TEST_F (LevelKitAudio, PreviousSoundRingsOutAndDeferredNotesPlayTheNewSound)
{
    // Sound 0 sounds; then a new step is deferred past the block end and the
    // sound changes to 5 before the deferred note starts.
    auto first = renderBlocks (processor, 512, 2, { noteOn (0, 60) });
    ASSERT_EQ (first.audio.getSample (0, 1000), kitLevel (0));

    // With the limit on, the second note would open a new step and silence the first. Off, it
    // starts at 500 as sent and both voices overlap.
    setParameter (processor, tonkel::model::limit.id, 0.0f);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 500); // deferred: 500 + 0 lead (limit off) < 512 → starts now
    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (5));
    processor.processBlock (block, midi);

    // Old voice rings out on sound 0; the new note plays on sound 5.
    EXPECT_EQ (block.getSample (0, 10), kitLevel (0));
    // Two voices add up: 1/64 from sound 0 and 6/64 from sound 5, exactly 7/64.
    EXPECT_EQ (block.getSample (0, 501), kitLevel (0) + kitLevel (5));
}

TEST_F (LevelKitAudio, DeferredNoteStartsOnTheSoundCurrentWhenItStarts)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 0); // new step: starts at 838, next block
    processor.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 0, 512), 0.0f);

    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (7));
    // Emptied so that the second block gets no new note. What sounds in it can only be the
    // deferred one, at 838 - 512 = 326.
    midi.clear();
    processor.processBlock (block, midi);
    EXPECT_EQ (block.getSample (0, 325), 0.0f);
    EXPECT_EQ (block.getSample (0, 326), kitLevel (7));
}

//==============================================================================
// Changes of sound while a note rings, with the level kit: whatever the order
// of changes, a note never sounds again once its sound has stopped rendering.
namespace
{
// Either a change of sound or a host event; a sound of 0 or more marks the change.
struct Moment
{
    int position;
    // Takes effect from the start of its block: a change at 4410 applies from 4096 with blocks of
    // 512.
    int sound = -1;          // a change of sound, made before the block that holds the position
    HostEvent event = {};    // otherwise this host event
};

Moment soundAt (int position, int sound) { return { position, sound }; }
// Takes the position from the event itself, so the two cannot disagree.
Moment eventAt (HostEvent e) { return { e.position, -1, e }; }

// Covers from up to but not including to. True asks for at least one non-zero sample in the range,
// false for none at all.
struct Window
{
    int from, to; // samples
    bool sounds;
};

struct SoundChangeCase
{
    const char* name;
    bool limit;
    std::vector<Moment> moments;
    std::vector<Window> windows;
};

void PrintTo (const SoundChangeCase& c, std::ostream* os) { *os << c.name; }

// LevelKitAudio already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base. The kit's SetUp still runs
// first.
class SoundChanges : public LevelKitAudio,
                     public ::testing::WithParamInterface<SoundChangeCase>
{
};

// Must match the rate given to prepareToPlay in LevelKitAudio::SetUp, or the windows no longer
// line up with the audio.
constexpr int second = 44100;
constexpr int tenth = second / 10;
} // namespace

TEST_P (SoundChanges, NothingSoundsOnceItsSoundHasStoppedRendering)
{
    const auto& c = GetParam();
    setParameter (processor, tonkel::model::limit.id, c.limit ? 1.0f : 0.0f);

    constexpr int blockLength = 512;
    // Rounds up to whole blocks: 176400 becomes 345 * 512 = 176640, so a window ending at 4 *
    // second stays inside the buffer.
    const int length = (4 * second + blockLength - 1) / blockLength * blockLength;
    juce::AudioBuffer<float> audio (1, length), block (2, blockLength);

    for (int start = 0; start < length; start += blockLength)
    {
        juce::MidiBuffer midi;
        for (const auto& m : c.moments)
            if (m.position >= start && m.position < start + blockLength)
            {
                // Sound changes are applied at once, before processBlock, while events wait in
                // midi for it. Within one block a change therefore comes ahead of the notes,
                // wherever it stands in the list.
                if (m.sound >= 0)
                    setParameter (processor, tonkel::model::sound.id, tonkel::model::normalisedSound (m.sound));
                else
                    midi.addEvent (m.event.message, m.position - start);
            }

        processor.processBlock (block, midi);
        audio.copyFrom (0, start, block, 0, 0, blockLength);
    }

    for (const auto& w : c.windows)
        EXPECT_EQ (audio.getMagnitude (0, w.from, w.to - w.from) > 0.0f, w.sounds) << w.from << "-" << w.to;
}

// Windows leave room for the lead and for block edges. With the limit on, the note at 0 starts at
// 838, hence a window from 1000, and its sample ends near 44938, hence silence from second + 1000
// = 45100. The second change at 8820 applies from block start 8704, before the silent window opens
// at 9332. The return at 2 * second comes after any ring-out is over, and the late note-off at
// 154350 checks that a release does not wake a stopped note either.
INSTANTIATE_TEST_SUITE_P (
    RingOut, SoundChanges,
    ::testing::Values (
        // A second change within the ring-out cuts the first sound short; coming
        // back to it later must not play on the note it was playing.
        SoundChangeCase { "CutRingOutStaysSilentLimitOn", true,
                          { eventAt (noteOn (0, 64)), soundAt (tenth, 1), soundAt (2 * tenth, 2), soundAt (2 * second, 0),
                            eventAt (noteOff (35 * tenth, 64)) },
                          { { 1000, tenth, true }, { 2 * tenth + 512, 4 * second, false } } },
        SoundChangeCase { "CutRingOutStaysSilentLimitOff", false,
                          { eventAt (noteOn (0, 64)), soundAt (tenth, 1), soundAt (2 * tenth, 2), soundAt (2 * second, 0),
                            eventAt (noteOff (35 * tenth, 64)) },
                          { { 0, tenth, true }, { 2 * tenth + 512, 4 * second, false } } },
        // One change: the note rings out to the end of its sample, and no more.
        SoundChangeCase { "RingOutEndsWithItsSample", true,
                          { eventAt (noteOn (0, 64)), soundAt (tenth, 1), soundAt (2 * second, 0) },
                          { { 2 * tenth, second, true }, { second + 1000, 4 * second, false } } },
        // Away and back within the ring-out: the sound never stopped rendering,
        // so its note plays on.
        SoundChangeCase { "BackWithinTheRingOutPlaysOn", true,
                          { eventAt (noteOn (0, 64)), soundAt (tenth, 1), soundAt (2 * tenth, 0) },
                          { { 2 * tenth + 512, second, true }, { second + 1000, 4 * second, false } } },
        // Changes of sound alone never make a sound.
        SoundChangeCase { "ChangesWithoutNotesAreSilent", true,
                          { soundAt (0, 3), soundAt (tenth, 4), soundAt (2 * tenth, 3), soundAt (2 * second, 0) },
                          { { 0, 4 * second, false } } }),
    [] (const auto& row) { return std::string (row.param.name); });
