// tonkel-render: renders a Standard MIDI File through a built Tonkel module and
// writes the result as a stereo WAV file.
//
// The module is loaded through the framework's plug-in hosting, as a host
// loads it. Program-change events in the file select the plug-in's program
// (its sound) at the start of the block in which they fall; every other event
// goes to the plug-in at its sample position.
#include "Errors.h"
#include "KitCheck.h"
#include "Options.h"
#include "Progress.h"
#include "PluginHost.h"
#include "Score.h"
#include "model/TonkelModel.h"
#include "kit/SampleKit.h"
#include "WavOutput.h"
#include "Wording.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

namespace
{
using namespace tonkel::render;
using tonkel::host::ModuleFormat;

// The module and format a run with these options uses: the module given, in
// the format given or guessed from its name; or else the first installed
// module of the format given (VST3 if none), searched as hosts search. The
// module is null when none is installed.
struct ModuleChoice
{
    juce::File module;
    ModuleFormat format;
    bool searched;
};

ModuleChoice chooseModule (const Options& o)
{
    if (o.module != juce::File())
        return { o.module, o.format.value_or (tonkel::host::guessFormat (o.module)), false };

    const auto format = o.format.value_or (ModuleFormat::vst3);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { tonkel::host::findInstalledModule (format, home), format, true };
}

RuntimeError noModuleInstalled (ModuleFormat format)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::String message = "no Tonkel " + tonkel::host::toString (format) + " module is installed; looked for:\n";

    for (const auto& candidate : tonkel::host::installedModuleCandidates (format, home))
        message << "  " << candidate.getFullPathName() << "\n";

    return { message + "pass --module PATH to name the module" };
}

// The tool's version, and that of the plug-in that a render with the same
// options would use.
void printVersions (const Options& o)
{
    std::cout << "tonkel-render " << TONKEL_RENDER_VERSION << "\n";

    const auto [module, format, searched] = chooseModule (o);

    if (module == juce::File())
    {
        std::cout << "Tonkel " << tonkel::host::toString (format) << " plug-in: none installed\n";
        return;
    }

    tonkel::host::PluginHost host;
    const auto found = host.describe (module, format);

    if (found.error.isNotEmpty())
        throw RuntimeError { found.error };

    // The framework's VST2 hosting reads the version number in four parts,
    // its LV2 hosting not at all.
    auto version = found.description.version;
    if (format == ModuleFormat::vst2 && version.matchesWildcard ("*.*.*.0", true))
        version = version.dropLastCharacters (2);
    if (format == ModuleFormat::lv2)
        version = tonkel::host::lv2Revision (tonkel::host::moduleRoot (module, format));

    std::cout << found.description.name << " " << tonkel::host::toString (format) << " plug-in "
              << (version.isNotEmpty() ? version : juce::String ("(no version given)"))
              << ": " << module.getFullPathName() << "\n";
}

// The number of samples to render: the music, to the later of its last event
// and its end-of-track, then the tail. Worked out before anything is loaded or
// written, and refused if longer than --max-length allows (a damaged file can
// put its end days away) or than a WAV file of the chosen kind can hold.
juce::int64 plannedLength (const Score& score, const Options& o)
{
    const auto seconds = score.end + o.tail;

    if (seconds > o.maxLength)
        throw RuntimeError { o.midi.getFullPathName() + " lasts " + describeLength (seconds) + " with its tail, longer than --max-length ("
                             + numberText (o.maxLength) + " s) allows; raise --max-length to render it", exitTooLong };

    const auto samples = (juce::int64) std::ceil (seconds * o.rate);

    if (o.bits == 32 && samples > WavOutput::longestFloatFile())
        throw RuntimeError { "the music is too long for a 32-bit float WAV file (at most "
                             + describeLength ((double) WavOutput::longestFloatFile() / o.rate) + " at "
                             + juce::String ((int) o.rate) + " Hz); --bits 24 writes it", exitTooLong };

    return samples;
}

// Before rendering: which notes of the music the module's kit leaves silent,
// and where their files were looked for.
void warnAboutKit (const KitCheck& kit)
{
    std::cerr << "tonkel-render: warning: " << kit.silent.size() << (kit.silent.size() == 1 ? " note" : " notes")
              << " of the music will be silent, " << (kit.silent.size() == 1 ? "its file" : "their files")
              << " missing or unreadable in " << kit.folder.getChildFile (tonkel::kit::folderName).getFullPathName()
              << "/ and " << kit.folder.getFullPathName() << "/ (rendering anyway):\n" << kit.describe();
}

