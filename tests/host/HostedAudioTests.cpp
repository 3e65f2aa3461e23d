// Audio through the real modules, with a kit whose every file is a constant
// level: a voice then outputs exactly that level from the sample at which its
// note-on lands, and its 8 ms release starts exactly at its note-off or
// all-notes-off. The cases are the worked examples of block rendering at
// 44100 Hz (lead L = 838 samples, step gap 4410), on a new instance each.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace hosttest;

float levelOf (int /*sound*/, int note)
{
    return (float) note / 256.0f; // exact in binary, and different for every note
}

constexpr int releaseSamples = 352; // 8 ms at 44100 Hz, whole samples with a level above 0

// A note-on or note-off, its position counted in samples from the start of the whole render, not
// of a block.
struct NoteEvent
{
    int position;
    int note;
    bool on;
};

enum class Expect
{
    silence,
    level,   // the note's constant level
    release, // falling from the note's level towards 0
};

// What the output must be from start up to, but not including, end. Samples that no segment covers
// go unchecked: after a release from 12982, the 352 falling samples end at 13334 and silence is
// expected from 13342, which leaves eight samples for the tail to reach 0. Silent segments do not
// use the note.
struct Segment
{
    int start, end;
    Expect expect;
    int note;
};

struct WorkedExample
{
    const char* name;
    int blockSize;
    bool limit;
    std::vector<NoteEvent> events;
    int length;
    std::vector<Segment> segments;
};

// With the limit on, a note-on at p in a block starting at b sounds at the later of p and b + 838,
// and the previous note's release begins 838 samples before that. For p = 13820, blocks of 2048
// give b = 12288, so the release starts at 12982 and the new level at 13820. Blocks of 512 give b
// = 13312, so the release starts there and the new level at 14150.
const WorkedExample examples[] = {
    { "NewStepStartsLAfterAllNotesOff", 1024, true,
      { { 0, 60, true } },
      4096,
      { { 0, 838, Expect::silence, 0 }, { 838, 4096, Expect::level, 60 } } },

    { "StepsLeadByLWithinTheBlock", 2048, true,
      { { 5000, 60, true }, { 13820, 62, true } },
      16384,
      { { 0, 5000, Expect::silence, 0 },
        { 5000, 12982, Expect::level, 60 },
        { 12982, 12982 + releaseSamples, Expect::release, 60 },
        { 12982 + releaseSamples + 8, 13820, Expect::silence, 0 },
        { 13820, 16384, Expect::level, 62 } } },

    { "StepsLeadFromTheBlockStart", 512, true,
      { { 5000, 60, true }, { 13820, 62, true } },
      16384,
      { { 0, 5446, Expect::silence, 0 },
        { 5446, 13312, Expect::level, 60 },
        { 13312, 13312 + releaseSamples, Expect::release, 60 },
        { 13312 + releaseSamples + 8, 14150, Expect::silence, 0 },
        { 14150, 16384, Expect::level, 62 } } },

    { "LimitOffPlaysAndReleasesAtOnce", 512, false,
      { { 100, 60, true }, { 300, 60, false } },
      2048,
      { { 0, 100, Expect::silence, 0 },
        { 100, 300, Expect::level, 60 },
        { 300, 300 + releaseSamples, Expect::release, 60 },
        { 300 + releaseSamples + 8, 2048, Expect::silence, 0 } } },
};

void PrintTo (const WorkedExample& example, std::ostream* os)
{
    *os << example.name;
}

class HostedAudio : public testing::TestWithParam<std::tuple<ModuleFormat, WorkedExample>>
{
protected:
    // Works on copies, so that the constant kit lies beside each copy's library and not in the
    // build's output. It is done once for the suite, as every case of a format can use the same
    // files.
    static void SetUpTestSuite()
    {
        kitFolder = std::make_unique<ScratchFolder>();

        for (const auto format : builtFormats())
        {
            const auto dir = kitFolder->get().getChildFile (tonkel::host::toString (format));
            const auto copy = tonkel::host::copyModule (builtModule (format), format, dir);
            writeConstantKit (tonkel::host::libraryFileOf (copy, format).getParentDirectory(), { 0 }, levelOf);
            modules[format] = copy;
        }
    }

    static void TearDownTestSuite()
    {
        modules.clear();
        kitFolder.reset();
    }

    static inline std::unique_ptr<ScratchFolder> kitFolder;
    static inline std::map<ModuleFormat, juce::File> modules;
};

TEST_P (HostedAudio, WorkedExample)
{
    const auto format = std::get<0> (GetParam());
    const auto& example = std::get<1> (GetParam());

    auto hosted = loadHosted (modules[format], format, 44100.0, example.blockSize);
    ASSERT_NE (hosted->loaded.instance, nullptr) << hosted->loaded.error;
    auto& plugin = hosted->plugin();

    // Rendering starts only after the kit has been heard; before that, silence could simply mean
    // that no sample was ready.
    ASSERT_TRUE (tonkel::host::waitForSamples (hosted->loaded, 0, tonkel::model::highestNote, 44100.0, 20.0)) << "the test kit never sounded";

    // Set before the first block, since a VST3 processor receives a parameter change with the next
    // block it processes.
    if (! example.limit)
        tonkel::host::findParameter (plugin, tonkel::model::limit.name)->setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> out (2, example.length), block;
    juce::MidiBuffer midi;

    for (int start = 0; start < example.length; start += example.blockSize)
    {
        const auto n = juce::jmin (example.blockSize, example.length - start);
        midi.clear();

        // Positions become offsets within the block: 13820 falls in the 512-sample block that
        // starts at 13312, at offset 508.
        for (const auto& e : example.events)
            if (e.position >= start && e.position < start + n)
                midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) 100)
                                    : juce::MidiMessage::noteOff (1, e.note),
                               e.position - start);

        tonkel::host::processBlock (plugin, block, midi, n);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    for (const auto& segment : example.segments)
    {
        const auto level = levelOf (0, segment.note);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Starts at the note's full level, so even the first release sample has to lie below
            // it, and starts afresh for each channel and segment.
            float previous = level;

            for (int i = segment.start; i < segment.end; ++i)
            {
                const auto v = out.getSample (ch, i);

                // Silence must be exactly zero, while a level may differ by the few rounding steps
                // that ASSERT_FLOAT_EQ allows. An ASSERT ends the case at the first wrong sample,
                // which avoids thousands of repeated failures.
                switch (segment.expect)
                {
                    case Expect::silence:
                        ASSERT_EQ (v, 0.0f) << "channel " << ch << " sample " << i;
                        break;
                    case Expect::level:
                        ASSERT_FLOAT_EQ (v, level) << "channel " << ch << " sample " << i;
                        break;
                    case Expect::release:
                        ASSERT_GT (v, 0.0f) << "channel " << ch << " sample " << i;
                        ASSERT_LT (v, previous) << "channel " << ch << " sample " << i;
                        previous = v;
                        break;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    EveryFormat, HostedAudio,
    testing::Combine (testing::ValuesIn (builtFormats()), testing::ValuesIn (examples)),
    [] (const auto& info)
    {
        // Gives names such as VST3_StepsLeadFromTheBlockStart. GoogleTest takes only letters,
        // digits and underscores here, so the names in the examples table must keep to those and
        // stay unique.
        return tonkel::host::toString (std::get<0> (info.param)).toStdString() + "_" + std::get<1> (info.param).name;
    });

} // namespace
