/*
 * Turns a sound and a note into the first of three candidate paths that SampleBank::keyOf accepts,
 * and gives the folders such a search can start from.
 */
#include "kit/SampleKit.h"

#include "model/OwnSounds.h"
#include "model/TonkelModel.h"

namespace tonkel::kit
{
juce::File programFolder()
{
    return juce::File ("/proc/self/exe").getLinkedTarget().getParentDirectory();
}

juce::File ownSoundsFolder()
{
    return juce::File (juce::String::fromUTF8 (model::ownSoundsFolder().c_str()));
}

juce::File findSampleFile (const juce::File& ownFolder, const juce::File& folder, int sound, int note, SampleBank::Key& key)
{
    const juce::String name (model::sampleFileName (sound, note));

    // The user's own recording of a note comes before the installed kit's.
    for (const auto& candidate : { ownFolder.getChildFile (name), folder.getChildFile (folderName).getChildFile (name), folder.getChildFile (name) })
        if (SampleBank::keyOf (candidate, key))
            return candidate;

    // keyOf fills the key only when it succeeds, so after a miss the caller's key is as it was
    // passed in.
    return {};
}
} // namespace tonkel::kit
