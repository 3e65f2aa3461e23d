// The engine's voices against the framework's own sampler voice and sound,
// built from the same files: every render must match within float rounding,
// and a voice must be free once its release has ended.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "support/ProcessorAccess.h"
#include "kit/SampleFileReader.h"
#include "engine/SampleVoice.h"
#include "support/FrameworkSampler.h"

#include <cmath>
#include <functional>

using namespace tonkeltest;

namespace
{
juce::File levelKit()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Tonkel");
}

juce::File defaultKit() { return juce::File (TONKEL_TESTS_DEFAULT_KIT); }

// This engine's sounds, from another kit than the one beside the program,
// read as the loader reads them.
void useKit (TonkelAudioProcessor& processor, const juce::File& kit)
{
    for (int s = 0; s < TonkelAudioProcessor::numSounds; ++s)
    {
        ProcessorAccess::synths (processor)[s].clearSounds();
        for (int n = TonkelAudioProcessor::lowestNote; n <= TonkelAudioProcessor::highestNote; ++n)
        {
            const auto stream = SampleFileReader::open (kit.getChildFile (TonkelAudioProcessor::sampleFileName (s, n)));
            ASSERT_NE (stream, nullptr);
            auto data = SampleFileReader::read (*stream, 1.0);
            ASSERT_NE (data, nullptr);
            juce::BigInteger notes;
            notes.setRange (n, 1, true);
            ProcessorAccess::synths (processor)[s].addSound (new SharedSamplerSound (juce::String (n), std::move (data),
                                                                  notes, n, 0.0, (double) 0.008f));
        }
    }
}

struct Score
{
    std::vector<HostEvent> events;
    std::vector<std::pair<int, int>> programs; // position, program: applied at the start of its block
    int length = 0;
};

std::unique_ptr<TonkelAudioProcessor> makeProcessor (bool framework, const juce::File& kit, double rate, int block, bool limit)
{
    auto processor = std::make_unique<TonkelAudioProcessor>();
    EXPECT_TRUE (waitForSamples (*processor));
    if (framework)
        EXPECT_TRUE (useFrameworkSampler (*processor, kit));
    else if (kit != levelKit())
        useKit (*processor, kit);
    processor->prepareToPlay (rate, block);
    setParameter (*processor, tonkel::model::limit.id, limit ? 1.0f : 0.0f);
    return processor;
}

// Both channels of the whole score, fed as a host feeds it.
juce::AudioBuffer<float> render (TonkelAudioProcessor& processor, const Score& score, int blockLength)
{
    juce::AudioBuffer<float> out (2, score.length), block (2, blockLength);
    juce::MidiBuffer midi;
    for (int start = 0; start < score.length; start += blockLength)
    {
        const auto n = juce::jmin (blockLength, score.length - start);
        for (const auto& [position, program] : score.programs)
            if (position >= start && position < start + n)
                processor.setCurrentProgram (program);

        midi.clear();
        for (const auto& e : score.events)
            if (e.position >= start && e.position < start + n)
                midi.addEvent (e.message, e.position - start);

        block.setSize (2, n, false, false, true);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }
    return out;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int& where)
{
    float largest = 0.0f;
    where = -1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = std::abs (a.getSample (ch, i) - b.getSample (ch, i));
            if (! (d <= largest))
            {
                largest = d;
                where = i;
            }
        }
    return largest;
}

