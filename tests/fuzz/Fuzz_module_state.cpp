// Arbitrary bytes as a saved song's state, handed to a built module through
// its format's wrapper along one of the routes its hosts use (see
// HostStates.h), chosen by the first byte; the whole input is the state.
// After each restore the module must save a valid state of its own, restore
// that state to the same bytes, and render finite audio.
//
// Built once per plug-in format: TONKEL_FUZZ_FORMAT names it, TONKEL_FUZZ_MODULE
// is the module, loaded once per process through the project's hosting.
// With TONKEL_FUZZ_WRITE_SEEDS=<folder> set, the target first writes the
// module's own saved states there, as seeds for a corpus.
#include "HostStates.h"
#include "ModuleFuzzing.h"
#include "PluginHost.h"

#include <cstdlib>

namespace
{
using namespace hosttest;
using namespace modulefuzz;

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI framework;
    ModuleFormat format {};
    tonkel::host::PluginHost host;
    tonkel::host::LoadedPlugin loaded;
    HostStateTemplate hostStates;
    std::vector<StateRoute> routes;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;

    Fixture()
    {
        if (! tonkel::host::parseFormat (TONKEL_FUZZ_FORMAT, format))
            fail ("unknown format " TONKEL_FUZZ_FORMAT);

        // The framework's hosting may load a module, scan it, unload it and
        // load it again; the first load stays for the whole run.
        loadModuleForGood (tonkel::host::libraryFileOf (juce::File (TONKEL_FUZZ_MODULE), format).getFullPathName().toStdString());

        loaded = host.load (juce::File (TONKEL_FUZZ_MODULE), format, 44100.0, 256);
        if (loaded.instance == nullptr)
            fail (loaded.error.toStdString());

        hostStates = HostStateTemplate::takeFrom (*loaded.instance, format);
        routes = routesOf (format);
    }
};

// The one fixture of the process; never deleted, as the module stays loaded.
Fixture& fixture()
{
    static auto* f = new Fixture();
    return *f;
}

void writeSeeds (Fixture& f, const juce::File& folder)
{
    folder.createDirectory();
    const auto name = juce::String (TONKEL_FUZZ_FORMAT).toLowerCase();
    folder.getChildFile (name + "-host-state").replaceWithData (f.hostStates.state.getData(), f.hostStates.state.getSize());
    if (! f.hostStates.programState.isEmpty())
        folder.getChildFile (name + "-host-program-state").replaceWithData (f.hostStates.programState.getData(), f.hostStates.programState.getSize());
    const auto blob = pluginStateIn (f.format, f.hostStates.state);
    folder.getChildFile (name + "-plugin-state").replaceWithData (blob.data(), blob.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& f = fixture();
    if (const auto* seeds = std::getenv ("TONKEL_FUZZ_WRITE_SEEDS"))
        writeSeeds (f, juce::File (seeds));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    auto& plugin = *f.loaded.instance;

    {
        const auto route = f.routes[routeOf (data, size, f.routes.size())];
        restoreThrough (plugin, route, hostStateCarrying (f.hostStates, route, data, size));

        for (auto* parameter : plugin.getParameters())
            checkInRange (parameter->getValue(), 0.0, 1.0, toString (route));

        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);
        const auto blob = pluginStateIn (f.format, saved);
        MODULE_FUZZ_CHECK (isValidPluginState (blob), std::string (toString (route)) + ", saved " + show (blob));

        // What was saved restores to the same bytes.
        plugin.setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock again;
        plugin.getStateInformation (again);
        MODULE_FUZZ_CHECK (pluginStateIn (f.format, again) == blob,
                           std::string (toString (route)) + ", " + show (blob) + " became " + show (pluginStateIn (f.format, again)));

        f.midi.clear();
        f.midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        tonkel::host::processBlock (plugin, f.block, f.midi, 256);
        checkFinite (f.block.getArrayOfReadPointers(), f.block.getNumChannels(), f.block.getNumSamples(), toString (route));
    }

    return 0;
}
