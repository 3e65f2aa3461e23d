// tonkel-render's command line: the options, read once, and the --help text
// written from the same rows.
#pragma once

#include "PluginHost.h"

#include <optional>

namespace tonkel::render
{
struct Options
{
    juce::File module, midi, out; // module: null until given or found
    std::optional<host::ModuleFormat> format;
    double rate = 44100.0;
    int block = 512;
    std::optional<int> program;
    std::optional<bool> limit;
    double tail = 1.5;
    double maxLength = 3600.0; // seconds
    int bits = 24;
    double wait = 15.0;
    bool quiet = false;
    bool version = false;
    bool help = false;

    // How the MIDI file was given: on its own, with --midi, or both.
    bool midiOnItsOwn = false, midiOption = false;
};

/** Reads the arguments (without the program's name); throws UsageError. With
    --help or --version the rest need not be complete. */
Options parseOptions (const juce::StringArray& args);

/** The two lines that say how the tool is called. */
juce::String usageText();

/** What --help prints: the usage, every option with its default and limits,
    where modules are looked for, and the exit statuses. */
juce::String helpText();
} // namespace tonkel::render
