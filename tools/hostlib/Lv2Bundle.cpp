/*
 * Finds an LV2 bundle's plug-in URI, revision and preset programs by plain text search, not with a
 * Turtle parser, so spacing and prefixes in the files must match the searched strings exactly.
 * What is not found comes back as an empty string or map. Lv2Home refuses an empty URI, then links
 * the bundle into a .lv2 folder below a home of its own.
 */
#include "Lv2Bundle.h"

#include <stdexcept>

namespace tonkel::host
{
juce::String lv2PluginUri (const juce::File& bundle)
{
    // The subject that the manifest says is "a lv2:Plugin".
    const auto text = bundle.getChildFile ("manifest.ttl").loadFileAsString();

    for (int at = text.indexOf ("a lv2:Plugin"); at >= 0; at = text.indexOf (at + 1, "a lv2:Plugin"))
    {
        // A match counts only when a URI in angle brackets stands right before it; other
        // occurrences of the words are passed over.
        const auto before = text.substring (0, at).trimEnd();
        if (before.endsWithChar ('>'))
        {
            const auto open = before.lastIndexOfChar ('<');
            if (open >= 0)
                return before.substring (open + 1, before.length() - 1);
        }
    }

    return {};
}

juce::String lv2Revision (const juce::File& bundle)
{
    // "doap:release [ a doap:Version ; doap:revision "1.0.0" ; ]", in
    // whichever of the bundle's description files holds it.
    for (const auto& ttl : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto text = ttl.loadFileAsString();
        const auto at = text.indexOf ("doap:revision \"");

        if (at >= 0)
            return text.substring (at).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    }

    return {};
}

std::map<juce::String, int> lv2PresetPrograms (const juce::File& bundle)
{
    // "<...> a pset:Preset ; ... rdfs:label "Name" ; state:state
    // [ <...:Program> "N"^^xsd:int ; ] ."
    std::map<juce::String, int> programs;
    const auto text = bundle.getChildFile ("manifest.ttl").loadFileAsString();

    for (int at = text.indexOf ("a pset:Preset"); at >= 0; at = text.indexOf (at + 1, "a pset:Preset"))
    {
        // Cutting at the preset's end keeps one that lacks a label or program from taking the next
        // one's.
        const auto preset = text.substring (at).upToFirstOccurrenceOf ("] .", false, false);
        const auto label = preset.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        const auto program = preset.fromFirstOccurrenceOf (":Program> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);

        // A program with a sign or other non-digit is skipped, and of two presets with the same
        // label the later one wins.
        if (label.isNotEmpty() && program.isNotEmpty() && program.containsOnly ("0123456789"))
            programs[label] = program.getIntValue();
    }

    return programs;
}

Lv2Home::Lv2Home (const juce::File& bundle) : Lv2Home (bundle, lv2PluginUri (bundle)) {}

Lv2Home::Lv2Home (const juce::File& bundle, const juce::String& uri)
    : home ("tonkel-lv2-home"), pluginUri (uri)
{
    // home is already constructed here, so a throw from this body destroys it again.
    if (pluginUri.isEmpty())
        throw std::runtime_error (bundle.getFullPathName().toStdString() + " has no manifest.ttl that names an LV2 plug-in");

    const auto lv2 = folder().getChildFile (".lv2");
    if (! lv2.createDirectory() || ! bundle.createSymbolicLink (lv2.getChildFile (bundle.getFileName()), true))
        throw std::runtime_error ("cannot link " + bundle.getFullPathName().toStdString() + " into "
                                  + lv2.getFullPathName().toStdString());
}
} // namespace tonkel::host
