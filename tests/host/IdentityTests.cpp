// What a host learns about Tonkel when it loads either module through the
// framework's plug-in hosting.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace hosttest;

// The programs are the model's sounds, by name and in order.
const auto& programNames = tonkel::model::soundNames;

// What each format's hosting shows beyond the plug-in's own values.
struct FormatFacts
{
    const char* version;           // the framework's hosts read it differently
    bool pluginParametersFirst;    // "Sound" and "Limit Voices" lead the list
    std::vector<const char*> added; // parameters the format's wrapper or host adds
    bool nothingElse;              // no parameters beyond those
    bool stepsKnown;               // the host learns the parameters' steps
};

FormatFacts factsOf (ModuleFormat format)
{
    switch (format)
    {
        // The wrapper adds bypass, program and MIDI controller parameters.
        case ModuleFormat::vst3: return { "1.0.0", true, { "Bypass", "Program" }, false, false };
        // The vendor version 0x10000, in four parts.
        case ModuleFormat::vst2: return { "1.0.0.0", true, {}, true, false };
        // The host reads no version. The plug-in declares no "enabled" port,
        // which this host would make a bypass parameter, so its own two lead
        // the list. The parameters are float ranges with named values (floats
        // being the type that every LV2 host reads back); steps would need
        // port properties, which the LV2 schema keeps for ports, so this host
        // sees none.
        case ModuleFormat::lv2:  return { "", true, {}, true, false };
    }
    return {};
}

class HostedIdentity : public testing::TestWithParam<ModuleFormat>
{
protected:
    void SetUp() override
    {
        // A copy without any sample files beside it: nothing can sound.
        module = tonkel::host::copyModule (builtModule (GetParam()), GetParam(), scratch.get());
        hosted = loadHosted (module, GetParam());
        ASSERT_NE (hosted->loaded.instance, nullptr) << hosted->loaded.error;
    }

    ScratchFolder scratch;
    juce::File module;
    std::unique_ptr<Hosted> hosted;
};

TEST_P (HostedIdentity, DescriptionAndBuses)
{
    const auto& d = hosted->loaded.description;
    EXPECT_EQ (d.name, "Tonkel");
    EXPECT_EQ (d.manufacturerName, "brasswren");
    EXPECT_EQ (d.version, factsOf (GetParam()).version);
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto& p = hosted->plugin();
    EXPECT_EQ (p.getName(), "Tonkel");
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST_P (HostedIdentity, ParametersAndPrograms)
{
    auto& p = hosted->plugin();
    juce::StringArray names;

    for (auto* param : p.getParameters())
        names.add (param->getName (1024));

    const auto facts = factsOf (GetParam());
    const auto list = names.joinIntoString (", ").substring (0, 300);

    if (facts.pluginParametersFirst)
    {
        ASSERT_GE (names.size(), 2);
        EXPECT_EQ (names[0], tonkel::model::sound.name);
        EXPECT_EQ (names[1], tonkel::model::limit.name);
    }

    for (const auto* name : { tonkel::model::sound.name, tonkel::model::limit.name })
        EXPECT_TRUE (names.contains (name)) << name << " missing from " << list;
    for (const auto* name : facts.added)
        EXPECT_TRUE (names.contains (name)) << name << " missing from " << list;
    if (facts.nothingElse)
        EXPECT_EQ (names.size(), 2 + (int) facts.added.size()) << list;

    // The sound is a stepped choice of fifteen, the limit a switch that is on.
    if (facts.stepsKnown)
    {
        auto* sound = tonkel::host::findParameter (p, tonkel::model::sound.name);
        auto* limit = tonkel::host::findParameter (p, tonkel::model::limit.name);
        EXPECT_EQ (sound->getNumSteps(), tonkel::model::numSounds);
        EXPECT_TRUE (sound->isDiscrete());
        EXPECT_EQ (sound->getDefaultValue(), 0.0f);
        EXPECT_TRUE (limit->isBoolean());
        EXPECT_EQ (limit->getDefaultValue(), 1.0f);
    }

    ASSERT_EQ (p.getNumPrograms(), tonkel::model::numSounds);

    for (int i = 0; i < tonkel::model::numSounds; ++i)
        EXPECT_EQ (p.getProgramName (tonkel::host::hostProgramIndex (hosted->loaded, i)), programNames[i]) << "program " << i;

    EXPECT_EQ (tonkel::host::currentProgram (hosted->loaded), 0);
}

TEST_P (HostedIdentity, SilentWithoutSamples)
{
    auto& p = hosted->plugin();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int note = 59;

    // Half a second of blocks, a chord in each, with both limit settings.
    for (int block = 0; block < 44; ++block)
    {
        if (block == 22)
            tonkel::host::findParameter (p, tonkel::model::limit.name)->setValueNotifyingHost (0.0f);

        midi.clear();
        for (int i = 0; i < 3; ++i, note = note == 79 ? 59 : note + 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), i * 100);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 400);

        tonkel::host::processBlock (p, buffer, midi, 512);
        ASSERT_EQ (buffer.getNumChannels(), 2);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "block " << block << " channel " << ch << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, HostedIdentity, testing::ValuesIn (builtFormats()), formatCaseName);

} // namespace
