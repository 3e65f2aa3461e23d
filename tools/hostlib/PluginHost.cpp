#include "PluginHost.h"

#include "util/CapturedStandardError.h"
#include "ThreadEnvironment.h"

#include <dlfcn.h>

#include <iostream>
#include <stdexcept>

namespace tonkel::host
{
namespace
{
// How messages name a module: "VST3 module /path/Tonkel.vst3".
juce::String moduleNamed (const juce::File& module, ModuleFormat format)
{
    return toString (format) + " module " + module.getFullPathName();
}

// lilv's notice that a plug-in is installed twice is three lines, of which
// the first names the plug-in; the other copy is the one being ignored.
juce::String withoutDuplicateNotices (const juce::String& lilvOutput, const juce::String& uri)
{
    juce::StringArray kept;
    bool inNotice = false;

    for (const auto& line : juce::StringArray::fromLines (lilvOutput))
    {
        if (line.contains ("warning: Duplicate plugin <" + uri + ">"))
            inNotice = true;
        else if (! (inNotice && line.contains ("warning: ... ")))
            inNotice = false;

        if (! inNotice && line.isNotEmpty())
            kept.add (line);
    }

    return kept.joinIntoString ("\n");
}

// The framework's hosting only says that a module that does not load holds
// nothing it could create; the dynamic loader says why, if that is the cause.
juce::String dynamicLoaderError (const juce::File& library)
{
    if (! library.existsAsFile())
        return "its library " + library.getFullPathName() + " does not exist";

    if (auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL))
    {
        dlclose (handle);
        return {};
    }

    return juce::String::fromUTF8 (dlerror()); // NOLINT(concurrency-mt-unsafe): glibc keeps dlerror's text per thread
}

// The sentence for a module that the framework could not use: the dynamic
// loader's reason, or else the framework's own account.
juce::String unusable (const juce::File& module, ModuleFormat format, const juce::String& otherwise)
{
    if (const auto reason = dynamicLoaderError (libraryFileOf (module, format)); reason.isNotEmpty())
        return moduleNamed (module, format) + " cannot be loaded: " + reason;

    return moduleNamed (module, format) + " " + otherwise;
}
} // namespace

PluginHost::PluginHost()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
}

juce::AudioPluginFormat* PluginHost::builtInFormat (ModuleFormat format) const
{
    // The framework names its formats as the build does ("VST3", "VST").
    for (auto* f : formats.getFormats())
        if (f->getName() == infoOf (format).buildName)
            return f;

    return nullptr;
}

juce::AudioPluginFormat* PluginHost::lv2FormatFor (const juce::File& bundle, const juce::String& uri)
{
    Lv2Hosting lv2;
    lv2.home = std::make_unique<Lv2Home> (bundle, uri);
    const auto home = lv2.home->folder().getFullPathName();

    {
        // The framework reads ~ from HOME while it creates the format, and
        // makes a folder of its own below the temporary folder, which thus
        // goes inside the private one too.
        const ScopedThreadEnvironment privateHome ({ { "HOME", home }, { "TMPDIR", home } });
        CapturedStandardError lilvOutput;
        lv2.format = std::make_unique<juce::LV2PluginFormat>();

        if (const auto rest = withoutDuplicateNotices (juce::String::fromUTF8 (lilvOutput.finish().c_str()), uri); rest.isNotEmpty())
            std::cerr << rest << "\n";
    }

    lv2Homes.push_back (std::move (lv2));
    return lv2Homes.back().format.get();
}

juce::AudioPluginFormat* PluginHost::formatFor (const juce::File& module, ModuleFormat format, Found& found)
{
    if (! module.exists())
    {
        found.error = moduleNamed (module, format) + " does not exist";
        return nullptr;
    }

    const auto& info = infoOf (format);
    const auto root = moduleRoot (module, format);

    if (info.isBundle && ! (root.isDirectory() && root.hasFileExtension (bundleExtension (format))))
    {
        found.error = moduleNamed (module, format) + " is not a " + info.name + " bundle (a folder named *" + bundleExtension (format) + ")";
        return nullptr;
    }

    if (! info.isBundle && module.isDirectory())
    {
        found.error = moduleNamed (module, format) + " is a folder, not a " + info.name + " shared library";
        return nullptr;
    }

    // VST3 and VST2 plug-ins are found by path, LV2 plug-ins by their URI.
    auto* pluginFormat = builtInFormat (format);
    auto identifier = root.getFullPathName();

    if (format == ModuleFormat::lv2)
    {
        identifier = lv2PluginUri (root);

        if (identifier.isEmpty())
        {
            found.error = moduleNamed (module, format) + " has no manifest.ttl that names an LV2 plug-in";
            return nullptr;
        }

        try
        {
            pluginFormat = lv2FormatFor (root, identifier);
        }
        catch (const std::runtime_error& e)
        {
            found.error = moduleNamed (module, format) + " cannot be loaded: " + e.what();
            return nullptr;
        }
    }

    jassert (pluginFormat != nullptr);

    juce::OwnedArray<juce::PluginDescription> descriptions;
    pluginFormat->findAllTypesForFile (descriptions, identifier);

    if (descriptions.isEmpty())
    {
        found.error = unusable (module, format, "holds no " + toString (format) + " plug-in that could be created");
        return nullptr;
    }

    found.description = *descriptions.getFirst();
    return pluginFormat;
}

PluginHost::Found PluginHost::describe (const juce::File& module, ModuleFormat format)
{
    Found found;
    formatFor (module, format, found);
    return found;
}

LoadedPlugin PluginHost::load (const juce::File& module, ModuleFormat format,
                               double sampleRate, int blockSize)
{
    LoadedPlugin result;
    Found found;
    auto* pluginFormat = formatFor (module, format, found);
    result.description = found.description;
    result.error = found.error;

    if (pluginFormat == nullptr)
        return result;

    juce::String error;
    result.instance = pluginFormat->createInstanceFromDescription (result.description, sampleRate, blockSize, error);

    if (result.instance == nullptr)
    {
        result.error = unusable (module, format, "failed to create its plug-in" + (error.isNotEmpty() ? ": " + error : juce::String()));
        return result;
    }

    if (format == ModuleFormat::lv2)
    {
        const auto programs = lv2PresetPrograms (moduleRoot (module, format));
        for (int i = 0; i < result.instance->getNumPrograms(); ++i)
        {
            const auto preset = programs.find (result.instance->getProgramName (i));
            if (preset == programs.end() || preset->second < 0)
                continue;
            if ((int) result.hostProgramOf.size() <= preset->second)
                result.hostProgramOf.resize ((size_t) preset->second + 1, -1);
            result.hostProgramOf[(size_t) preset->second] = i;
        }
    }

    result.instance->enableAllBuses();
    result.instance->setNonRealtime (true);
    result.instance->prepareToPlay (sampleRate, blockSize);
    return result;
}
} // namespace tonkel::host
