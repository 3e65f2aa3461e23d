// Hosts that push the modules hard: both formats in one process at once, rate
// and block-size sweeps with a block larger than prepared, programs switched
// every block; and what each module exports to the host's symbol space.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace hosttest;

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Plays notes in every block and switches programs every block.
void hammer (juce::AudioPluginInstance& plugin, int blockLength, int blocks, int seed, bool checkOutput = true)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        for (int e = 0; e < 4; ++e)
            midi.addEvent (juce::MidiMessage::noteOn (1, 59 + random.nextInt (21), (juce::uint8) 100), random.nextInt (blockLength));
        plugin.setCurrentProgram (random.nextInt (15));
        tonkel::host::processBlock (plugin, buffer, midi, blockLength);
        if (checkOutput)
            ASSERT_TRUE (allFinite (buffer)) << "block " << b;
    }
}

TEST (HostAbuse, EveryModuleInOneProcessKeepsItsOwnState)
{
    std::vector<std::pair<ModuleFormat, std::unique_ptr<Hosted>>> hosted;
    for (const auto format : builtFormats())
    {
        hosted.emplace_back (format, loadHosted (builtModule (format), format));
        ASSERT_NE (hosted.back().second->loaded.instance, nullptr) << hosted.back().second->loaded.error;
    }

    int seed = 1;
    for (auto& [format, h] : hosted)
        hammer (h->plugin(), seed % 2 == 0 ? 256 : 512, 20, seed++);

    int program = 3;
    for (auto& [format, h] : hosted)
    {
        tonkel::host::selectProgram (h->loaded, program);
        tonkel::host::renderSilence (h->plugin(), 512);
        program += 3;
    }

    program = 3;
    for (auto& [format, h] : hosted)
    {
        SCOPED_TRACE (tonkel::host::toString (format).toStdString());
        EXPECT_EQ (tonkel::host::currentProgram (h->loaded), program);
        juce::MemoryBlock state;
        h->plugin().getStateInformation (state);
        const auto expected = "3\n" + std::to_string (program) + "\n1\n";
        EXPECT_EQ (pluginStateIn (format, state).substr (0, expected.size() + 1), expected + '\0');
        program += 3;
    }
}

TEST (HostAbuse, SixteenInstancesDeletedInRandomOrderWhileLoading)
{
    // Every format, created back to back so that their loaders are still
    // reading the kit when the deletions start.
    juce::Random random (16);
    const auto& formats = builtFormats();
    std::vector<std::unique_ptr<Hosted>> instances;
    for (int i = 0; i < 16; ++i)
    {
        const auto format = formats[(size_t) i % formats.size()];
        instances.push_back (loadHosted (builtModule (format), format));
        ASSERT_NE (instances.back()->loaded.instance, nullptr) << instances.back()->loaded.error;
    }

    // Down to four, which then load completely and play: instances of one
    // module share the decoded files, so the survivors may have been waiting
    // for a deleted instance's decode.
    while (instances.size() > 4)
    {
        auto& victim = instances[(size_t) random.nextInt ((int) instances.size())];
        tonkel::host::renderSilence (victim->plugin(), 512);
        victim.reset();
        instances.erase (std::remove (instances.begin(), instances.end(), nullptr), instances.end());
    }

    for (auto& survivor : instances)
        EXPECT_TRUE (tonkel::host::waitForSamples (survivor->loaded, 14, tonkel::model::highestNote, 44100.0, 20.0)) << "the last sound never played";

    while (! instances.empty())
    {
        instances[(size_t) random.nextInt ((int) instances.size())].reset();
        instances.erase (std::remove (instances.begin(), instances.end(), nullptr), instances.end());
    }
}

TEST (HostAbuse, RatesBlockSizesAndOversizedBlocks)
{
    for (const auto format : builtFormats())
    {
        SCOPED_TRACE (tonkel::host::toString (format).toStdString());
        auto hosted = loadHosted (builtModule (format), format, 44100.0, 512);
        ASSERT_NE (hosted->loaded.instance, nullptr) << hosted->loaded.error;
        auto& plugin = hosted->plugin();

        for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const int block : { 1, 64, 8192 })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, block " + std::to_string (block));
                plugin.releaseResources();
                plugin.prepareToPlay (rate, block);
                hammer (plugin, block, block == 1 ? 400 : 12, (int) rate + block);
            }

        // A host that sends more samples than it prepared for. VST2 hosts
        // do; the VST3 interface forbids it, and there the framework's wrapper
        // passes its own scratch buffer of the prepared size, so the plug-in
        // must not write past the prepared length (the wrapper's copy of the
        // rest back to the host is its own business, hence no output check).
        plugin.releaseResources();
        plugin.prepareToPlay (44100.0, 256);
        hammer (plugin, 4096, 8, 5, format == ModuleFormat::vst2);
    }
}

// The entry points that each format's hosts look up.
juce::StringArray entryPointsOf (ModuleFormat format)
{
    switch (format)
    {
        case ModuleFormat::vst3: return { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
        case ModuleFormat::vst2: return { "VSTPluginMain", "main" };
        case ModuleFormat::lv2:  return { "lv2_descriptor", "lv2ui_descriptor" };
    }
    return {};
}

TEST (HostAbuse, ModulesExportOnlyEntryPointsAndImages)
{
    for (const auto format : builtFormats())
    {
        const auto library = tonkel::host::libraryFileOf (builtModule (format), format);
        juce::ChildProcess nm;
        ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", "-C", library.getFullPathName() }));
        juce::StringArray lines;
        lines.addLines (nm.readAllProcessOutput());

        juce::StringArray exported;
        for (const auto& line : lines)
            if (line.trim().isNotEmpty())
                exported.add (line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false));

        const auto entryPoints = entryPointsOf (format);

        for (const auto& name : entryPoints)
            EXPECT_TRUE (exported.contains (name)) << name;

        for (const auto& name : exported)
            EXPECT_TRUE (entryPoints.contains (name) || name.startsWith ("BinaryData::"))
                << library.getFileName() << " exports " << name;
    }
}
} // namespace
