// Loading Tonkel's built modules the way a host does, through the framework's
// plug-in hosting. Used by the render tool, the host tests and the module fuzz
// targets; this header brings the rest of the hosting library with it
// (tonkel-lv2-home uses Lv2Bundle.h alone).
//
// A program that loads plug-ins needs a running message manager
// (juce::ScopedJuceInitialiser_GUI) on the thread that calls PluginHost and
// the functions of LoadedPlugin.h and PluginBlocks.h; the leftovers' functions
// are safe from any thread.
#pragma once

#include "Leftovers.h"
#include "LoadedPlugin.h"
#include "Lv2Bundle.h"
#include "ModuleLayout.h"
#include "PluginBlocks.h"

#include <memory>
#include <vector>

namespace tonkel::host
{
/** Owns the framework's plug-in formats (VST3, VST2 and LV2). Instances
    that it hands out must be deleted before the host. */
class PluginHost
{
public:
    PluginHost();

    /** Loads the module's first plug-in, with its buses enabled and prepared
        for the given rate and block size. */
    LoadedPlugin load (const juce::File& module, ModuleFormat format,
                       double sampleRate, int blockSize);

    /** The description of the module's first plug-in, found as load() finds
        it, without creating it; on failure the description is empty and
        error says why. */
    struct Found
    {
        juce::PluginDescription description;
        juce::String error;
    };

    Found describe (const juce::File& module, ModuleFormat format);

private:
    // The format that loads the module's first plug-in, which it has found and
    // described in found; null if none was found (found.error says why).
    juce::AudioPluginFormat* formatFor (const juce::File& module, ModuleFormat format, Found& found);
    juce::AudioPluginFormat* builtInFormat (ModuleFormat format) const;
    juce::AudioPluginFormat* lv2FormatFor (const juce::File& bundle, const juce::String& uri);

    // The framework's LV2 hosting finds plug-ins only by URI, and only in
    // ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 as they were when the
    // format was created. Each LV2 bundle is therefore linked into a private
    // home folder of its own and gets a format created with that home, which
    // lilv searches first; an installed copy of the same plug-in is ignored.
    struct Lv2Hosting
    {
        std::unique_ptr<Lv2Home> home;
        std::unique_ptr<juce::AudioPluginFormat> format; // after home: destroyed before it
    };
    std::vector<Lv2Hosting> lv2Homes;

    juce::AudioPluginFormatManager formats;
};
} // namespace tonkel::host
