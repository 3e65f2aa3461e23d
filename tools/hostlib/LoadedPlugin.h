// A plug-in that the hosting has loaded, and the host's view of its programs
// (Tonkel's sounds), which an LV2 host numbers in an order of its own.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tonkel::host
{
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance; // null on failure
    juce::PluginDescription description;
    juce::String error; // set on failure: a sentence that names the module

    // The host's program index for each of the plug-in's own programs. A VST3
    // or VST2 host lists them in the plug-in's order (and this stays empty);
    // an LV2 host lists the bundle's presets in an order of its own.
    std::vector<int> hostProgramOf;
};

/** The host's program index for the plug-in's own program, and back. */
int hostProgramIndex (const LoadedPlugin& plugin, int program);
int pluginProgramIndex (const LoadedPlugin& plugin, int hostProgram);

/** Selects the plug-in's own program (its sound), as a host would. */
void selectProgram (const LoadedPlugin& plugin, int program);

/** The plug-in's own index of the program the host has selected. */
int currentProgram (const LoadedPlugin& plugin);

/** The parameter whose name is exactly name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);
} // namespace tonkel::host