//==============================================================================
// Dense scores, seeded. With the limit on: notes 10-70 ms apart within steps,
// now and then a new step or a change of sound. With it off: notes held
// 5-500 ms. Both keep more notes struck per second than there are voices, so
// the framework's voices were all busy and had to be stolen. No note starts
// on a pitch that is still sounding, nor within the release time after a
// note-off, nor (limit on) less than 8 ms into a block: a ring cut is placed
// at the block start when the note is less than the lead into it, and its
// release would still sound at the note-on. Those are the cases where the
// framework's voice could cut an audible tail (see TailsTheFrameworkCut).
Score denseScore (bool limit, int seed, int length, int block)
{
    juce::Random random (seed);
    Score score;
    score.length = length;
    struct Held { int on, off, note; };
    std::vector<Held> held;
    std::vector<int> recent;

    for (int t = 1000; t < length - 20000;)
    {
        int note = 59 + random.nextInt (21);
        if (limit)
        {
            if (std::find (recent.begin(), recent.end(), note) != recent.end())
                continue;
            if (t % block < 360)
                t += 360 - t % block;
            score.events.push_back (noteOn (t, note));
            recent.push_back (note);
            if (recent.size() > 3)
                recent.erase (recent.begin());
            if (random.nextInt (40) == 0)
                score.programs.push_back ({ t + 1, random.nextInt (15) });
            t += random.nextInt (12) == 0 ? 5000 + random.nextInt (4000) : 441 + random.nextInt (2646);
        }
        else
        {
            const auto blocked = std::any_of (held.begin(), held.end(), [&] (const Held& h)
                                              { return (h.note == note && t >= h.on && t < h.off + 400) || (t > h.off && t <= h.off + 400); });
            if (blocked)
            {
                t += 37;
                continue;
            }
            const auto off = t + 220 + random.nextInt (22000);
            held.push_back ({ t, off, note });
            score.events.push_back (noteOn (t, note));
            score.events.push_back (noteOff (off, note));
            t += 300 + random.nextInt (2400);
        }
    }
    return score;
}

Score demoScore (double rate)
{
    juce::FileInputStream in (juce::File (TONKEL_TESTS_DEMO_MIDI));
    juce::MidiFile midi;
    EXPECT_TRUE (midi.readFrom (in, true));
    midi.convertTimestampTicksToSeconds();

    Score score;
    double last = 0.0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            if (m.isMetaEvent() || m.isSysEx())
                continue;
            const auto position = (int) std::llround (m.getTimeStamp() * rate);
            last = juce::jmax (last, m.getTimeStamp());
            if (m.isProgramChange())
                score.programs.push_back ({ position, juce::jmin (14, m.getProgramChangeNumber()) });
            else
                score.events.push_back ({ position, m });
        }
    std::stable_sort (score.events.begin(), score.events.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
    score.length = (int) std::ceil ((last + 1.5) * rate);
    return score;
}

struct EqualityRow
{
    const char* name;
    std::function<Score (double rate)> score;
    bool limit;
    bool realKit; // the default kit; otherwise the level kit beside the program
    double rate;
    int block;
};

void PrintTo (const EqualityRow& row, std::ostream* os) { *os << row.name; }

class RenderingEquality : public ::testing::TestWithParam<EqualityRow> {};

Score fixed (std::vector<HostEvent> events, int length) { return Score { std::move (events), {}, length }; }
} // namespace

TEST_P (RenderingEquality, MatchesTheFrameworkSampler)
{
    const auto& row = GetParam();
    const auto kit = row.realKit ? defaultKit() : levelKit();
    ASSERT_TRUE (kit.getChildFile ("14_79.wav").existsAsFile()) << kit.getFullPathName();

    const auto score = row.score (row.rate);
    auto engine = makeProcessor (false, kit, row.rate, row.block, row.limit);
    auto reference = makeProcessor (true, kit, row.rate, row.block, row.limit);

    const auto ours = render (*engine, score, row.block);
    const auto theirs = render (*reference, score, row.block);

    int where = 0;
    EXPECT_LE (largestDifference (ours, theirs, where), 1e-6f) << "at sample " << where;
    EXPECT_GT (theirs.getMagnitude (0, score.length), 0.001f); // something was played
}

