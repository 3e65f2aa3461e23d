#include "PluginHost.h"

#include "TonkelFormats.h"
#include "TonkelModel.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace tonkel::host
{

// What is particular to each format the hosting loads, by the build's name
// for it; everything else comes from the format table.
struct HostedFormat
{
    const char* buildName;
    ModuleFormat format;
};

static constexpr HostedFormat hostedFormats[] { { "VST3", ModuleFormat::vst3 }, { "VST", ModuleFormat::vst2 }, { "LV2", ModuleFormat::lv2 } };

static constexpr const HostedFormat* hostedFormatOf (std::string_view buildName)
{
    for (const auto& hosted : hostedFormats)
        if (buildName == hosted.buildName)
            return &hosted;
    return nullptr;
}

static constexpr bool everyPluginFormatIsHosted()
{
    for (const auto& format : formats::all)
        if (format.isPlugin && hostedFormatOf (format.buildName) == nullptr)
            return false;
    return true;
}

static_assert (everyPluginFormatIsHosted(),
               "a plug-in format of packaging/Formats.cmake has no ModuleFormat in hostedFormats");

const std::vector<FormatInfo>& allFormats()
{
    static const auto table = []
    {
        std::vector<FormatInfo> rows;

        for (const auto& f : formats::all)
        {
            if (! f.isPlugin)
                continue;

            FormatInfo info;
            info.format = hostedFormatOf (f.buildName)->format; // there is one: see the static_assert above
            info.name = f.name;
            info.buildName = f.buildName;
            info.option = f.option;
            info.isBundle = f.isBundle;
            info.bundleExtension = f.isBundle ? std::strrchr (f.moduleName, '.') : "";
            info.libraryFolder = f.isBundle && std::string_view (f.bundleLibraryDir) != "." ? f.bundleLibraryDir : "";
            info.moduleName = f.moduleName;
            info.userFolder = f.homeFolder;

            for (const auto* prefix : formats::systemPrefixes)
                info.systemFolders.push_back (juce::File (prefix).getChildFile (f.systemFolder).getFullPathName());

            rows.push_back (std::move (info));
        }

        return rows;
    }();

    return table;
}

const FormatInfo& infoOf (ModuleFormat format)
{
    for (const auto& info : allFormats())
        if (info.format == format)
            return info;

    jassertfalse;
    return allFormats().front();
}

juce::String toString (ModuleFormat format)
{
    return infoOf (format).name;
}

juce::Array<juce::File> installedModuleCandidates (ModuleFormat format, const juce::File& home)
{
    const auto& info = infoOf (format);
    juce::Array<juce::File> candidates { home.getChildFile (info.userFolder).getChildFile (info.moduleName) };

    for (const auto& folder : info.systemFolders)
        candidates.add (juce::File (folder).getChildFile (info.moduleName));

    return candidates;
}

juce::File findInstalledModule (ModuleFormat format, const juce::File& home)
{
    // exists() follows links, so a dangling link is passed over.
    for (const auto& candidate : installedModuleCandidates (format, home))
        if (candidate.exists())
            return candidate;

    return {};
}

bool parseFormat (const juce::String& text, ModuleFormat& format)
{
    const auto t = text.trim();

    for (const auto& info : allFormats())
    {
        if (t.equalsIgnoreCase (info.option) || t.equalsIgnoreCase (info.buildName))
        {
            format = info.format;
            return true;
        }
    }

    return false;
}

// The bundle that a path names or lies inside, for a bundle format.
static juce::File bundleOf (const juce::File& module, const FormatInfo& info)
{
    if (! info.isBundle)
        return {};

    for (auto f = module; f != juce::File() && ! f.isRoot(); f = f.getParentDirectory())
        if (f.hasFileExtension (info.bundleExtension))
            return f;

    return {};
}

ModuleFormat guessFormat (const juce::File& module)
{
    for (const auto& info : allFormats())
        if (bundleOf (module, info) != juce::File())
            return info.format;

    return module.hasFileExtension (".so") ? ModuleFormat::vst2 : ModuleFormat::vst3;
}

// The folder a bundle format's path names (or the path itself, if it names
// no bundle), or the module file of a plain-library format.
static juce::File moduleRoot (const juce::File& module, ModuleFormat format)
{
    const auto bundle = bundleOf (module, infoOf (format));
    return bundle != juce::File() ? bundle : module;
}

juce::File libraryFileOf (const juce::File& module, ModuleFormat format)
{
    const auto& info = infoOf (format);

    if (! info.isBundle)
        return module;

    const auto bundle = moduleRoot (module, format);
    auto folder = bundle;
    if (*info.libraryFolder != 0)
        folder = folder.getChildFile (info.libraryFolder);
    return folder.getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::File copyModule (const juce::File& module, ModuleFormat format, const juce::File& dir)
{
    dir.createDirectory();
    const auto root = moduleRoot (module, format);
    const auto copy = dir.getChildFile (root.getFileName());

    if (! infoOf (format).isBundle)
    {
        root.copyFileTo (copy);
        return copy;
    }

    // The library, and the description files that lie beside it (LV2's .ttl).
    const auto library = libraryFileOf (root, format);
    const auto libraryCopy = libraryFileOf (copy, format);
    libraryCopy.getParentDirectory().createDirectory();
    library.copyFileTo (libraryCopy);

    for (const auto& ttl : library.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.ttl"))
        ttl.copyFileTo (libraryCopy.getParentDirectory().getChildFile (ttl.getFileName()));

    return copy;
}

juce::String lv2PluginUri (const juce::File& bundle)
{
    // The subject that the manifest says is "a lv2:Plugin".
    const auto text = bundle.getChildFile ("manifest.ttl").loadFileAsString();

    for (int at = text.indexOf ("a lv2:Plugin"); at > 0; at = text.indexOf (at + 1, "a lv2:Plugin"))
    {
        const auto before = text.substring (0, at).trimEnd();
        if (before.endsWithChar ('>'))
        {
            const auto open = before.lastIndexOfChar ('<');
            if (open >= 0)
                return before.substring (open + 1, before.length() - 1);
        }
    }

    return {};
}

juce::String lv2Revision (const juce::File& bundle)
{
    // "doap:release [ a doap:Version ; doap:revision "1.0.0" ; ]", in
    // whichever of the bundle's description files holds it.
    for (const auto& ttl : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto text = ttl.loadFileAsString();
        const auto at = text.indexOf ("doap:revision \"");

        if (at >= 0)
            return text.substring (at).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    }

    return {};
}

// The plug-in program that each preset of an LV2 bundle selects, by the
// preset's label: "<...> a pset:Preset ; ... rdfs:label "Name" ; state:state
// [ <...:Program> "N"^^xsd:int ; ] ."
static std::map<juce::String, int> lv2PresetPrograms (const juce::File& bundle)
{
    std::map<juce::String, int> programs;
    const auto text = bundle.getChildFile ("manifest.ttl").loadFileAsString();

    for (int at = text.indexOf ("a pset:Preset"); at >= 0; at = text.indexOf (at + 1, "a pset:Preset"))
    {
        const auto preset = text.substring (at).upToFirstOccurrenceOf ("] .", false, false);
        const auto label = preset.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        const auto program = preset.fromFirstOccurrenceOf (":Program> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);

        if (label.isNotEmpty() && program.isNotEmpty() && program.containsOnly ("0123456789"))
            programs[label] = program.getIntValue();
    }

    return programs;
}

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

//==============================================================================
static std::mutex leftoverLock;

static std::set<std::string>& leftovers()
{
    static std::set<std::string> paths;
    return paths;
}

juce::File makeLeftover (const std::function<juce::File()>& make)
{
    const std::lock_guard<std::mutex> lock (leftoverLock);
    const auto made = make();

    if (made != juce::File())
        leftovers().insert (made.getFullPathName().toStdString());

    return made;
}

void forgetLeftover (const juce::File& path)
{
    const std::lock_guard<std::mutex> lock (leftoverLock);
    leftovers().erase (path.getFullPathName().toStdString());
}

void removeLeftovers()
{
    const std::lock_guard<std::mutex> lock (leftoverLock);

    for (const auto& path : leftovers())
    {
        const juce::File f (path);

        if (f.isDirectory() && ! f.isSymbolicLink())
            f.deleteRecursively (false);
        else
            f.deleteFile();
    }

    leftovers().clear();
}

PrivateFolder::PrivateFolder (const char* prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto pattern = base.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();

    int error = 0;
    folder = makeLeftover ([&pattern, &error]
    {
        if (mkdtemp (pattern.data()) != nullptr)
            return juce::File (juce::String::fromUTF8 (pattern.c_str()));

        error = errno;
        return juce::File();
    });

    if (folder == juce::File())
        throw std::runtime_error ("cannot make a private folder in " + base.getFullPathName().toStdString()
                                  + ": " + std::strerror (error));
}

PrivateFolder::~PrivateFolder()
{
    folder.deleteRecursively (false); // links inside lead to things that stay
    forgetLeftover (folder);
}

Lv2Home::Lv2Home (const juce::File& bundle) : Lv2Home (bundle, lv2PluginUri (bundle)) {}

Lv2Home::Lv2Home (const juce::File& bundle, const juce::String& uri)
    : home ("tonkel-lv2-home"), pluginUri (uri)
{
    if (pluginUri.isEmpty())
        throw std::runtime_error (bundle.getFullPathName().toStdString() + " has no manifest.ttl that names an LV2 plug-in");

    const auto lv2 = folder().getChildFile (".lv2");
    if (! lv2.createDirectory() || ! bundle.createSymbolicLink (lv2.getChildFile (bundle.getFileName()), true))
        throw std::runtime_error ("cannot link " + bundle.getFullPathName().toStdString() + " into "
                                  + lv2.getFullPathName().toStdString());
}

//==============================================================================
PluginHost::PluginHost()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
}

PluginHost::~PluginHost()
{
    for (auto& lv2 : lv2Homes)
        lv2.format.reset(); // before its home goes
}

juce::AudioPluginFormat* PluginHost::findFormat (ModuleFormat format) const
{
    // The framework names its formats as the build does ("VST3", "VST").
    for (auto* f : formats.getFormats())
        if (f->getName() == infoOf (format).buildName)
            return f;

    return nullptr;
}

namespace
{

// Sets an environment variable for the life of this object.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* name, const juce::String& value) : variable (name)
    {
        if (const auto* old = getenv (name))
            saved = old;
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (saved)
            setenv (variable, saved->c_str(), 1);
        else
            unsetenv (variable);
    }

private:
    const char* variable;
    std::optional<std::string> saved;
};

// Holds back what is written to the standard error stream, so that it can be
// passed on afterwards with some lines left out.
class CapturedStandardError
{
public:
    CapturedStandardError()
    {
        std::fflush (stderr);
        capture = memfd_create ("tonkel-stderr", MFD_CLOEXEC);
        original = capture >= 0 ? dup (STDERR_FILENO) : -1;

        if (original < 0 || dup2 (capture, STDERR_FILENO) < 0)
            release();
    }

    ~CapturedStandardError() { release(); }

    /** Restores the stream and returns what was written to it meanwhile. */
    juce::String finish()
    {
        std::string text;

        if (capture >= 0)
        {
            std::fflush (stderr);
            dup2 (original, STDERR_FILENO);
            char chunk[4096];
            for (auto at = (off_t) 0;;)
            {
                const auto n = pread (capture, chunk, sizeof (chunk), at);
                if (n <= 0)
                    break;
                text.append (chunk, (size_t) n);
                at += n;
            }
        }

        release();
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

private:
    void release()
    {
        if (original >= 0)
        {
            dup2 (original, STDERR_FILENO);
            close (original);
        }
        if (capture >= 0)
            close (capture);
        original = capture = -1;
    }

    int capture = -1, original = -1;
};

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

} // namespace

juce::AudioPluginFormat* PluginHost::lv2FormatFor (const juce::File& bundle, const juce::String& uri)
{
    Lv2Hosting lv2;
    lv2.home = std::make_unique<Lv2Home> (bundle, uri);
    const auto home = lv2.home->folder().getFullPathName();

    {
        // The framework reads ~ from HOME while it creates the format, and
        // makes a folder of its own below the temporary folder, which thus
        // goes inside the private one too.
        const ScopedEnvironment homeVariable ("HOME", home);
        const ScopedEnvironment temp ("TMPDIR", home);
        CapturedStandardError lilvOutput;
        lv2.format = std::make_unique<juce::LV2PluginFormat>();

        if (const auto rest = withoutDuplicateNotices (lilvOutput.finish(), lv2.home->uri()); rest.isNotEmpty())
            std::cerr << rest << "\n";
    }

    lv2Homes.push_back (std::move (lv2));
    return lv2Homes.back().format.get();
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

juce::AudioPluginFormat* PluginHost::findPlugin (const juce::File& module, ModuleFormat format,
                                                 LoadedPlugin& result)
{
    const auto what = toString (format) + " module " + module.getFullPathName();

    if (! module.exists())
    {
        result.error = what + " does not exist";
        return nullptr;
    }

    const auto& info = infoOf (format);
    const auto root = moduleRoot (module, format);

    if (info.isBundle && ! (root.isDirectory() && root.hasFileExtension (info.bundleExtension)))
    {
        result.error = what + " is not a " + info.name + " bundle (a folder named *" + info.bundleExtension + ")";
        return nullptr;
    }

    if (! info.isBundle && module.isDirectory())
    {
        result.error = what + " is a folder, not a " + info.name + " shared library";
        return nullptr;
    }

    if (const auto reason = dynamicLoaderError (libraryFileOf (module, format)); reason.isNotEmpty())
    {
        result.error = what + " cannot be loaded: " + reason;
        return nullptr;
    }

    // VST3 and VST2 plug-ins are found by path, LV2 plug-ins by their URI.
    auto* pluginFormat = findFormat (format);
    auto identifier = root.getFullPathName();

    if (format == ModuleFormat::lv2)
    {
        identifier = lv2PluginUri (root);

        if (identifier.isEmpty())
        {
            result.error = what + " has no manifest.ttl that names an LV2 plug-in";
            return nullptr;
        }

        try
        {
            pluginFormat = lv2FormatFor (root, identifier);
        }
        catch (const std::runtime_error& e)
        {
            result.error = what + " cannot be loaded: " + e.what();
            return nullptr;
        }
    }

    jassert (pluginFormat != nullptr);

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, identifier);

    if (found.isEmpty())
    {
        result.error = what + " holds no " + toString (format) + " plug-in that could be created";
        return nullptr;
    }

    result.description = *found.getFirst();
    return pluginFormat;
}

LoadedPlugin PluginHost::describe (const juce::File& module, ModuleFormat format)
{
    LoadedPlugin result;
    findPlugin (module, format, result);
    return result;
}

LoadedPlugin PluginHost::load (const juce::File& module, ModuleFormat format,
                               double sampleRate, int blockSize)
{
    LoadedPlugin result;
    auto* pluginFormat = findPlugin (module, format, result);

    if (pluginFormat == nullptr)
        return result;

    const auto what = toString (format) + " module " + module.getFullPathName();
    juce::String error;
    result.instance = pluginFormat->createInstanceFromDescription (result.description, sampleRate, blockSize, error);

    if (result.instance == nullptr)
    {
        result.error = what + " failed to create its plug-in"
                     + (error.isNotEmpty() ? ": " + error : juce::String());
        return result;
    }

    if (format == ModuleFormat::lv2)
    {
        const auto programs = lv2PresetPrograms (moduleRoot (module, format));
        for (int i = 0; i < result.instance->getNumPrograms(); ++i)
        {
            const auto found = programs.find (result.instance->getProgramName (i));
            if (found == programs.end() || found->second < 0)
                continue;
            if ((int) result.hostProgramOf.size() <= found->second)
                result.hostProgramOf.resize ((size_t) found->second + 1, -1);
            result.hostProgramOf[(size_t) found->second] = i;
        }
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
    if (auto* limit = findParameter (plugin, model::limit.name))
        if (limit->getValue() != value)
            limit->setValueNotifyingHost (value);
}

bool waitForSamples (const LoadedPlugin& loaded, int sound, double sampleRate,
                     double timeoutSeconds)
{
    auto& plugin = *loaded.instance;
    const auto block = juce::jmax (1, plugin.getBlockSize());
    const auto oneSecond = (int) std::ceil (sampleRate);
    const auto probeLength = oneSecond / 4; // more than a step gap, so every try is a new step

    const auto originalProgram = currentProgram (loaded);
    auto* limit = findParameter (plugin, model::limit.name);
    const auto originalLimit = limit != nullptr ? limit->getValue() : 1.0f;

    if (originalProgram != sound)
        selectProgram (loaded, sound);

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
                for (int note = model::highestNote - 2; note <= model::highestNote; ++note)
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

    if (currentProgram (loaded) != originalProgram)
    {
        selectProgram (loaded, originalProgram);
        renderSilence (plugin, oneSecond + oneSecond / 5);
    }

    setLimit (plugin, originalLimit);
    return sounded;
}

} // namespace tonkel::host
