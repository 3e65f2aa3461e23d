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

TEST (HostAbuse, BothModulesInOneProcessKeepTheirOwnState)
{
    auto vst3 = loadHosted (builtModule (ModuleFormat::vst3), ModuleFormat::vst3);
    auto vst2 = loadHosted (builtModule (ModuleFormat::vst2), ModuleFormat::vst2);
    ASSERT_NE (vst3->loaded.instance, nullptr) << vst3->loaded.error;
    ASSERT_NE (vst2->loaded.instance, nullptr) << vst2->loaded.error;

    hammer (vst3->plugin(), 512, 20, 1);
    hammer (vst2->plugin(), 256, 20, 2);

    vst3->plugin().setCurrentProgram (3);
    vst2->plugin().setCurrentProgram (9);
    tonkel::host::renderSilence (vst3->plugin(), 512);
    tonkel::host::renderSilence (vst2->plugin(), 512);

    EXPECT_EQ (vst3->plugin().getCurrentProgram(), 3);
    EXPECT_EQ (vst2->plugin().getCurrentProgram(), 9);

    juce::MemoryBlock state3, state2;
    vst3->plugin().getStateInformation (state3);
    vst2->plugin().getStateInformation (state2);
    EXPECT_EQ (asText (vst3ComponentState (state3)).substr (0, 7), std::string ("3\n3\n1\n\0", 7));
    // The framework's VST2 host wraps the chunk in a bank record; the chunk ends it.
    const auto text2 = asText (state2);
    ASSERT_GE (text2.size(), 7u);
    EXPECT_EQ (text2.substr (text2.size() - 7), std::string ("3\n9\n1\n\0", 7));
}

TEST (HostAbuse, SixteenInstancesDeletedInRandomOrderWhileLoading)
{
    // Both formats, created back to back so that their loaders are still
    // reading the kit when the deletions start.
    juce::Random random (16);
    std::vector<std::unique_ptr<Hosted>> instances;
    for (int i = 0; i < 16; ++i)
    {
        const auto format = i % 2 == 0 ? ModuleFormat::vst3 : ModuleFormat::vst2;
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
        EXPECT_TRUE (tonkel::host::waitForSamples (survivor->plugin(), 14, 44100.0, 20.0)) << "the last sound never played";

    while (! instances.empty())
    {
        instances[(size_t) random.nextInt ((int) instances.size())].reset();
        instances.erase (std::remove (instances.begin(), instances.end(), nullptr), instances.end());
    }
}

TEST (HostAbuse, RatesBlockSizesAndOversizedBlocks)
{
    for (const auto format : { ModuleFormat::vst3, ModuleFormat::vst2 })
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

TEST (HostAbuse, ModulesExportOnlyEntryPointsAndImages)
{
    for (const auto format : { ModuleFormat::vst3, ModuleFormat::vst2 })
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

        const juce::StringArray entryPoints = format == ModuleFormat::vst3
            ? juce::StringArray { "GetPluginFactory", "ModuleEntry", "ModuleExit" }
            : juce::StringArray { "VSTPluginMain", "main" };

        for (const auto& name : entryPoints)
            EXPECT_TRUE (exported.contains (name)) << name;

        for (const auto& name : exported)
            EXPECT_TRUE (entryPoints.contains (name) || name.startsWith ("BinaryData::"))
                << library.getFileName() << " exports " << name;
    }
}
} // namespace