int render (const Options& o)
{
    const auto [module, format, searched] = chooseModule (o);

    if (module == juce::File())
        throw noModuleInstalled (format);

    if (searched && ! o.quiet)
        std::cerr << "tonkel-render: using " << module.getFullPathName() << "\n";

    const auto score = readScore (o.midi);
    const auto total = plannedLength (score, o);
    WavOutput output (o.out, o.rate, o.bits);

    if (! o.quiet)
        std::cerr << "tonkel-render: rendering " << describeLength ((double) total / o.rate) << " of audio to "
                  << output.destination().getFullPathName() << "\n";

    tonkel::host::PluginHost host;
    auto loaded = host.load (module, format, o.rate, o.block);

    if (loaded.instance == nullptr)
        throw RuntimeError { loaded.error };

    auto& plugin = *loaded.instance;

    // The module loaded, so its kit is the one it plays.
    const auto kit = checkKit (tonkel::host::libraryFileOf (module, format).getParentDirectory(),
                               soundNotesPlayed (score, o.program.value_or (0), o.rate, o.block, total));
    if (! kit.complete() && ! o.quiet)
        warnAboutKit (kit);

    // The render starts once the loader has read every file it can of the
    // sounds the music plays; a kit with none to read is not waited for.
    const auto deepestSound = juce::jmax (score.highestProgram, o.program.value_or (0));
    const auto lastFile = lastReadableNote (kit.folder, deepestSound);

    if (lastFile && ! tonkel::host::waitForSamples (loaded, lastFile->first, lastFile->second, o.rate, o.wait) && ! o.quiet)
        std::cerr << "tonkel-render: warning: the plug-in had not read its sample files after " << numberText (o.wait)
                  << " s (--wait); notes may be silent (rendering anyway)\n";

    if (o.program)
        tonkel::host::selectProgram (loaded, *o.program);

    if (o.limit)
    {
        if (auto* limit = tonkel::host::findParameter (plugin, tonkel::model::limit.name))
            limit->setValueNotifyingHost (*o.limit ? 1.0f : 0.0f);
        else
            throw RuntimeError { juce::String ("the plug-in has no parameter \"") + tonkel::model::limit.name + "\"" };
    }

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int next = 0;
    Progress progress (! o.quiet, total, o.rate);

    for (juce::int64 start = 0; start < total; start += o.block)
    {
        const auto n = (int) juce::jmin ((juce::int64) o.block, total - start);
        midi.clear();

        for (const auto end = firstEventFrom (score, next, start + n, o.rate); next < end; ++next)
        {
            const auto& m = score.events.getEventPointer (next)->message;

            if (m.isProgramChange())
                tonkel::host::selectProgram (loaded, soundOf (m));
            else
                midi.addEvent (m, (int) (samplePosition (m, o.rate) - start));
        }

        tonkel::host::processBlock (plugin, buffer, midi, n);

        const float* channels[2] = { buffer.getReadPointer (0),
                                     buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) };

        output.write (channels, n);

        progress.update (start + n);
    }

    progress.finish();
    plugin.releaseResources();

    output.commit();

    if (! o.quiet)
        std::cerr << "tonkel-render: wrote " << output.destination().getFullPathName() << " ("
                  << juce::String ((double) total / o.rate, 2) << " s, " << (int) o.rate << " Hz, "
                  << (o.bits == 32 ? "32-bit float" : juce::String (o.bits) + "-bit") << ", stereo) via the "
                  << tonkel::host::toString (format) << " module\n";

    return kit.complete() ? exitRendered : exitKitIncomplete;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;

    try
    {
        options = parseOptions (args);
    }
    catch (const UsageError& e)
    {
        std::cerr << "tonkel-render: " << e.message << "\n" << usageText() << "(tonkel-render --help tells more)\n";
        return exitUsage;
    }

    if (options.help)
    {
        std::cout << helpText();
        return exitRendered;
    }

    // SIGINT, SIGTERM and SIGHUP reach one thread that removes the private
    // folders and the unfinished output, then ends the process by the signal
    // as before. Blocked here, before any other thread starts.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    for (const auto sig : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&stopSignals, sig);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    std::thread ([stopSignals]
    {
        int sig = 0;
        if (sigwait (&stopSignals, &sig) != 0)
            return;
        tonkel::host::removeLeftovers();
        signal (sig, SIG_DFL);
        pthread_sigmask (SIG_UNBLOCK, &stopSignals, nullptr);
        raise (sig);
        _exit (128 + sig);
    }).detach();

    const juce::ScopedJuceInitialiser_GUI framework;

    // The framework's VST2 hosting narrates every load on the console.
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } quietLogger;
    const struct LoggerScope
    {
        explicit LoggerScope (juce::Logger* l) { juce::Logger::setCurrentLogger (l); }
        ~LoggerScope() { juce::Logger::setCurrentLogger (nullptr); }
    } loggerScope (&quietLogger);

    try
    {
        if (options.version)
            printVersions (options);
        else
            return render (options);
    }
    catch (const RuntimeError& e)
    {
        std::cerr << "tonkel-render: error: " << e.message << "\n";
        return e.status;
    }

    return exitRendered;
}
