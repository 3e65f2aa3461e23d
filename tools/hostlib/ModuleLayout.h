// Where Tonkel's plug-in modules lie and what they look like on disk: one row
// of the format table (generated from packaging/Formats.cmake) for each format,
// the folders hosts search, and the library inside a bundle. Needs juce_core only.
#pragma once

#include "TonkelFormats.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tonkel::host
{
enum class ModuleFormat
{
    vst3,
    vst2,
    lv2
};

/** Every plug-in format of the table, in the build's order. */
const std::vector<ModuleFormat>& allFormats();

/** The format's row of the table: its names, module name and folders. */
const formats::Format& infoOf (ModuleFormat format);

/** The format as people name it: "VST3", "VST2", "LV2". */
juce::String toString (ModuleFormat format);

/** Where the system installs the format's module, in the order hosts search. */
juce::StringArray systemFolders (ModuleFormat format);

/** Where an installed module of the format may lie, in the order hosts search:
    the user's folder below home, then the system folders. */
juce::Array<juce::File> installedModuleCandidates (ModuleFormat format, const juce::File& home);

/** The first of installedModuleCandidates that exists, or a null File. */
juce::File findInstalledModule (ModuleFormat format, const juce::File& home);

/** Parses a format's option ("vst3", "vst2", "lv2") or build name ("VST"),
    case-insensitively. */
bool parseFormat (const juce::String& text, ModuleFormat& format);

/** A module that is, or lies inside, a folder with a bundle extension is of
    that bundle's format; any other ".so" file is a VST2 module; anything
    else is taken as VST3. */
ModuleFormat guessFormat (const juce::File& module);

/** The bundle folder that a path names or lies inside, for a bundle format;
    otherwise (or if it names none) the path itself. */
juce::File moduleRoot (const juce::File& module, ModuleFormat format);

/** The extension of the format's bundle folder (".vst3", ".lv2"), or "". */
juce::String bundleExtension (ModuleFormat format);

/** The shared library that holds the code of a module: the Linux library in a
    VST3 bundle (Contents/x86_64-linux/<bundle name>.so) or an LV2 bundle
    (<bundle name>.so), or the VST2 module file itself. */
juce::File libraryFileOf (const juce::File& module, ModuleFormat format);

/** Copies a module into the folder dir and returns the copy. For a bundle
    only the library and the plug-in's description files are copied, so
    nothing that lay beside the library (such as sample files) comes along. */
juce::File copyModule (const juce::File& module, ModuleFormat format, const juce::File& dir);
} // namespace tonkel::host
