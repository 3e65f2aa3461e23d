// Shared helpers of the host tests: where the built modules are, scratch
// folders, sample kits and hosted instances.
#pragma once

#include "HostStates.h"
#include "PluginHost.h"
#include "TonkelFormats.h"
#include "model/TonkelModel.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>
#include <vector>
#include <ostream>

namespace tonkel::host
{
inline void PrintTo (ModuleFormat format, std::ostream* os)
{
    *os << toString (format);
}
} // namespace tonkel::host

namespace hosttest
{

using tonkel::host::ModuleFormat;

/** The plug-in formats the build made (packaging/Formats.cmake), in its order. */
const std::vector<ModuleFormat>& builtFormats();
bool isBuilt (ModuleFormat format);

/** Names the case "VST3", "VST2", "LV2" in parameterised tests. */
std::string formatCaseName (const testing::TestParamInfo<ModuleFormat>& info);

juce::File builtModule (ModuleFormat format); // the VST3 or LV2 bundle, or the VST2 .so
juce::File renderTool();
juce::File demoMidi();

struct ToolRun
{
    juce::String out, err;
    int exitCode = -1;
};

/** Runs a command (with LV2_PATH set, if given), reading its output and error
    streams apart. The command runs once for each stream. */
ToolRun runTool (juce::StringArray command, const juce::String& lv2Path = {});

/** A fresh folder below the system's temporary folder, deleted at the end. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    const juce::File& get() const { return folder; }
    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** Writes Tonkel/II_NN.wav below libraryFolder for the given sounds and every
    note 59 to 79: mono 32-bit float at 44.1 kHz, each file holding one
    constant value for `seconds`, given by levelOf (sound, note). */
void writeConstantKit (const juce::File& libraryFolder, std::initializer_list<int> sounds,
                       float (*levelOf) (int sound, int note), double seconds = 1.0);

/** A plug-in loaded through the framework's hosting, with the host that made it. */
struct Hosted
{
    tonkel::host::PluginHost host;
    tonkel::host::LoadedPlugin loaded;

    juce::AudioPluginInstance& plugin() const { return *loaded.instance; }
};

std::unique_ptr<Hosted> loadHosted (const juce::File& module, ModuleFormat format,
                                    double sampleRate = 44100.0, int blockSize = 512);

} // namespace hosttest
