// What the hosting reads from an LV2 bundle's description, and the private
// home through which LV2 hosts are made to load one particular bundle. Needs
// juce_core only, so tonkel-lv2-home links no more than this.
#pragma once

#include "Leftovers.h"

#include <map>

namespace tonkel::host
{
/** The URI of the LV2 plug-in that a bundle's manifest.ttl describes, or ""
    when there is none. */
juce::String lv2PluginUri (const juce::File& bundle);

/** The release an LV2 bundle's description gives (doap:revision), or "".
    The framework's LV2 hosting reads none. */
juce::String lv2Revision (const juce::File& bundle);

/** The plug-in program that each preset of the bundle's manifest selects, by
    the preset's label. */
std::map<juce::String, int> lv2PresetPrograms (const juce::File& bundle);

/** A private home folder (a PrivateFolder) whose .lv2 folder holds a link to
    one LV2 bundle. LV2 hosts built on lilv, the framework's own among them,
    find a plug-in only by its URI and only in ~/.lv2 and the system folders:
    with this as their home, such a host finds this bundle first and no other
    copy of it. */
class Lv2Home
{
public:
    /** Throws std::runtime_error if the bundle names no plug-in or the folder
        cannot be made. */
    explicit Lv2Home (const juce::File& bundle);

    /** The same, with the URI already read from the bundle (lv2PluginUri). */
    Lv2Home (const juce::File& bundle, const juce::String& uri);

    const juce::File& folder() const { return home.get(); }

    /** The plug-in URI that the bundle's manifest names. */
    const juce::String& uri() const { return pluginUri; }

private:
    PrivateFolder home;
    juce::String pluginUri;
};
} // namespace tonkel::host
