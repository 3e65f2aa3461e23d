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
#include "PluginHost.h"
#include "TonkelModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
using namespace hosttest;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "check failed: %s\n", what.c_str());
    std::abort();
}

#define MODULE_FUZZ_CHECK(condition, detail) \
    do { if (! (condition)) fail (std::string (#condition) + ": " + (detail)); } while (false)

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
        // load it again. libFuzzer keeps the coverage counters that a module
        // registers when it is first loaded, so the module stays loaded for
        // the whole run: unloading it would leave libFuzzer writing to
        // unmapped memory.
        const auto library = tonkel::host::libraryFileOf (juce::File (TONKEL_FUZZ_MODULE), format);
        if (dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NODELETE) == nullptr)
            fail (dlerror());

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

// Tonkel's own saved state: the version, the sound (a program number) and the
// limit switch (0 or 1), one line each, then a zero byte (and, in VST3, the
// wrapper's trailer).
bool isValidPluginState (const std::string& blob)
{
    for (int sound = 0; sound < tonkel::model::numSounds; ++sound)
        for (int limit = 0; limit < 2; ++limit)
        {
            const auto valid = "3\n" + std::to_string (sound) + "\n" + std::to_string (limit) + "\n" + '\0';
            if (blob.compare (0, valid.size(), valid) == 0)
                return true;
        }
    return false;
}

std::string show (const std::string& bytes)
{
    return juce::String::toHexString (bytes.data(), (int) juce::jmin<size_t> (bytes.size(), 64)).toStdString();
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
        const auto route = f.routes[size > 0 ? data[0] % f.routes.size() : 0];
        restoreThrough (plugin, route, hostStateCarrying (f.hostStates, route, data, size));

        for (auto* parameter : plugin.getParameters())
            MODULE_FUZZ_CHECK (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f, toString (route));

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
        for (int c = 0; c < f.block.getNumChannels(); ++c)
            for (int i = 0; i < f.block.getNumSamples(); ++i)
                MODULE_FUZZ_CHECK (std::isfinite (f.block.getSample (c, i)), toString (route));
    }

    return 0;
}
