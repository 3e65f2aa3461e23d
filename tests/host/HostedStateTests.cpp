// Saved state through the VST3 module as the framework's VST3 host handles it:
// the component state is the plug-in's own blob followed by the wrapper's
// trailer, and restoring it hands the processor exactly its own bytes.
// (The VST2 chunk is checked at the binary interface in Vst2AbiTests.)
#include "HostTestSupport.h"
#include "SavedStateRows.h"

#include <gtest/gtest.h>

namespace
{
using namespace hosttest;

void applyBlock (juce::AudioPluginInstance& p)
{
    // Parameter changes reach a VST3 processor with the next processed block.
    tonkel::host::renderSilence (p, 64);
}

TEST (HostedVst3State, ComponentStateRestoresAnotherInstance)
{
    ScratchFolder scratch;
    const auto module = tonkel::host::copyModule (builtModule (ModuleFormat::vst3), ModuleFormat::vst3, scratch.get());

    for (const auto& row : savedStateRows)
    {
        SCOPED_TRACE ("program " + std::to_string (row.program));
        auto source = loadHosted (module, ModuleFormat::vst3);
        auto target = loadHosted (module, ModuleFormat::vst3);
        ASSERT_NE (source->loaded.instance, nullptr) << source->loaded.error;
        ASSERT_NE (target->loaded.instance, nullptr) << target->loaded.error;
        auto& s = source->plugin();
        auto& t = target->plugin();

        // The target starts elsewhere, so that a restore that does nothing fails.
        t.setCurrentProgram (3);
        tonkel::host::findParameter (t, "Limit Voices")->setValueNotifyingHost (1.0f - row.limit);
        applyBlock (t);

        s.setCurrentProgram (row.program);
        tonkel::host::findParameter (s, "Limit Voices")->setValueNotifyingHost (row.limit);
        applyBlock (s);

        juce::MemoryBlock saved;
        s.getStateInformation (saved);
        const auto component = asText (vst3ComponentState (saved));
        ASSERT_GT (component.size(), row.blob.size()) << "no wrapper trailer after the blob";
        EXPECT_EQ (component.substr (0, row.blob.size()), row.blob);

        t.setStateInformation (saved.getData(), (int) saved.getSize());
        applyBlock (t);

        EXPECT_EQ (t.getCurrentProgram(), row.program);
        EXPECT_FLOAT_EQ (tonkel::host::findParameter (t, "Sound")->getValue(), (float) row.program / 14.0f);
        EXPECT_EQ (tonkel::host::findParameter (t, "Limit Voices")->getValue(), row.limit);

        // What the restored processor saves again is byte for byte what it was given.
        juce::MemoryBlock resaved;
        t.getStateInformation (resaved);
        EXPECT_EQ (asText (vst3ComponentState (resaved)), component);
    }
}

} // namespace
