// The built LV2 bundle in another LV2 host, jalv 1.6, on a private JACK
// server with the dummy driver: its Sound and Limit Voices ports, set on
// jalv's command line, from a preset or by a click in the plug-in's own UI,
// decide what plays, and jalv's own controls follow the UI. What plays is
// recorded and matched against the kit's files.
#include "EditorView.h"
#include "HeardNotes.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace hosttest;
using namespace heardnotes;

constexpr const char* uri = tonkel::formats::lv2Uri;

// The note that the scripts' note loop plays, once a second for 30000
// samples (0.68 s at 44.1 kHz).
constexpr int loopNote = 72;

int soundNamed (const char* name)
{
    const auto* names = tonkel::model::soundNames;
    return (int) (std::find_if (names, names + tonkel::model::numSounds,
                                [name] (const char* n) { return std::strcmp (n, name) == 0; }) - names);
}

const int cat = soundNamed ("Cat");
const int star = soundNamed ("Star");

// One note of a recording: which of the given sounds' files fits it best,
// how well, and whether it fell silent before its recording ends (its key
// released after 0.68 s, as with Limit Voices off; on, it rings its whole
// second).
struct HeardNote
{
    int sound;
    double fit;
    bool endedAtRelease;
};

std::vector<HeardNote> notesIn (const juce::File& recordingFile, const juce::File& kit, std::initializer_list<int> sounds)
{
    const auto recording = readSound (recordingFile);
    EXPECT_EQ (recording.rate, 44100.0) << "the kit plays unresampled on this server";
    const auto length = (size_t) (0.3 * recording.rate);

    std::vector<std::pair<int, Sound>> files;
    for (const auto sound : sounds)
        files.push_back ({ sound, readSound (kit.getChildFile (tonkel::model::sampleFileName (sound, loopNote))) });

    // A note that sounds when the recording starts is cut: the first note
    // counted is the first after a silence (10 ms).
    size_t quiet = 0, from = 0;
    for (; from < recording.samples.size() && quiet < 441; ++from)
        quiet = std::abs (recording.samples[from]) > 1.0e-3 ? 0 : quiet + 1;

    std::vector<HeardNote> notes;
    for (auto onset = onsetFrom (recording.samples, from); onset.has_value();
         onset = onsetFrom (recording.samples, *onset + (size_t) (0.9 * recording.rate)))
    {
        const auto lateEnd = *onset + (size_t) (0.95 * recording.rate);
        if (lateEnd >= recording.samples.size())
            break;

        HeardNote note { -1, -1.0, false };
        size_t start = *onset;
        for (const auto& [sound, file] : files)
            if (const auto [fit, at] = bestFit (recording.samples, *onset, file.samples, length); fit > note.fit)
            {
                note = { sound, fit, false };
                start = at;
            }

        double late = 0.0;
        for (auto i = start + (size_t) (0.75 * recording.rate); i < lateEnd; ++i)
            late = std::max (late, std::abs (recording.samples[i]));
        note.endedAtRelease = late < 1.0e-3;
        notes.push_back (note);
    }
    return notes;
}

// The sounds of the notes in order, each once per run of notes: "7,3" for
// cat notes followed by star notes.
std::string soundsInTurn (const std::vector<HeardNote>& notes)
{
    std::string turns;
    for (size_t i = 0; i < notes.size(); ++i)
        if (i == 0 || notes[i].sound != notes[i - 1].sound)
            turns += (turns.empty() ? "" : ",") + std::to_string (notes[i].sound);
    return turns;
}

void expectExactNotes (const std::vector<HeardNote>& notes)
{
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE ("note " + std::to_string (i));
        EXPECT_GT (notes[i].fit, 0.98) << "the recording's shape against the kit file of sound " << notes[i].sound;
        EXPECT_TRUE (notes[i].endedAtRelease) << "Limit Voices is off: the note ends at its release";
    }
}