INSTANTIATE_TEST_SUITE_P (
    Scores, RenderingEquality,
    ::testing::Values (
        EqualityRow { "NewStepInOneBlock", [] (double) { return fixed ({ noteOn (0, 60) }, 2048); }, true, false, 44100.0, 1024 },
        EqualityRow { "NewStepDeferredThreeBlocks", [] (double) { return fixed ({ noteOn (0, 60) }, 1280); }, true, false, 44100.0, 256 },
        EqualityRow { "TwoStepsShortBlocks", [] (double) { return fixed ({ noteOn (5000, 60), noteOn (13820, 62) }, 15360); }, true, true, 44100.0, 512 },
        EqualityRow { "FourNotesOneStep", [] (double) { return fixed ({ noteOn (0, 60), noteOn (1323, 64), noteOn (2646, 67), noteOn (3969, 72) }, 4608); }, true, true, 44100.0, 512 },
        EqualityRow { "ChordWithDeferredNotes", [] (double) { return fixed ({ noteOn (2000, 60), noteOn (2000, 64), noteOn (2000, 67), noteOn (2005, 72) }, 3072); }, true, true, 44100.0, 512 },
        EqualityRow { "CutBeforeStartDoesNotSilence", [] (double) { return fixed ({ noteOn (900, 60), noteOn (910, 64), noteOn (920, 67), noteOn (930, 72) }, 2048); }, true, true, 44100.0, 1024 },
        EqualityRow { "LimitOffForwardsNoteOffs", [] (double) { return fixed ({ noteOn (100, 60), noteOff (300, 60) }, 1024); }, false, true, 44100.0, 512 },
        EqualityRow { "DenseLimitOnLevelKit", [] (double) { return denseScore (true, 1, 441000, 512); }, true, false, 44100.0, 512 },
        EqualityRow { "DenseLimitOnDefaultKit", [] (double) { return denseScore (true, 2, 441000, 512); }, true, true, 44100.0, 512 },
        EqualityRow { "DenseLimitOnDefaultKit48k", [] (double) { return denseScore (true, 3, 480000, 512); }, true, true, 48000.0, 512 },
        EqualityRow { "DenseLimitOffLevelKit", [] (double) { return denseScore (false, 4, 441000, 512); }, false, false, 44100.0, 512 },
        EqualityRow { "DenseLimitOffDefaultKit", [] (double) { return denseScore (false, 5, 441000, 512); }, false, true, 44100.0, 512 },
        EqualityRow { "DenseLimitOffDefaultKit96k", [] (double) { return denseScore (false, 6, 960000, 1024); }, false, true, 96000.0, 1024 },
        EqualityRow { "DemoLimitOn", demoScore, true, true, 44100.0, 512 },
        EqualityRow { "DemoLimitOff", demoScore, false, true, 44100.0, 512 }),
    [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
// Where a note used to steal a voice whose release was still sounding, while
// another voice was playing nothing, it now takes the silent (free) one and
// the release plays out. The difference is exactly that release tail: the
// level kit's constant level times the falling envelope, for 8 ms from the
// note-on, and nothing anywhere else.
TEST (RenderingEquality, TailsTheFrameworkCut)
{
    struct Row
    {
        const char* name;
        std::vector<HostEvent> events;
        int noteOnAt;   // where the framework stole the sounding voice
        int cutNote;    // the note whose tail it cut
    };

    // Seven short notes first: released at once, silent after 8 ms, but
    // their framework voices stayed busy until the end of their recordings.
    auto withSilentVoices = [] (int from, std::vector<HostEvent> rest)
    {
        std::vector<HostEvent> events;
        for (int i = 0; i < 7; ++i)
        {
            events.push_back (noteOn (from + 100 * i, 61 + i));
            events.push_back (noteOff (from + 100 * i + 50, 61 + i));
        }
        events.insert (events.end(), rest.begin(), rest.end());
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
        return events;
    };

    const Row rows[] = {
        // The same pitch again: its ringing voice was the one taken.
        { "SamePitchStruckAgain", withSilentVoices (0, { noteOn (2000, 70), noteOn (6000, 70) }), 6000, 70 },
        // A long note just released was the oldest released voice.
        { "JustReleasedLongNote", withSilentVoices (1000, { noteOn (0, 70), noteOff (8000, 70), noteOn (8100, 72) }), 8100, 70 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const Score score { row.events, {}, 12288 };
        auto engine = makeProcessor (false, levelKit(), 44100.0, 512, false);
        auto reference = makeProcessor (true, levelKit(), 44100.0, 512, false);
        const auto ours = render (*engine, score, 512);
        const auto theirs = render (*reference, score, 512);

        const auto level = kitLevel (0);
        float previous = level;
        int tailEnd = row.noteOnAt;
        for (int i = 0; i < score.length; ++i)
        {
            const auto difference = ours.getSample (0, i) - theirs.getSample (0, i);
            ASSERT_EQ (difference, ours.getSample (1, i) - theirs.getSample (1, i)) << i;
            if (i >= row.noteOnAt && difference > 1e-6f)
            {
                ASSERT_LT (difference, previous) << "the tail falls, sample " << i;
                previous = difference;
                tailEnd = i + 1;
            }
            else
            {
                ASSERT_LE (std::abs (difference), 1e-6f) << "sample " << i;
            }
        }
        // The 8 ms release from where the note-off or re-strike began it (352.8 samples).
        const auto releaseStart = row.cutNote == 70 && row.noteOnAt == 8100 ? 8000 : row.noteOnAt;
        EXPECT_NEAR (tailEnd - releaseStart, 353, 2);
        EXPECT_GT (ours.getSample (0, row.noteOnAt + 1) - theirs.getSample (0, row.noteOnAt + 1), 0.5f * level * (float) (releaseStart + 353 - row.noteOnAt) / 353.0f);
    }
}

//==============================================================================
// A voice is free within the release time once its note is cut.
namespace
{
struct ReleaseRow
{
    const char* name;
    bool limit;
    std::vector<HostEvent> events;
    int note;
    const char* stop; // the event that ends the note: "off" or "alloff"
    int length;
};

void PrintTo (const ReleaseRow& row, std::ostream* os) { *os << row.name; }

class RenderingVoiceRelease : public ::testing::TestWithParam<ReleaseRow> {};
} // namespace

TEST_P (RenderingVoiceRelease, VoiceIsFreeWhenTheReleaseEnds)
{
    const auto& row = GetParam();
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 1);
    ASSERT_TRUE (waitForSamples (processor));
    setParameter (processor, tonkel::model::limit.id, row.limit ? 1.0f : 0.0f);

    // One sample per block, so the voice's state is seen at every sample.
    auto& synth = ProcessorAccess::synths (processor)[0];
    auto playing = [&synth, &row]
    {
        int count = 0;
        for (int v = 0; v < synth.getNumVoices(); ++v)
            count += synth.getVoice (v)->getCurrentlyPlayingNote() == row.note ? 1 : 0;
        return count;
    };

    juce::AudioBuffer<float> block (2, 1);
    juce::MidiBuffer midi;
    int stoppedAt = -1, freeAt = -1, busyVoicesAtEnd = 0;
    bool sounded = false;
    for (int i = 0; i < row.length; ++i)
    {
        midi.clear();
        for (const auto& e : row.events)
            if (e.position == i)
                midi.addEvent (e.message, 0);
        processor.processBlock (block, midi);

        for (const auto metadata : ProcessorAccess::voiceLimiter (processor).playMidi)
        {
            const auto m = metadata.getMessage();
            if (sounded && stoppedAt < 0 && ((std::string (row.stop) == "alloff" && m.isAllNotesOff())
                                  || (std::string (row.stop) == "off" && m.isNoteOff() && m.getNoteNumber() == row.note)))
                stoppedAt = i;
        }

        sounded = sounded || playing() > 0;
        if (stoppedAt >= 0 && freeAt < 0)
        {
            ASSERT_LE (playing(), 1);
            if (playing() == 0)
                freeAt = i + 1;
        }
    }
    for (int v = 0; v < synth.getNumVoices(); ++v)
        busyVoicesAtEnd += synth.getVoice (v)->isVoiceActive() ? 1 : 0;

    ASSERT_GE (stoppedAt, 0);
    ASSERT_GE (freeAt, 0) << "the voice was never freed";
    // 8 ms at the recording's 44.1 kHz is 352.8 samples: the voice sounds
    // through its release and is free straight after.
    EXPECT_GE (freeAt - stoppedAt, 352);
    EXPECT_LE (freeAt - stoppedAt, 354);
    EXPECT_EQ (busyVoicesAtEnd, row.limit ? (std::string (row.stop) == "alloff" ? 1 : 3) : 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cuts, RenderingVoiceRelease,
    ::testing::Values (
        ReleaseRow { "LimitOnRingCut", true, { noteOn (0, 60), noteOn (1323, 64), noteOn (2646, 67), noteOn (3969, 72) }, 60, "off", 5000 },
        ReleaseRow { "LimitOnStepAllNotesOff", true, { noteOn (0, 60), noteOn (13820, 62) }, 60, "alloff", 15000 },
        ReleaseRow { "LimitOffNoteOff", false, { noteOn (100, 60), noteOff (300, 60) }, 60, "off", 1200 }),
    [] (const auto& row) { return std::string (row.param.name); });
