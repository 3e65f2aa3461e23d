#include "LoadedPlugin.h"

#include "TonkelModel.h"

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
    if (const auto index = hostProgramIndex (plugin, program); index >= 0)
        plugin.instance->setCurrentProgram (index);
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
