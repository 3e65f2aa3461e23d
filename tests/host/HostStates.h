// Saved states as each format's host keeps them, taken apart and put
// together: the plug-in's own bytes inside a state that the framework's host
// saved, and states that carry chosen bytes to the plug-in through its
// format's wrapper. Free of the test framework, so the fuzz targets use it too.
#pragma once

#include "PluginHost.h"

#include <string>
#include <vector>

namespace hosttest
{

using tonkel::host::ModuleFormat;

/** The bytes that the framework's VST3 host saved from the plug-in's component
    (IComponent::getState), taken from a hosted VST3 instance's saved state. */
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState);

/** The plug-in's own saved-state bytes inside a state that the framework's
    host saved, as each format wraps them: the VST3 component state (the
    bytes, then the wrapper's trailer), the end of the VST2 bank record, or
    the LV2 state's base64 string property. */
std::string pluginStateIn (ModuleFormat format, const juce::MemoryBlock& hostState);

std::string asText (const juce::MemoryBlock& block);

/** The ways a host hands saved bytes to a plug-in, through its format's wrapper. */
enum class StateRoute
{
    vst3Component,     // the component's and the controller's setState, from the host's saved state
    vst3HostBlob,      // the bytes as the host's own saved state (the host parses them first)
    vst2BankChunk,     // a bank record with an opaque chunk: effSetChunk for the bank
    vst2ProgramChunk,  // a program record with an opaque chunk: effSetChunk for one program
    lv2StateString,    // the state extension's string property, base64 as the plug-in writes it
    lv2RawString,      // the string property holding the bytes themselves, as far as Turtle can carry them
    lv2WrongType,      // the property with an integer value
    lv2EmptyString,    // the property with an empty string
    lv2NoProperty,     // a state without the property
    lv2Program,        // the program property (as presets have) with an integer from the bytes
};

const char* toString (StateRoute route);

/** The routes into the wrapper of a format. */
std::vector<StateRoute> routesOf (ModuleFormat format);

/** The routes that hand the plug-in exactly the given bytes. */
std::vector<StateRoute> exactRoutesOf (ModuleFormat format);

/** The plug-in's saved state as its host keeps it, and the program record a
    VST2 host keeps, taken once from a loaded instance: what hostStateCarrying
    builds on. */
struct HostStateTemplate
{
    ModuleFormat format;
    juce::MemoryBlock state;
    juce::MemoryBlock programState;

    static HostStateTemplate takeFrom (juce::AudioPluginInstance& plugin, ModuleFormat format);
};

/** A state for the template's host that carries the bytes along the route. */
juce::MemoryBlock hostStateCarrying (const HostStateTemplate& host, StateRoute route,
                                     const void* bytes, size_t size);

/** Restores a state made by hostStateCarrying, as the host does for that route. */
void restoreThrough (juce::AudioPluginInstance& plugin, StateRoute route, const juce::MemoryBlock& hostState);

} // namespace hosttest
