#include "kit/SampleKit.h"

#include "model/TonkelModel.h"

namespace tonkel::kit
{
juce::File programFolder()
{
    return juce::File ("/proc/self/exe").getLinkedTarget().getParentDirectory();
}

juce::File findSampleFile (const juce::File& folder, int sound, int note, SampleBank::Key& key)
{
    const juce::String name (model::sampleFileName (sound, note));

    for (const auto& candidate : { folder.getChildFile (folderName).getChildFile (name), folder.getChildFile (name) })
        if (SampleBank::keyOf (candidate, key))
            return candidate;

    return {};
}
} // namespace tonkel::kit
