// tonkel-render: renders a Standard MIDI File through a built Tonkel module and
// writes the result as a stereo WAV file.
//
// The module is loaded through the framework's plug-in hosting, as a host
// loads it. Program-change events in the file select the plug-in's program
// (its sound) at the start of the block in which they fall; every other event
// goes to the plug-in at its sample position.
#include "PluginHost.h"
#include "TonkelModel.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace
{

using tonkel::host::ModuleFormat;

constexpr int exitRuntimeError = 1;
constexpr int exitUsage = 2;

struct Options
{
    juce::File module, midi, out; // module: null until given or found
    std::optional<ModuleFormat> format;
    double rate = 44100.0;
    int block = 512;
    std::optional<int> program;
    std::optional<bool> limit;
    double tail = 1.5;
    int bits = 24;
    double wait = 15.0;
    bool quiet = false;
    bool version = false;

    // How the MIDI file was given: on its own, with --midi, or both.
    bool midiOnItsOwn = false, midiOption = false;
};

struct UsageError
{
    juce::String message;
};

struct RuntimeError
{
    juce::String message;
};

double parseNumber (const juce::String& option, const juce::String& text, double low, double high)
{
    const auto t = text.trim();

    if (t.isEmpty() || ! t.containsOnly ("0123456789.+-eE"))
        throw UsageError { option + " expects a number, not \"" + text + "\"" };

    const auto v = t.getDoubleValue();

    if (! (v >= low && v <= high))
        throw UsageError { option + " must lie between " + juce::String (low) + " and " + juce::String (high) };

    return v;
}

int parseInteger (const juce::String& option, const juce::String& text, int low, int high)
{
    const auto t = text.trim();

    if (t.isEmpty() || ! t.containsOnly ("0123456789"))
        throw UsageError { option + " expects a whole number, not \"" + text + "\"" };

    const auto v = t.getLargeIntValue();

    if (v < low || v > high)
        throw UsageError { option + " must lie between " + juce::String (low) + " and " + juce::String (high) };

    return (int) v;
}

juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// The options, once: --help is written from these rows and the parser reads
// the command line by them. (The manual page is kept in step by a test.)
struct OptionRow
{
    std::vector<const char*> names; // as --help shows them; the last is the long name
    const char* value;              // the value's name in --help, or null for a switch
    juce::String help;              // its lines in --help
    std::vector<const char*> aliases = {};
    std::function<void (Options&, const juce::String& option, const juce::String& value)> apply = {};
};

const std::vector<OptionRow>& optionRows()
{
    using tonkel::model::lastSound;

    static const std::vector<OptionRow> rows {
        { { "--module" }, "PATH",
          "the module: a VST3 bundle (Tonkel.vst3), an LV2 bundle\n"
          "(Tonkel.lv2) or a VST2 .so (default: the installed one,\n"
          "see below)",
          {}, [] (Options& o, auto&, auto& v) { o.module = fileArgument (v); } },
        { { "--format" }, "F",
          "vst3, vst2 or lv2 (default: from the module's name: lv2\n"
          "for a .lv2 bundle, vst2 for a .so file, else vst3;\n"
          "vst3 when searching)",
          {}, [] (Options& o, auto&, auto& v)
          {
              ModuleFormat f;
              if (! tonkel::host::parseFormat (v, f))
                  throw UsageError { "--format expects vst3, vst2 or lv2, not \"" + v + "\"" };
              o.format = f;
          } },
        { { "--midi" }, "FILE", "the Standard MIDI File to play (or give it on its own)",
          {}, [] (Options& o, auto&, auto& v) { o.midiOption = true; o.midi = fileArgument (v); } },
        { { "--out" }, "FILE",
          "the WAV file to write (default: the MIDI file's name\n"
          "with .wav, in the current folder)",
          {}, [] (Options& o, auto&, auto& v) { o.out = fileArgument (v); } },
        { { "--rate" }, "HZ", "sample rate (default 44100)",
          {}, [] (Options& o, auto& n, auto& v) { o.rate = parseNumber (n, v, 8000.0, 384000.0); } },
        { { "--block" }, "N", "block size in samples (default 512)",
          {}, [] (Options& o, auto& n, auto& v) { o.block = parseInteger (n, v, 1, 65536); } },
        { { "--program" }, "N",
          "initial sound 0-" + juce::String (lastSound) + " (alias --sound); program changes\n"
          "in the file switch it later",
          { "--sound" }, [] (Options& o, auto& n, auto& v) { o.program = parseInteger (n, v, 0, lastSound); } },
        { { "--limit" }, "on|off",
          juce::String ("the ") + tonkel::model::limit.name + " switch (default: the plug-in's, on)",
          {}, [] (Options& o, auto&, auto& v)
          {
              if (v != "on" && v != "off")
                  throw UsageError { "--limit expects on or off, not \"" + v + "\"" };
              o.limit = v == "on";
          } },
        { { "--tail" }, "SECONDS",
          "audio kept after the end of the music: the later of\n"
          "the last note's end and the file's end-of-track time\n"
          "(default 1.5)",
          {}, [] (Options& o, auto& n, auto& v) { o.tail = parseNumber (n, v, 0.0, 600.0); } },
        { { "--bits" }, "16|24|32",
          "16- or 24-bit integer samples (default 24), or 32-bit\n"
          "float (with the extended format header)",
          {}, [] (Options& o, auto& n, auto& v)
          {
              o.bits = parseInteger (n, v, 0, 64);
              if (o.bits != 16 && o.bits != 24 && o.bits != 32)
                  throw UsageError { "--bits expects 16, 24 or 32" };
          } },
        { { "--wait" }, "SECONDS", "longest wait for the plug-in's samples (default 15)",
          {}, [] (Options& o, auto& n, auto& v) { o.wait = parseNumber (n, v, 0.0, 600.0); } },
        { { "--quiet" }, nullptr, "no progress output",
          {}, [] (Options& o, auto&, auto&) { o.quiet = true; } },
        { { "--version" }, nullptr,
          "the tool's version and that of the plug-in it would\n"
          "use (the --module or --format given, or the default)",
          {}, [] (Options& o, auto&, auto&) { o.version = true; } },
        { { "-h", "--help" }, nullptr, "this text",
          {}, [] (Options&, auto&, auto&) { throw UsageError {}; } },
    };

    return rows;
}

juce::String usageText()
{
    juce::String text =
        "usage: tonkel-render [options] MIDIFILE\n"
        "       tonkel-render [options] --midi MIDIFILE\n"
        "\n"
        "Renders a Standard MIDI File through a Tonkel plug-in module and writes a\n"
        "stereo WAV file.\n"
        "\n";

    for (const auto& row : optionRows())
    {
        auto shown = juce::StringArray (row.names.data(), (int) row.names.size()).joinIntoString (", ");
        if (row.value != nullptr)
            shown << " " << row.value;

        auto lines = juce::StringArray::fromLines (row.help);
        text << "  " << shown.paddedRight (' ', 16) << "  " << lines[0] << "\n";
        for (int i = 1; i < lines.size(); ++i)
            text << juce::String().paddedRight (' ', 20) << lines[i] << "\n";
    }

    text << "\n"
            "Without --module the first of these that exists is used, for the format\n"
            "that --format names (vst3 if none):\n";

    for (const auto& info : tonkel::host::allFormats())
    {
        text << "  " << juce::String (info.option).paddedRight (' ', 6) << "$HOME/" << info.userFolder << "/" << info.moduleName << "\n";

        for (const auto& folder : info.systemFolders)
            text << "        " << folder << "/" << info.moduleName << "\n";
    }

    return text;
}

const OptionRow* findOption (const juce::String& arg)
{
    for (const auto& row : optionRows())
    {
        for (const auto* name : row.names)
            if (arg == name)
                return &row;
        for (const auto* name : row.aliases)
            if (arg == name)
                return &row;
    }

    return nullptr;
}

Options parseOptions (const juce::StringArray& args)
{
    Options o;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (! arg.startsWith ("-"))
        {
            // The MIDI file on its own, so that "tonkel-render song.mid" works.
            if (o.midiOnItsOwn)
                throw UsageError { "unexpected argument \"" + arg + "\"" };
            o.midiOnItsOwn = true;
            o.midi = fileArgument (arg);
            continue;
        }

        const auto* row = findOption (arg);

        if (row == nullptr)
            throw UsageError { arg.startsWith ("--") ? "unknown option " + arg : "unexpected argument \"" + arg + "\"" };

        juce::String value;
        if (row->value != nullptr)
        {
            if (i + 1 >= args.size())
                throw UsageError { arg + " needs a value" };
            value = args[++i];
        }

        row->apply (o, arg, value);
    }

    if (o.version)
        return o;

    if (o.midiOnItsOwn && o.midiOption)
        throw UsageError { "give the MIDI file once: on its own or with --midi, not both" };

    if (o.midi == juce::File())
        throw UsageError { "--midi is required (or the MIDI file on its own: tonkel-render song.mid)" };

    if (o.out == juce::File())
        o.out = juce::File::getCurrentWorkingDirectory().getChildFile (o.midi.getFileNameWithoutExtension() + ".wav");

    return o;
}

