// The built LV2 bundle in MusE 4.1 (Debian's muse), run as users run it:
// `muse -j -J` on a private JACK server with the dummy driver, under a private
// X server, a saved project opened and played (tests/host/muse-session.sh,
// with projects written by muse-project.py). What MusE holds for the plug-in
// (a control's stored value, an automation lane in Read mode, a saved state
// from before the ports existed) decides what plays; what plays is recorded
// and each note matched with the kit's files (heard-notes.py). Skipped where
// MusE is not installed.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace hosttest;

struct MuseCase
{
    const char* name;
    juce::StringArray project; // muse-project.py's options
    // What each clearly heard note played, in turn ("Cat"), and whether it
    // rang past its key's release ("yes", "no"; "-" where the next note came first).
    std::vector<std::string> sounds;
    std::string rang;
};

void PrintTo (const MuseCase& c, std::ostream* os) { *os << c.name; }

class Lv2InMuse : public testing::TestWithParam<MuseCase>
{
};

// Control inputs as MusE counts them, from 0: sound, then limit.
const MuseCase museCases[] = {
    // Limit Voices unticked in MusE's generic window: each note ends at its release.
    { "CheckboxSetsLimit", { "--notes", "1,2,3", "--control", "1=0" }, { "Tavio", "Tavio", "Tavio" }, "no" },
    // A lane on Sound in Read mode, Cat until 4 s, then Star.
    { "SoundLaneInReadMode", { "--notes", "1,2,3,4.5,5.5", "--read", "--control", "0=7@0:7,4:3" },
      { "Cat", "Cat", "Cat", "Star", "Star" }, "yes" },
    // A project saved before the ports existed: its saved state's Cat plays.
    { "ProjectFromBeforeThePortsKeepsItsSound", { "--notes", "1,2,3", "--state", "7 1" }, { "Cat", "Cat", "Cat" }, "yes" },
};

TEST_P (Lv2InMuse, PlaysWhatMuseHolds)
{
    if (! isBuilt (ModuleFormat::lv2))
        GTEST_SKIP() << "the build made no LV2 bundle";

    const auto& c = GetParam();
    ScratchFolder scratch;
    const auto project = scratch / "project.med";
    const auto out = scratch / "out";

    juce::StringArray write { "python3", TONKEL_MUSE_PROJECT, project.getFullPathName(), "--seconds", "7" };
    write.addArray (c.project);
    juce::ChildProcess writer;
    ASSERT_TRUE (writer.start (write));
    const auto written = writer.readAllProcessOutput();
    ASSERT_EQ (writer.getExitCode(), 0u) << written;

    juce::ChildProcess session;
    ASSERT_TRUE (session.start (juce::StringArray { "bash", TONKEL_MUSE_SESSION, builtModule (ModuleFormat::lv2).getFullPathName(),
                                                    project.getFullPathName(), out.getFullPathName(), "7" }));
    const auto printed = session.readAllProcessOutput();
    ASSERT_TRUE (session.waitForProcessToFinish (180000));
    if (session.getExitCode() == 77)
        GTEST_SKIP() << "MusE is not installed";
    ASSERT_EQ (session.getExitCode(), 0u) << printed << out.getChildFile ("muse.log").loadFileAsString();

    // "time  from-first  sound  fit  rang...": a note whose fit is poor (MusE
    // starting its transport can spoil the first one) is left out.
    std::vector<std::string> sounds;
    for (const auto& line : juce::StringArray::fromLines (printed))
    {
        juce::StringArray fields;
        fields.addTokens (line, " ", {});
        fields.removeEmptyStrings();
        if (fields.size() < 5 || line.startsWith ("#") || line.contains ("unclear"))
            continue;
        sounds.push_back (fields[2].toStdString());
        if (fields[4] != "-")
            EXPECT_EQ (fields[4].toStdString(), c.rang) << line;
    }

    // Every note was heard, but for one spoiled at the start.
    ASSERT_GE (sounds.size() + 1, c.sounds.size()) << printed;
    EXPECT_TRUE (std::equal (sounds.rbegin(), sounds.rend(), c.sounds.rbegin())) << printed;
}

INSTANTIATE_TEST_SUITE_P (Projects, Lv2InMuse, testing::ValuesIn (museCases),
                          [] (const auto& row) { return std::string (row.param.name); });

} // namespace
