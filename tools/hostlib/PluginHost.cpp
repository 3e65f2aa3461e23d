#include "PluginHost.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

namespace tonkel::host
{

juce::String toString (ModuleFormat format)
{
    return format == ModuleFormat::vst3 ? "VST3" : "VST2";
}

bool parseFormat (const juce::String& text, ModuleFormat& format)
{
    const auto t = text.trim().toLowerCase();

    if (t == "vst3")
    {
        format = ModuleFormat::vst3;
        return true;
    }

    if (t == "vst2" || t == "vst")
    {
        format = ModuleFormat::vst2;
        return true;
    }

    return false;
}

ModuleFormat guessFormat (const juce::File& module)
{
    if (module.hasFileExtension (".so"))
    {
        for (auto dir = module.getParentDirectory(); ! dir.isRoot(); dir = dir.getParentDirectory())
            if (dir.hasFileExtension (".vst3"))
                return ModuleFormat::vst3;

        return ModuleFormat::vst2;
    }

    return ModuleFormat::vst3;
}

static juce::File bundleOf (const juce::File& module)
{
    // Accept the bundle's own library as a way of naming the bundle.
    for (auto f = module; ! f.isRoot(); f = f.getParentDirectory())
        if (f.hasFileExtension (".vst3"))
            return f;

    return module;
}

juce::File libraryFileOf (const juce::File& module, ModuleFormat format)
{
    if (format == ModuleFormat::vst2)
        return module;

    const auto bundle = bundleOf (module);
    return bundle.getChildFile ("Contents/x86_64-linux")
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::File copyModule (const juce::File& module, ModuleFormat format, const juce::File& dir)
{
    dir.createDirectory();

    if (format == ModuleFormat::vst2)
    {
        const auto copy = dir.getChildFile (module.getFileName());
        module.copyFileTo (copy);
        return copy;
    }

    const auto bundle = bundleOf (module);
    const auto copy = dir.getChildFile (bundle.getFileName());
    const auto library = libraryFileOf (bundle, format);
    const auto libraryCopy = libraryFileOf (copy, format);
    libraryCopy.getParentDirectory().createDirectory();
    library.copyFileTo (libraryCopy);
    return copy;
}

//==============================================================================
PluginHost::PluginHost()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
}

juce::AudioPluginFormat* PluginHost::findFormat (ModuleFormat format) const
{
    const juce::String wanted = format == ModuleFormat::vst3 ? "VST3" : "VST";

    for (auto* f : formats.getFormats())
        if (f->getName() == wanted)
            return f;

    return nullptr;
}

// The framework's hosting only says that nothing was found in a module that
// does not load; the dynamic loader says why.
static juce::String dynamicLoaderError (const juce::File& library)
{
    if (! library.existsAsFile())
        return "its library " + library.getFullPathName() + " does not exist";

    if (auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL))
    {
        dlclose (handle);
        return {};
    }

    return juce::String::fromUTF8 (dlerror());
}

LoadedPlugin PluginHost::load (const juce::File& module, ModuleFormat format,
                               double sampleRate, int blockSize)
{
    LoadedPlugin result;
    const auto what = toString (format) + " module " + module.getFullPathName();

    if (! module.exists())
    {
        result.error = what + " does not exist";
        return result;
    }

    if (format == ModuleFormat::vst3 && ! bundleOf (module).isDirectory())
    {
        result.error = what + " is not a VST3 bundle (a folder named *.vst3)";
        return result;
    }

    if (format == ModuleFormat::vst2 && module.isDirectory())
    {
        result.error = what + " is a folder, not a VST2 shared library";
        return result;
    }

    if (const auto reason = dynamicLoaderError (libraryFileOf (module, format)); reason.isNotEmpty())
    {
        result.error = what + " cannot be loaded: " + reason;
        return result;
    }

    auto* pluginFormat = findFormat (format);
    jassert (pluginFormat != nullptr);

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, bundleOf (module).getFullPathName());

    if (found.isEmpty())
    {
        result.error = what + " holds no " + toString (format) + " plug-in that could be created";
        return result;
    }

    result.description = *found.getFirst();

    juce::String error;
    result.instance = formats.createPluginInstance (result.description, sampleRate, blockSize, error);

    if (result.instance == nullptr)
    {
        result.error = what + " failed to create its plug-in"
                     + (error.isNotEmpty() ? ": " + error : juce::String());
        return result;
    }

    result.instance->enableAllBuses();
    result.instance->setNonRealtime (true);
    result.instance->prepareToPlay (sampleRate, blockSize);
    return result;
}

//==============================================================================
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

void processBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                   juce::MidiBuffer& midi, int numSamples)
{
    const auto channels = juce::jmax (plugin.getTotalNumInputChannels(),
                                      plugin.getTotalNumOutputChannels());
    buffer.setSize (channels, numSamples, false, false, true);
    buffer.clear();
    plugin.processBlock (buffer, midi);
}

void renderSilence (juce::AudioPluginInstance& plugin, int numSamples)
{
    const auto block = juce::jmax (1, plugin.getBlockSize());
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += block)
    {
        midi.clear();
        processBlock (plugin, buffer, midi, juce::jmin (block, numSamples - done));
    }
}

static bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (buffer.findMinMax (ch, 0, buffer.getNumSamples()) != juce::Range<float>())
            return false;

    return true;
}

static void setLimit (juce::AudioPluginInstance& plugin, float value)
{
    if (auto* limit = findParameter (plugin, "Limit Voices"))
        if (limit->getValue() != value)
            limit->setValueNotifyingHost (value);
}

bool waitForSamples (juce::AudioPluginInstance& plugin, int sound, double sampleRate,
                     double timeoutSeconds)
{
    const auto block = juce::jmax (1, plugin.getBlockSize());
    const auto oneSecond = (int) std::ceil (sampleRate);
    const auto probeLength = oneSecond / 4; // more than a step gap, so every try is a new step

    const auto originalProgram = plugin.getCurrentProgram();
    auto* limit = findParameter (plugin, "Limit Voices");
    const auto originalLimit = limit != nullptr ? limit->getValue() : 1.0f;

    if (originalProgram != sound)
        plugin.setCurrentProgram (sound);

    setLimit (plugin, 1.0f);

    const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::milliseconds ((int) (timeoutSeconds * 1000.0));
    bool sounded = false;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    for (;;)
    {
        for (int done = 0; done < probeLength && ! sounded; done += block)
        {
            midi.clear();

            if (done == 0)
                for (int note = 77; note <= 79; ++note)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

            processBlock (plugin, buffer, midi, juce::jmin (block, probeLength - done));
            sounded = ! isSilent (buffer);
        }

        if (sounded || std::chrono::steady_clock::now() >= deadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    // Let the probe notes (at most one second of sample each, then the 8 ms
    // release) and any ring-out die away, then restore what the caller had.
    renderSilence (plugin, oneSecond + oneSecond / 5);

    if (plugin.getCurrentProgram() != originalProgram)
    {
        plugin.setCurrentProgram (originalProgram);
        renderSilence (plugin, oneSecond + oneSecond / 5);
    }

    setLimit (plugin, originalLimit);
    return sounded;
}

} // namespace tonkel::host
