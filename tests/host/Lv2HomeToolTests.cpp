// tonkel-lv2-home, through which the scripts point LV2 hosts at one bundle:
// the command sees a private home whose .lv2 holds the bundle and the URI in
// place of {uri}; its exit status comes back; nothing is left behind; a
// bundle without a plug-in or a missing command is a clear error.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace hosttest;

TEST (Lv2HomeTool, RunsTheCommandWithAPrivateHome)
{
    ScratchFolder scratch;
    const auto tmp = scratch / "tmp";
    tmp.createDirectory();
    const auto bundle = builtModule (ModuleFormat::lv2).getFullPathName();
    const auto report = (scratch / "report").getFullPathName();

    // What the command sees, written where the test can read it afterwards.
    const auto run = runTool ({ "env", "TMPDIR=" + tmp.getFullPathName(), TONKEL_LV2_HOME_TOOL, bundle,
                                "sh", "-c", "echo \"$HOME|$TMPDIR|$1\" > \"$2\"; readlink \"$HOME/.lv2/Tonkel.lv2\" >> \"$2\"; exit 3",
                                "sh", "{uri}", report });
    EXPECT_EQ (run.exitCode, 3) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;

    const auto lines = juce::StringArray::fromLines (juce::File (report).loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    const auto fields = juce::StringArray::fromTokens (lines[0], "|", "");
    ASSERT_EQ (fields.size(), 3);
    EXPECT_TRUE (fields[0].startsWith (tmp.getFullPathName() + "/tonkel-lv2-home-")) << fields[0];
    EXPECT_EQ (fields[1], fields[0]);
    EXPECT_EQ (fields[2], tonkel::formats::lv2Uri);
    EXPECT_EQ (lines[1], bundle);

    // The private home is gone.
    EXPECT_TRUE (tmp.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
}

TEST (Lv2HomeTool, ErrorsAreClear)
{
    ScratchFolder scratch;
    const auto bundle = builtModule (ModuleFormat::lv2).getFullPathName();

    const struct
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    } rows[] = {
        { "no command", { bundle }, 2, "usage: tonkel-lv2-home BUNDLE COMMAND" },
        { "no plug-in in the folder", { scratch.get().getFullPathName(), "true" }, 1, "has no manifest.ttl that names an LV2 plug-in" },
        { "a command that does not exist", { bundle, "tonkel-no-such-command" }, 127, "cannot run tonkel-no-such-command" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto command = row.arguments;
        command.insert (0, TONKEL_LV2_HOME_TOOL);
        const auto run = runTool (command);
        EXPECT_EQ (run.exitCode, row.exitCode);
        EXPECT_TRUE (run.err.contains (row.message)) << run.err;
    }
}

} // namespace
