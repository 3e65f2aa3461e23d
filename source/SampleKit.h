// Where a kit's sample files lie: one rule for the loader, the program's help
// and the render tool's check of a module's kit.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tonkel::kit
{
/** The folder of a kit, beside a plug-in's library or the program. */
inline constexpr const char* folderName = "Tonkel";

/** The folder of the running program's file. The program may be started
    through a link or by a bare name found on the PATH, and the framework then
    names it as it was called, so this reads the running file itself. */
juce::File programFolder();

/** Where a sound's recording of a note may lie, searched in this order from
    the folder of the library or program: the kit folder first, then the
    folder itself. The first that is a file holds the note; a directory does
    not count. */
std::array<juce::File, 2> sampleFileCandidates (const juce::File& folder, int sound, int note);
} // namespace tonkel::kit
