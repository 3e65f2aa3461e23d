// Loading Tonkel's built modules the way a host does, through the framework's
// plug-in hosting. Used by the render tool, the host tests and the benchmarks.
//
// Programs using this need a running message manager on the calling thread
// (juce::ScopedJuceInitialiser_GUI); every call below belongs on that thread.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace tonkel::host
{

enum class ModuleFormat
{
    vst3,
    vst2,
    lv2
};

/** What sets one plug-in format apart, one row for each format, read from the
    format table that the build generates from packaging/Formats.cmake. */
struct FormatInfo
{
    ModuleFormat format {};
    const char* name = "";            // as people name it: "VST3", "VST2", "LV2"
    const char* buildName = "";       // the build's name for it, as in packaging/Formats.cmake
    const char* option = "";          // what --format takes
    bool isBundle = false;            // a folder that holds the library, or the library itself
    const char* bundleExtension = ""; // the bundle folder's extension, or "" for a plain library
    const char* libraryFolder = "";   // where the library lies inside the bundle
    const char* moduleName = "";      // the installed module's name: "Tonkel.vst3", "Tonkel.so"
    const char* userFolder = "";      // where a user installs it, relative to the home folder
    std::vector<juce::String> systemFolders; // where the system installs it, searched in order
};

/** Every format the hosting can load, in the build's order. */
const std::vector<FormatInfo>& allFormats();
const FormatInfo& infoOf (ModuleFormat format);

juce::String toString (ModuleFormat format);

/** Where an installed module of the format may lie, in the order hosts search:
    the user's folder below home, then the system folders. */
juce::Array<juce::File> installedModuleCandidates (ModuleFormat format, const juce::File& home);

/** The first of installedModuleCandidates that exists, or a null File. */
juce::File findInstalledModule (ModuleFormat format, const juce::File& home);

/** Parses a format's option ("vst3", "vst2", "lv2") or build name ("VST"),
    case-insensitively. */
bool parseFormat (const juce::String& text, ModuleFormat& format);

/** A module that is, or lies inside, a folder with a bundle extension is of
    that bundle's format; any other ".so" file is a VST2 module; anything
    else is taken as VST3. */
ModuleFormat guessFormat (const juce::File& module);

/** The shared library that holds the code of a module: the Linux library in a
    VST3 bundle (Contents/x86_64-linux/<bundle name>.so) or an LV2 bundle
    (<bundle name>.so), or the VST2 module file itself. */
juce::File libraryFileOf (const juce::File& module, ModuleFormat format);

/** Copies a module into the folder dir and returns the copy. For a bundle
    only the library and the plug-in's description files are copied, so
    nothing that lay beside the library (such as sample files) comes along. */
juce::File copyModule (const juce::File& module, ModuleFormat format, const juce::File& dir);

/** The URI of the LV2 plug-in that a bundle's manifest.ttl describes, or ""
    when there is none. */
juce::String lv2PluginUri (const juce::File& bundle);

/** The release an LV2 bundle's description gives (doap:revision), or "".
    The framework's LV2 hosting reads none. */
juce::String lv2Revision (const juce::File& bundle);

struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance; // null on failure
    juce::PluginDescription description;
    juce::String error; // set on failure: a sentence that names the module

    // The host's program index for each of the plug-in's own programs. A VST3
    // or VST2 host lists them in the plug-in's order (and this stays empty);
    // an LV2 host lists the bundle's presets in an order of its own.
    std::vector<int> hostProgramOf;
};

/** The host's program index for the plug-in's own program, and back. */
int hostProgramIndex (const LoadedPlugin& plugin, int program);
int pluginProgramIndex (const LoadedPlugin& plugin, int hostProgram);

/** Selects the plug-in's own program (its sound), as a host would. */
void selectProgram (const LoadedPlugin& plugin, int program);

/** The plug-in's own index of the program the host has selected. */
int currentProgram (const LoadedPlugin& plugin);

/** A folder of this process's own below the system's temporary folder
    ($TMPDIR or /tmp), made by mkdtemp (mode 0700, so no other user can
    prepare or read it) and removed with its contents when this is destroyed.
    While it exists it is on the list of leftovers (see removeLeftovers). */
class PrivateFolder
{
public:
    /** Throws std::runtime_error if the folder cannot be made. */
    explicit PrivateFolder (const char* prefix);
    ~PrivateFolder();

