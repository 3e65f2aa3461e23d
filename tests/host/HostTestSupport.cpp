/*
 * Turns the build's module list into the formats and paths that the host tests run on, and gives
 * them scratch folders, sample kits, command runs and loaded plug-ins. The list is read once, and
 * both the format list and the module lookup draw on that one copy. An unknown format or a missing
 * module is recorded as a test failure without stopping the caller.
 */
#include "HostTestSupport.h"

namespace hosttest
{

namespace
{
// The build's list of what each plug-in format made: "<format> <path>" lines.
const std::vector<std::pair<ModuleFormat, juce::File>>& builtModules()
{
    // Filled on the first call, because the parameterised suites ask for the formats while tests
    // are still being registered.
    static const auto modules = []
    {
        std::vector<std::pair<ModuleFormat, juce::File>> result;
        for (const auto& line : juce::StringArray::fromLines (juce::File (TONKEL_MODULE_LIST).loadFileAsString()))
        {
            if (line.isEmpty())
                continue;

            ModuleFormat format;
            const auto name = line.upToFirstOccurrenceOf (" ", false, false);
            // Only the first space divides the line, so a path with spaces in it stays whole.
            if (tonkel::host::parseFormat (name, format))
                result.emplace_back (format, juce::File (line.fromFirstOccurrenceOf (" ", false, false)));
            else
                ADD_FAILURE() << "the build made a format the hosting does not know: " << name;
        }
        return result;
    }();
    return modules;
}
} // namespace

const std::vector<ModuleFormat>& builtFormats()
{
    static const auto formats = []
    {
        std::vector<ModuleFormat> result;
        for (const auto& [format, module] : builtModules())
            result.push_back (format);
        return result;
    }();
    return formats;
}

bool isBuilt (ModuleFormat format)
{
    return std::find (builtFormats().begin(), builtFormats().end(), format) != builtFormats().end();
}

// Runs a command with LV2_PATH set, reading its output and error streams apart.
ToolRun runTool (juce::StringArray command, const juce::String& lv2Path)
{
    // The second insert lands in front of the first, giving env, then LV2_PATH=..., then the
    // command. An empty path leaves the command as it is.
    if (lv2Path.isNotEmpty())
        command.insert (0, "LV2_PATH=" + lv2Path), command.insert (0, "env");

    ToolRun run;
    for (const auto stream : { juce::ChildProcess::wantStdOut, juce::ChildProcess::wantStdErr })
    {
        juce::ChildProcess process;
        // If the first start fails, exitCode keeps its -1.
        if (! process.start (command, stream))
            return run;
        (stream == juce::ChildProcess::wantStdOut ? run.out : run.err) = process.readAllProcessOutput();
        // The stream is read to its end before this wait, as a child blocked on a full pipe would
        // not exit. The exit code that remains is the second run's.
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
    }
    return run;
}

std::string formatCaseName (const testing::TestParamInfo<ModuleFormat>& info)
{
    return tonkel::host::toString (info.param).toStdString();
}

juce::File builtModule (ModuleFormat format)
{
    for (const auto& [f, module] : builtModules())
        if (f == format)
            return module;

    ADD_FAILURE() << "the build made no " << tonkel::host::toString (format) << " module";
    return {};
}

juce::File renderTool() { return juce::File (TONKEL_RENDER_EXE); }
juce::File demoMidi() { return juce::File (TONKEL_DEMO_MIDI); }

ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("tonkel-host-test", "", false))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    // By default JUCE does not follow symbolic links here, so the system's LV2 folders that
    // Lv2Data links into its scratch folder stay untouched.
    folder.deleteRecursively();
}

void writeConstantKit (const juce::File& libraryFolder, std::initializer_list<int> sounds,
                       float (*levelOf) (int, int), double seconds)
{
    const auto kit = libraryFolder.getChildFile ("Tonkel");
    kit.createDirectory();
    const auto frames = (int) std::lround (44100.0 * seconds);
    juce::AudioBuffer<float> samples (1, frames);
    juce::WavAudioFormat wav;

    for (const auto sound : sounds)
        for (int note = tonkel::model::lowestNote; note <= tonkel::model::highestNote; ++note)
        {
            const auto file = kit.getChildFile (tonkel::model::sampleFileName (sound, note));
            // FileOutputStream appends to a file that exists, so an old sample has to go first.
            file.deleteFile();
            samples.clear();

            for (int i = 0; i < frames; ++i)
                samples.setSample (0, i, levelOf (sound, note));

            auto stream = std::make_unique<juce::FileOutputStream> (file);
            jassert (stream->openedOk());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 32, {}, 0));
            // The writer owns the stream from here on, and keeping it in both would delete it
            // twice. Destroying the writer at the end of each pass completes the WAV header.
            stream.release();
            writer->writeFromAudioSampleBuffer (samples, 0, frames);
        }
}

std::unique_ptr<Hosted> loadHosted (const juce::File& module, ModuleFormat format,
                                    double sampleRate, int blockSize)
{
    auto hosted = std::make_unique<Hosted>();
    // A failed load still returns an object: callers check loaded.instance before they use
    // plugin(), which dereferences it.
    hosted->loaded = hosted->host.load (module, format, sampleRate, blockSize);
    return hosted;
}

} // namespace hosttest
