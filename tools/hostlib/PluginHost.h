// Loading Tonkel's built modules the way a host does, through the framework's
// plug-in hosting. Used by the render tool, the host tests and the benchmarks.
//
// Programs using this need a running message manager on the calling thread
// (juce::ScopedJuceInitialiser_GUI); every call below belongs on that thread.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tonkel::host
{

enum class ModuleFormat
{
    vst3,
    vst2
};

juce::String toString (ModuleFormat format);

/** Parses "vst3" or "vst2" (also "vst"), case-insensitively. */
bool parseFormat (const juce::String& text, ModuleFormat& format);

/** A ".so" file that does not lie inside a ".vst3" bundle is a VST2 module;
    anything else (a ".vst3" bundle folder, as a rule) is taken as VST3. */
ModuleFormat guessFormat (const juce::File& module);

/** The shared library that holds the code of a module: the Linux library in a
    VST3 bundle (Contents/x86_64-linux/<bundle name>.so), or the VST2 module
    file itself. */
juce::File libraryFileOf (const juce::File& module, ModuleFormat format);

/** Copies a module into the folder dir and returns the copy. For a VST3
    bundle only the bundle structure and its library are copied, so nothing
    that lay beside the library (such as sample files) comes along. */
juce::File copyModule (const juce::File& module, ModuleFormat format, const juce::File& dir);

struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance; // null on failure
    juce::PluginDescription description;
    juce::String error; // set on failure: a sentence that names the module
};

/** Owns the framework's plug-in formats (VST3 and VST2). Instances that it
    hands out must be deleted before the host. */
class PluginHost
{
public:
    PluginHost();

    /** Loads the module's first plug-in, with its buses enabled and prepared
        for the given rate and block size. */
    LoadedPlugin load (const juce::File& module, ModuleFormat format,
                       double sampleRate, int blockSize);

    juce::AudioPluginFormat* findFormat (ModuleFormat format) const;

private:
    juce::AudioPluginFormatManager formats;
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
bool waitForSamples (juce::AudioPluginInstance& plugin, int sound, double sampleRate,
                     double timeoutSeconds);

} // namespace tonkel::host
