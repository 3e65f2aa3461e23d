#include "LoadedPlugin.h"

#include "model/TonkelModel.h"

#include <algorithm>

namespace tonkel::host
{
int hostProgramIndex (const LoadedPlugin& plugin, int program)
{
    if (plugin.hostProgramOf.empty())
        return program;

    return juce::isPositiveAndBelow (program, (int) plugin.hostProgramOf.size()) ? plugin.hostProgramOf[(size_t) program] : -1;
}

int pluginProgramIndex (const LoadedPlugin& plugin, int hostProgram)
{
    if (plugin.hostProgramOf.empty())
        return hostProgram;

    const auto found = std::find (plugin.hostProgramOf.begin(), plugin.hostProgramOf.end(), hostProgram);
    return found != plugin.hostProgramOf.end() ? (int) (found - plugin.hostProgramOf.begin()) : -1;
}

void selectProgram (const LoadedPlugin& plugin, int program)
{
    const auto index = hostProgramIndex (plugin, program);
    if (index < 0)
        return;

    // The framework's LV2 hosting applies a preset by restoring it and then
    // reading every parameter back from the plug-in's ports, which undoes a
    // change of a parameter made since the last block. A program selects the
    // sound and nothing else: the limit switch keeps the host's value.
    auto* limit = findParameter (*plugin.instance, model::limit.name);
    const auto limitBefore = limit != nullptr ? limit->getValue() : 0.0f;
    plugin.instance->setCurrentProgram (index);
    if (limit != nullptr && limit->getValue() != limitBefore)
        limit->setValueNotifyingHost (limitBefore);
}

int currentProgram (const LoadedPlugin& plugin)
{
    if (plugin.hostProgramOf.empty())
        return plugin.instance->getCurrentProgram();

    // An LV2 host only remembers which preset it last applied, not what the
    // plug-in plays now; Tonkel's program is its Sound parameter.
    if (auto* sound = findParameter (*plugin.instance, model::sound.name))
        return juce::roundToInt (sound->getValue() * (float) model::lastSound);

    return pluginProgramIndex (plugin, plugin.instance->getCurrentProgram());
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}
} // namespace tonkel::host