class Lv2InJalv : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! isBuilt (ModuleFormat::lv2))
            GTEST_SKIP() << "the build made no LV2 bundle";
        bundle = builtModule (ModuleFormat::lv2);
        kit = bundle.getChildFile ("Tonkel");
    }

    juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (command));
        const auto log = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (120000)) << log;
        EXPECT_EQ (process.getExitCode(), 0u) << log;
        return log;
    }

    ScratchFolder scratch;
    juce::File bundle, kit;
};

// jalv started with -c sound=7 -c limit=0 plays the cat's files, each note
// ending at its release; halfway, the Star preset from jalv's prompt sets
// jalv's sound control to 3 and leaves the limit alone, and the star plays.
TEST_F (Lv2InJalv, PlaysWhatItsPortsAndPresetsSay)
{
    // The framework numbers the presets from 1, in program order.
    const auto starPreset = juce::String (uri) + ":preset" + juce::String (star + 1);
    run ({ "bash", TONKEL_PLAY_IN_JALV, bundle.getFullPathName(), uri, scratch.get().getFullPathName(), "6",
           "preset " + starPreset, "-c", "sound=" + juce::String (cat), "-c", "limit=0" });

    // jalv prints its controls when it starts and, after its first prompt,
    // when it has applied the preset.
    const auto log = (scratch / "jalv.log").loadFileAsString();
    const auto afterPreset = log.fromFirstOccurrenceOf ("> ", false, false);
    EXPECT_TRUE (log.contains ("sound = " + juce::String (cat) + ".000000\nlimit = 0.000000\n")) << log;
    EXPECT_TRUE (afterPreset.contains ("sound = " + juce::String (star) + ".000000\n")) << log;
    EXPECT_TRUE (afterPreset.contains ("limit = 0.000000\n")) << log;

    const auto notes = notesIn (scratch / "recording.wav", kit, { cat, star });
    EXPECT_EQ (soundsInTurn (notes), std::to_string (cat) + "," + std::to_string (star));
    expectExactNotes (notes);
}

// jalv.gtk3 with the plug-in's UI, started with -c sound=7 -c limit=0: the UI
// shows the cat. A click on the star shows the star, moves jalv's own sound
// control to 3 (as jalv saves it in a preset) and the next note is the
// star's.
TEST_F (Lv2InJalv, ClickOnTheStarMovesJalvsSoundControl)
{
    using namespace RulerLayout;
    const auto clickX = zoom * (firstCellX + cellPitch * star + cellPitch / 2);
    const auto clickY = zoom * (cellTop + cellBottom) / 2;
    run ({ "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "bash", TONKEL_CLICK_IN_JALV, bundle.getFullPathName(), uri,
           scratch.get().getFullPathName(), "8", juce::String (clickX), juce::String (clickY),
           "-c", "sound=" + juce::String (cat), "-c", "limit=0" });

    editortest::View view;
    view.sound = cat;
    EXPECT_SHOWS (juce::ImageFileFormat::loadFrom (scratch / "before.png").convertedToFormat (juce::Image::RGB), view);
    view.sound = star;
    EXPECT_SHOWS (juce::ImageFileFormat::loadFrom (scratch / "after.png").convertedToFormat (juce::Image::RGB), view);

    // jalv's saved preset: each port as a blank node with its symbol and value.
    const auto preset = (scratch / "preset.ttl").loadFileAsString();
    const auto portValue = [&preset] (const char* symbol)
    {
        return preset.fromFirstOccurrenceOf (juce::String ("lv2:symbol \"") + symbol + "\" ;", false, false)
                     .fromFirstOccurrenceOf ("pset:value ", false, false)
                     .upToFirstOccurrenceOf ("\n", false, false).trim();
    };
    EXPECT_EQ (portValue (tonkel::model::sound.id), juce::String (star) + ".0") << preset;
    EXPECT_EQ (portValue (tonkel::model::limit.id), "0.0") << preset;

    const auto notes = notesIn (scratch / "recording.wav", kit, { cat, star });
    ASSERT_EQ (soundsInTurn (notes), std::to_string (cat) + "," + std::to_string (star));
    const auto firstStar = std::find_if (notes.begin(), notes.end(), [] (const HeardNote& n) { return n.sound == star; });
    expectExactNotes ({ notes.begin(), firstStar + 1 });
}

} // namespace
