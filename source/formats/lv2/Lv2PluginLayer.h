// The layer that the LV2 library puts around the framework's LV2 plug-in
// instance: what hosts call is this layer, which hands the rest on to the
// framework's wrapper (whose descriptor functions are compiled under other
// names, see CMakeLists.txt; the framework's files are unchanged).
//
// It adds what the framework's wrapper lacks:
// - the parameters as control input ports (Lv2ParameterPorts.h), which the
//   description step adds to dsp.ttl after the framework's own ports; the
//   wrapper offers them as patch properties instead, which most LV2 hosts
//   neither save nor show;
// - a control output with nothing on it: the wrapper's patch:Set messages
//   for the parameters and its echo of the host's MIDI are taken off;
// - a check of a saved state before the wrapper restores it
//   (Lv2StateString.h), the two sharing one retrieval of each saved
//   property, since a host may hand out each property only once.
#pragma once

#include "formats/lv2/Lv2ParameterPorts.h"
#include "formats/lv2/Lv2Sdk.h"

namespace tonkel::lv2
{
class PluginLayer
{
public:
    PluginLayer (LV2_Handle frameworkInstance, juce::AudioProcessor& processorIn, const LV2_URID_Map& map);

    // The framework's instance inside this one.
    const LV2_Handle inner;
    juce::AudioProcessor& processor;

    const std::vector<ParameterPort>& parameterPorts() const { return follower.ports(); }

    void connect (uint32_t port, void* data);
    void run (uint32_t numSamples);

    // The framework's restore, unless the saved state would make it allocate
    // without bound: such a state is taken as a damaged one.
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                              const LV2_Feature* const* features);

private:
    bool isSafeToRestore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle state) const;
    void clearOutput();

    PortFollower follower;
    uint32_t controlOutPort = 0;
    LV2_Atom_Sequence* out = nullptr;

    struct
    {
        LV2_URID sequence, atomInt, string, program, stateString;
    } urids {};
};

// The plug-in descriptor that the library hands out.
const LV2_Descriptor* pluginDescriptor();

PluginLayer& layerOf (LV2_Handle handle);
} // namespace tonkel::lv2