    PrivateFolder (const PrivateFolder&) = delete;
    PrivateFolder& operator= (const PrivateFolder&) = delete;

    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

/** A private home folder (a PrivateFolder) whose .lv2 folder holds a link to
    one LV2 bundle. LV2 hosts built on lilv, the framework's own among them,
    find a plug-in only by its URI and only in ~/.lv2 and the system folders:
    with HOME set here, such a host finds this bundle first and no other copy
    of it. The hosting below and the scripts (through tonkel-lv2-home) both
    use this. */
class Lv2Home
{
public:
    /** Throws std::runtime_error if the bundle names no plug-in or the folder
        cannot be made. */
    explicit Lv2Home (const juce::File& bundle);

    /** The same, with the URI already read from the bundle (lv2PluginUri). */
    Lv2Home (const juce::File& bundle, const juce::String& uri);

    const juce::File& folder() const { return home.get(); }

    /** The plug-in URI that the bundle's manifest names. */
    const juce::String& uri() const { return pluginUri; }

private:
    PrivateFolder home;
    juce::String pluginUri;
};

/** Files and folders that must not outlive the process: private folders, and
    a program's output until it is complete. removeLeftovers() deletes every
    one still listed (folders with their contents, links not followed); a
    program calls it when a signal stops it. Safe from any thread. */

/** Runs make() and lists the path it returns (unless null) under the list's
    lock, so that a signal's removeLeftovers() finds the path listed as soon
    as it exists. */
juce::File makeLeftover (const std::function<juce::File()>& make);
void forgetLeftover (const juce::File& path);
void removeLeftovers();

/** Owns the framework's plug-in formats (VST3, VST2 and LV2). Instances
    that it hands out must be deleted before the host. */
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    /** Loads the module's first plug-in, with its buses enabled and prepared
        for the given rate and block size. */
    LoadedPlugin load (const juce::File& module, ModuleFormat format,
                       double sampleRate, int blockSize);

    /** Finds the module's first plug-in as load() does, without creating it:
        the result holds its description (or an error), but no instance. */
    LoadedPlugin describe (const juce::File& module, ModuleFormat format);

private:
    juce::AudioPluginFormat* findPlugin (const juce::File& module, ModuleFormat format, LoadedPlugin& result);
    juce::AudioPluginFormat* findFormat (ModuleFormat format) const;
    juce::AudioPluginFormat* lv2FormatFor (const juce::File& bundle, const juce::String& uri);

    juce::AudioPluginFormatManager formats;

    // The framework's LV2 hosting finds plug-ins only by URI, and only in
    // ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 as they were when the
    // format was created. Each LV2 bundle is therefore linked into a private
    // home folder of its own and gets a format created with that home, which
    // lilv searches first; an installed copy of the same plug-in is ignored.
    struct Lv2Hosting
    {
        std::unique_ptr<Lv2Home> home;
        std::unique_ptr<juce::AudioPluginFormat> format;
    };
    std::vector<Lv2Hosting> lv2Homes;
};

/** The parameter whose name is exactly name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);

/** Runs one block through the plug-in; the buffer is resized to the plug-in's
    channel count and numSamples (without reallocating where possible). */
void processBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                   juce::MidiBuffer& midi, int numSamples);

/** Renders numSamples of silence without MIDI, in blocks of the prepared size. */
void renderSilence (juce::AudioPluginInstance& plugin, int numSamples);

/** The plug-in reads its samples on a thread of its own after it is created and
    tells no host when it is done. The files are read sound by sound, 0 to 14, so
    once the highest notes of a sound play, every sound up to it is in memory.

    This plays a chord of the three highest notes of `sound` (the limit switch
    on) every quarter of a second of rendered audio until the output is no
    longer silent, sleeping between tries, for at most timeoutSeconds of wall
    time. Then it renders silence until every probe note and ring-out has ended,
    and puts the program and the limit switch back as they were (it only
    changes them where they differed, so a plug-in that was never touched sees
    no change at all).

    Returns false if the plug-in stayed silent until the timeout (samples
    missing, or a very slow disk). The plug-in is then still usable. */
bool waitForSamples (const LoadedPlugin& plugin, int sound, double sampleRate,
                     double timeoutSeconds);

} // namespace tonkel::host