//==============================================================================
struct Score
{
    juce::MidiMessageSequence events; // channel events only, time stamps in seconds
    double end = 0.0; // the latest event of any track: its end-of-track, or a later note-off
    int highestProgram = 0;
};

Score readScore (const juce::File& file)
{
    if (! file.existsAsFile())
        throw RuntimeError { "MIDI file " + file.getFullPathName() + " does not exist" };

    juce::FileInputStream in (file);

    if (! in.openedOk())
        throw RuntimeError { "cannot read MIDI file " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage() };

    juce::MidiFile midi;

    if (! midi.readFrom (in, true))
        throw RuntimeError { file.getFullPathName() + " is not a valid Standard MIDI File" };

    midi.convertTimestampTicksToSeconds();

    Score score;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            score.end = juce::jmax (score.end, m.getTimeStamp());

            if (m.isMetaEvent() || m.isSysEx())
                continue;

            score.events.addEvent (m);

            if (m.isProgramChange())
                score.highestProgram = juce::jmax (score.highestProgram, juce::jmin (tonkel::model::lastSound, m.getProgramChangeNumber()));
        }

    score.events.sort();

    if (score.events.getNumEvents() == 0)
        throw RuntimeError { "MIDI file " + file.getFullPathName() + " holds no note or controller events" };

    return score;
}

