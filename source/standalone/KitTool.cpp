/*
 * Finds the tonkel-kit program and runs it as a child process, blocking the caller until it ends,
 * then boils its outcome down to one string.
 */
#include "standalone/KitTool.h"

#include "kit/SampleKit.h"

namespace tonkel::standalone
{
juce::File kitTool()
{
    // TONKEL_KIT_TOOL_FROM_PROGRAM: the programs' folder relative to this
    // program's, in the install layout of this build.
    const auto installed = tonkel::kit::programFolder().getChildFile (TONKEL_KIT_TOOL_FROM_PROGRAM).getChildFile ("tonkel-kit");
    if (installed.existsAsFile())
        return installed;

    // Relative and empty PATH entries are passed over, so the working folder doesn't decide which
    // tool runs.
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto onPath = juce::File (folder).getChildFile ("tonkel-kit"); folder.startsWith ("/") && onPath.existsAsFile())
            return onPath;

    return {};
}

juce::String runKitTool (const juce::StringArray& arguments)
{
    const auto tool = kitTool();
    if (tool == juce::File())
        return "tonkel-kit is not installed with this program, nor on the PATH";

    juce::StringArray command { tool.getFullPathName() };
    command.addArray (arguments);
    command.add ("--quiet");

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return "cannot run " + tool.getFullPathName();

    // Read to the end before waiting: a child blocked on a full pipe would never finish, and the
    // wait has no time limit.
    const auto said = process.readAllProcessOutput().trim();
    process.waitForProcessToFinish (-1);
    if (process.getExitCode() == 0)
        return {};

    // Its one line, without the program's name before it.
    const auto line = said.fromLastOccurrenceOf ("\n", false, false);
    // "tonkel-kit: error: no such file" becomes "no such file"; a line without "error: " is
    // returned whole.
    return line.fromFirstOccurrenceOf ("error: ", false, false).isNotEmpty() ? line.fromFirstOccurrenceOf ("error: ", false, false) : line;
}
} // namespace tonkel::standalone
