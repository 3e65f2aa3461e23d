// Where a kit's sample files lie: one rule for the loader, the program's help
// and the render tool's check of a module's kit.
#pragma once

#include "kit/SampleBank.h"

#include <juce_core/juce_core.h>

namespace tonkel::kit
{
/** The folder of a kit, beside a plug-in's library or the program. */
inline constexpr const char* folderName = "Tonkel";

/** The folder of the running program's file. The program may be started
    through a link or by a bare name found on the PATH, and the framework then
    names it as it was called, so this reads the running file itself. */
juce::File programFolder();

/** The user's own sounds' folder (model/OwnSounds.h), as read now. */
juce::File ownSoundsFolder();

/** The file of a sound's recording of a note: in the user's own folder
    first, then searched from the folder of the library or program: in the
    kit folder, then in the folder itself; a directory does not count.
    Finding it gives its bank key. A null File when none holds it. */
juce::File findSampleFile (const juce::File& ownFolder, const juce::File& folder, int sound, int note, SampleBank::Key& key);
} // namespace tonkel::kit
