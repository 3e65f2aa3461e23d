/*
 * Resolves the running program's folder through Linux's /proc/self/exe link and builds a note's
 * two candidate paths, without checking that either exists.
 */
#include "SampleKit.h"

#include "TonkelModel.h"

namespace tonkel::kit
{
juce::File programFolder()
{
    return juce::File ("/proc/self/exe").getLinkedTarget().getParentDirectory();
}

std::array<juce::File, 2> sampleFileCandidates (const juce::File& folder, int sound, int note)
{
    const juce::String name (model::sampleFileName (sound, note));
    return { folder.getChildFile (folderName).getChildFile (name), folder.getChildFile (name) };
}
} // namespace tonkel::kit