// Stereo float samples with the extended format header that non-PCM data
// asks for (WAVE_FORMAT_IEEE_FLOAT, an 18-byte "fmt " chunk whose extension
// is empty) and a fact chunk. The framework writes float stereo files with
// the 16-byte PCM-style header, which sox warns about.
class FloatWavWriter : public juce::AudioFormatWriter
{
public:
    static constexpr juce::uint64 largestData = 0xffffffffu - 50u; // the RIFF size field's limit

    FloatWavWriter (juce::OutputStream* out, double rate)
        : AudioFormatWriter (out, "WAV", rate, 2, 32)
    {
        usesFloatingPointData = true;
        writeHeader();
    }

    ~FloatWavWriter() override { flush(); }

    bool write (const int** data, int numSamples) override
    {
        // For float data the framework passes float channels as int pointers.
        const auto* left = reinterpret_cast<const float*> (data[0]);
        const auto* right = reinterpret_cast<const float*> (data[1] != nullptr ? data[1] : data[0]);
        interleaved.resize ((size_t) numSamples * 2);

        for (int i = 0; i < numSamples; ++i)
        {
            interleaved[(size_t) i * 2] = left[i];
            interleaved[(size_t) i * 2 + 1] = right[i];
        }

        // In memory order: the data is little-endian, as on the x86-64 builds.
        if ((frames + (juce::uint64) numSamples) * 8 > largestData
            || ! output->write (interleaved.data(), interleaved.size() * sizeof (float)))
            return false;

        frames += (juce::uint64) numSamples;
        return true;
    }

    bool flush() override
    {
        const auto end = output->getPosition();
        const auto ok = writeHeader() && output->setPosition (end);
        output->flush();
        return ok;
    }

private:
    bool writeHeader()
    {
        const auto dataBytes = (juce::uint32) (frames * 8);
        auto& out = *output;
        const auto tag = [&out] (const char* name) { return out.write (name, 4); };

        return out.setPosition (0)
            && tag ("RIFF") && out.writeInt ((int) (4 + 8 + 18 + 8 + 4 + 8 + dataBytes)) && tag ("WAVE")
            && tag ("fmt ") && out.writeInt (18)
            && out.writeShort (3) && out.writeShort (2) && out.writeInt ((int) sampleRate)
            && out.writeInt ((int) sampleRate * 8) && out.writeShort (8) && out.writeShort (32)
            && out.writeShort (0) // no further extension
            && tag ("fact") && out.writeInt (4) && out.writeInt ((int) (juce::uint32) frames)
            && tag ("data") && out.writeInt ((int) dataBytes);
    }

