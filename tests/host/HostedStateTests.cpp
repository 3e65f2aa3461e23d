// Saved state through every module as the framework's hosts handle it: the
// plug-in's own blob arrives in the host's state in each format's wrapping,
// and restoring that state in another instance hands the processor exactly
// its own bytes. (The VST2 chunk is also checked at the binary interface in
// Vst2AbiTests.)
#include "HostTestSupport.h"
#include "SavedStateRows.h"
#include "support/RestoreCases.h"

#include <gtest/gtest.h>

namespace
{
using namespace hosttest;

void applyBlock (juce::AudioPluginInstance& p)
{
    // Parameter changes reach a VST3 processor with the next processed block.
    tonkel::host::renderSilence (p, 64);
}

class HostedState : public testing::TestWithParam<ModuleFormat>
{
};

// Sets the limit switch from the host's side. An LV2 host's change reaches
// the plug-in only where it moves the host's value, which a restored state
// does not: the switch goes the other way first.
void setLimitFromTheHost (juce::AudioPluginInstance& plugin, bool on)
{
    auto* limit = tonkel::host::findParameter (plugin, tonkel::model::limit.name);
    limit->setValueNotifyingHost (on ? 0.0f : 1.0f);
    applyBlock (plugin);
    limit->setValueNotifyingHost (on ? 1.0f : 0.0f);
    applyBlock (plugin);
}

// What the plug-in plays after a restore, as its saved state says and (but
// in LV2) as the host's parameters show. An LV2 host's parameters are its
// ports, which a restored state alone does not move.
void expectPlays (const Hosted& hosted, ModuleFormat format, int sound, bool limit)
{
    auto& plugin = hosted.plugin();
    if (format != ModuleFormat::lv2)
    {
        EXPECT_EQ (tonkel::host::currentProgram (hosted.loaded), sound);
        EXPECT_EQ (tonkel::host::findParameter (plugin, tonkel::model::limit.name)->getValue() >= 0.5f, limit);
    }

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto expected = "3\n" + std::to_string (sound) + "\n" + (limit ? "1" : "0") + "\n";
    EXPECT_EQ (pluginStateIn (format, saved).substr (0, expected.size() + 1), expected + '\0');
}

TEST_P (HostedState, RestoresAnotherInstanceByteForByte)
{
    const auto format = GetParam();
    ScratchFolder scratch;
    const auto module = tonkel::host::copyModule (builtModule (format), format, scratch.get());

    for (const auto& row : savedStateRows)
    {
        SCOPED_TRACE ("program " + std::to_string (row.program));
        auto source = loadHosted (module, format);
        auto target = loadHosted (module, format);
        ASSERT_NE (source->loaded.instance, nullptr) << source->loaded.error;
        ASSERT_NE (target->loaded.instance, nullptr) << target->loaded.error;
        auto& s = source->plugin();
        auto& t = target->plugin();

        // The target starts elsewhere, so that a restore that does nothing fails.
        tonkel::host::selectProgram (target->loaded, 3);
        tonkel::host::findParameter (t, tonkel::model::limit.name)->setValueNotifyingHost (1.0f - row.limit);
        applyBlock (t);

        tonkel::host::selectProgram (source->loaded, row.program);
        tonkel::host::findParameter (s, tonkel::model::limit.name)->setValueNotifyingHost (row.limit);
        applyBlock (s);

        juce::MemoryBlock saved;
        s.getStateInformation (saved);
        const auto blob = pluginStateIn (format, saved);
        ASSERT_GE (blob.size(), row.blob.size()) << asText (saved).substr (0, 400);
        EXPECT_EQ (blob.substr (0, row.blob.size()), row.blob);

        // Only the VST3 wrapper appends its own trailer to the plug-in's bytes.
        if (format == ModuleFormat::vst3)
            EXPECT_GT (blob.size(), row.blob.size()) << "no wrapper trailer after the blob";
        else
            EXPECT_EQ (blob.size(), row.blob.size());

        t.setStateInformation (saved.getData(), (int) saved.getSize());
        applyBlock (t);

        EXPECT_EQ (tonkel::host::currentProgram (target->loaded), row.program);
        EXPECT_FLOAT_EQ (tonkel::host::findParameter (t, tonkel::model::sound.name)->getValue(), tonkel::model::normalisedSound (row.program));
        EXPECT_EQ (tonkel::host::findParameter (t, tonkel::model::limit.name)->getValue(), row.limit);

        // What the restored instance saves again is byte for byte what was saved.
        juce::MemoryBlock resaved;
        t.getStateInformation (resaved);
        EXPECT_EQ (pluginStateIn (format, resaved), blob);
        EXPECT_EQ (asText (resaved), asText (saved));
    }
}

TEST_P (HostedState, HostileStatesThroughTheWrapper)
{
    // The processor's table of saved states, well-formed and hostile, handed
    // to the plug-in by its host along each route that passes the bytes on
    // unchanged: the outcome is the one a direct restore has.
    const auto format = GetParam();
    auto hosted = loadHosted (builtModule (format), format);
    ASSERT_NE (hosted->loaded.instance, nullptr) << hosted->loaded.error;
    auto& plugin = hosted->plugin();
    const auto host = HostStateTemplate::takeFrom (plugin, format);

    for (const auto route : exactRoutesOf (format))
        for (const auto& row : tonkeltest::restoreCases)
        {
            SCOPED_TRACE (std::string (toString (route)) + ", " + row.name);
            tonkel::host::selectProgram (hosted->loaded, 2);
            setLimitFromTheHost (plugin, row.startLimit);

            restoreThrough (plugin, route, hostStateCarrying (host, route, row.bytes.data(), row.bytes.size()));
            applyBlock (plugin);
            expectPlays (*hosted, format, row.sound, row.limit);
        }
}

// The LV2 wrapper's saved-state text as hosts may hand it back: a text whose
// length would make the wrapper allocate without bound is taken as a damaged
// state, and changes nothing.
TEST (HostedLv2State, StateTextsThroughTheWrapper)
{
    if (! isBuilt (ModuleFormat::lv2))
        GTEST_SKIP() << "the build made no LV2 bundle";

    auto hosted = loadHosted (builtModule (ModuleFormat::lv2), ModuleFormat::lv2);
    ASSERT_NE (hosted->loaded.instance, nullptr) << hosted->loaded.error;
    auto& plugin = hosted->plugin();
    const auto host = HostStateTemplate::takeFrom (plugin, ModuleFormat::lv2);

    for (const auto& row : tonkeltest::lv2StateTextCases)
    {
        SCOPED_TRACE (row.name);
        tonkel::host::selectProgram (hosted->loaded, 2);
        setLimitFromTheHost (plugin, true);

        restoreThrough (plugin, StateRoute::lv2RawString,
                        hostStateCarrying (host, StateRoute::lv2RawString, row.text.data(), row.text.size()));
        applyBlock (plugin);
        expectPlays (*hosted, ModuleFormat::lv2, row.safe ? 7 : 2, ! row.safe);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, HostedState, testing::ValuesIn (builtFormats()), formatCaseName);

} // namespace
