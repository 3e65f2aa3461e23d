#pragma once

// What the standalone program does before the framework starts: its options,
// --help and --version, and a look at the display, so that a terminal without
// a graphical session gets a sentence instead of a crash.
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace tonkel::standalone
{
struct CommandLine
{
    enum class Action { run, help, version, usageError };

    Action action = Action::run;
    juce::String error;   // for usageError
    double scale = 1.0;   // --scale, times the desktop's own
};

CommandLine parseCommandLine (const juce::StringArray& arguments);

// The program's name for its messages, as it was called.
juce::String programName (const char* argv0);

juce::String usageText (const juce::String& name);
juce::String helpText (const juce::String& name);
juce::String versionText (const juce::String& name);

// Where the settings are kept: the file the application's properties use.
juce::PropertiesFile::Options settingsOptions();

// Why no window can open, or nothing when the X display in DISPLAY opens.
std::optional<juce::String> displayProblem (const juce::String& name);

constexpr int exitRuntimeError = 1;
constexpr int exitUsage = 2;
} // namespace tonkel::standalone