    juce::uint64 frames = 0;
    std::vector<float> interleaved;
};

std::unique_ptr<juce::AudioFormatWriter> openWriter (const Options& o)
{
    if (o.out.isDirectory())
        throw RuntimeError { "cannot write " + o.out.getFullPathName() + ": it is a folder" };

    if (! o.out.getParentDirectory().isDirectory())
        throw RuntimeError { "cannot write " + o.out.getFullPathName() + ": the folder "
                             + o.out.getParentDirectory().getFullPathName() + " does not exist" };

    auto stream = std::make_unique<juce::FileOutputStream> (o.out);

    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
        throw RuntimeError { "cannot write " + o.out.getFullPathName() + ": "
                             + (stream->getStatus().failed() ? stream->getStatus().getErrorMessage()
                                                             : juce::String ("permission denied")) };

    // Integer samples get the plain header that every reader knows.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        o.bits == 32 ? new FloatWavWriter (stream.get(), o.rate)
                     : wav.createWriterFor (stream.get(), o.rate, 2, (unsigned int) o.bits, {}, 0));

    if (writer == nullptr)
        throw RuntimeError { "cannot write a " + juce::String (o.bits) + "-bit WAV file at " + juce::String (o.rate) + " Hz" };

    stream.release(); // the writer owns it now
    return writer;
}

class Progress
{
public:
    explicit Progress (bool enabled) : show (enabled && isatty (STDERR_FILENO)) {}

    void update (juce::int64 done, juce::int64 total)
    {
        if (! show)
            return;

        const auto percent = (int) (100 * done / juce::jmax ((juce::int64) 1, total));

        if (percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int width = 40;
        const auto filled = percent * width / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%",
                      juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (".", width - filled).toRawUTF8(), percent);
        std::fflush (stderr);
    }

    void finish()
    {
        if (show && lastPercent >= 0)
            std::fprintf (stderr, "\n");
    }

private:
    bool show;
    int lastPercent = -1;
};

// The module a user or the package installed, searched as hosts search.
juce::File findModule (ModuleFormat format, bool quiet)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto module = tonkel::host::findInstalledModule (format, home);

    if (module == juce::File())
    {
        juce::String message = "no Tonkel " + tonkel::host::toString (format) + " module is installed; looked for:\n";

        for (const auto& candidate : tonkel::host::installedModuleCandidates (format, home))
            message << "  " << candidate.getFullPathName() << "\n";

        throw RuntimeError { message + "pass --module PATH to name the module" };
    }

    if (! quiet)
        std::cerr << "tonkel-render: using " << module.getFullPathName() << "\n";

    return module;
}

// The tool's version, and that of the plug-in that a render with the same
// options would use.
void printVersions (Options o)
{
    std::cout << "tonkel-render " << TONKEL_RENDER_VERSION << "\n";

    if (o.module == juce::File())
    {
        o.format = o.format.value_or (ModuleFormat::vst3);
        o.module = tonkel::host::findInstalledModule (*o.format, juce::File::getSpecialLocation (juce::File::userHomeDirectory));

        if (o.module == juce::File())
        {
            std::cout << "Tonkel " << tonkel::host::toString (*o.format) << " plug-in: none installed\n";
            return;
        }
    }

    const auto format = o.format.value_or (tonkel::host::guessFormat (o.module));
    tonkel::host::PluginHost host;
    const auto found = host.describe (o.module, format);

    if (found.error.isNotEmpty())
        throw RuntimeError { found.error };

    // The framework's VST2 hosting reads the version number in four parts,
    // its LV2 hosting not at all.
    auto version = found.description.version;
    if (format == ModuleFormat::vst2 && version.matchesWildcard ("*.*.*.0", true))
        version = version.dropLastCharacters (2);
    if (format == ModuleFormat::lv2)
        version = tonkel::host::lv2Revision (tonkel::host::libraryFileOf (o.module, format).getParentDirectory());

    std::cout << found.description.name << " " << tonkel::host::toString (format) << " plug-in "
              << (version.isNotEmpty() ? version : juce::String ("(no version given)"))
              << ": " << o.module.getFullPathName() << "\n";
}

void render (Options o)
{
    if (o.module == juce::File())
    {
        o.format = o.format.value_or (ModuleFormat::vst3);
        o.module = findModule (*o.format, o.quiet);
    }

    const auto score = readScore (o.midi);
    auto writer = openWriter (o);
    const auto outFile = o.out;
    bool written = false;

    // The output file exists from here on; a failure or a signal below
    // removes it again.
    tonkel::host::addLeftover (outFile);
    struct RemoveUnlessWritten
    {
        const juce::File& file;
        std::unique_ptr<juce::AudioFormatWriter>& writer;
        const bool& written;
        ~RemoveUnlessWritten()
        {
            writer.reset();
            tonkel::host::forgetLeftover (file);
            if (! written)
                file.deleteFile();
        }
    } cleanup { outFile, writer, written };

    const auto format = o.format.value_or (tonkel::host::guessFormat (o.module));

    tonkel::host::PluginHost host;
    auto loaded = host.load (o.module, format, o.rate, o.block);

    if (loaded.instance == nullptr)
        throw RuntimeError { loaded.error };

    auto& plugin = *loaded.instance;

    const auto deepestSound = juce::jmax (score.highestProgram, o.program.value_or (0));

    if (! tonkel::host::waitForSamples (loaded, deepestSound, o.rate, o.wait) && ! o.quiet)
        std::cerr << "tonkel-render: warning: the plug-in stayed silent while it loaded; "
                     "its sample files may be missing (rendering anyway)\n";

    if (o.program)
        tonkel::host::selectProgram (loaded, *o.program);

    if (o.limit)
    {
        if (auto* limit = tonkel::host::findParameter (plugin, tonkel::model::limit.name))
            limit->setValueNotifyingHost (*o.limit ? 1.0f : 0.0f);
        else
            throw RuntimeError { juce::String ("the plug-in has no parameter \"") + tonkel::model::limit.name + "\"" };
    }

    const auto total = (juce::int64) std::ceil ((score.end + o.tail) * o.rate);

    if (o.bits == 32 && (juce::uint64) total * 8 > FloatWavWriter::largestData)
        throw RuntimeError { "the music is too long for a 32-bit float WAV file; --bits 24 writes it" };
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int next = 0;
    Progress progress (! o.quiet);

    for (juce::int64 start = 0; start < total; start += o.block)
    {
        const auto n = (int) juce::jmin ((juce::int64) o.block, total - start);
        midi.clear();

        for (; next < score.events.getNumEvents(); ++next)
        {
            const auto& m = score.events.getEventPointer (next)->message;
            const auto position = (juce::int64) std::llround (m.getTimeStamp() * o.rate);

            if (position >= start + n)
                break;

            if (m.isProgramChange())
                tonkel::host::selectProgram (loaded, juce::jmin (tonkel::model::lastSound, m.getProgramChangeNumber()));
            else
                midi.addEvent (m, (int) (position - start));
        }

        tonkel::host::processBlock (plugin, buffer, midi, n);

        const float* channels[2] = { buffer.getReadPointer (0),
                                     buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) };

        if (! writer->writeFromFloatArrays (channels, 2, n))
            throw RuntimeError { "writing " + outFile.getFullPathName() + " failed (disk full?)" };

        progress.update (start + n, total);
    }

    progress.finish();
    plugin.releaseResources();

    if (! writer->flush())
        throw RuntimeError { "writing " + outFile.getFullPathName() + " failed (disk full?)" };

    written = true;

    if (! o.quiet)
        std::cerr << "tonkel-render: wrote " << outFile.getFullPathName() << " ("
                  << juce::String ((double) total / o.rate, 2) << " s, " << (int) o.rate << " Hz, "
                  << (o.bits == 32 ? "32-bit float" : juce::String (o.bits) + "-bit") << ", stereo) via the "
                  << tonkel::host::toString (format) << " module\n";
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
        if (e.message.isNotEmpty())
        {
            std::cerr << "tonkel-render: " << e.message << "\n\n" << usageText();
            return exitUsage;
        }

        std::cout << usageText();
        return 0;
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
            render (options);
    }
    catch (const RuntimeError& e)
    {
        std::cerr << "tonkel-render: error: " << e.message << "\n";
        return exitRuntimeError;
    }

    return 0;
}
