// tonkel-render, run as a user runs it.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace
{
using namespace hosttest;

struct RunResult
{
    int exitCode;
    juce::String output;
};

// Where and how the tool runs: home and cwd, when set, replace the test's own
// (through env, since a child process here inherits the environment).
struct RunIn
{
    juce::File home, cwd;
    bool quiet = true;
};

RunResult runRenderTool (const juce::StringArray& args, const RunIn& in = {})
{
    juce::StringArray command;

    if (in.home != juce::File() || in.cwd != juce::File())
    {
        command.add ("env");
        if (in.cwd != juce::File())
            command.addArray ({ "-C", in.cwd.getFullPathName() });
        if (in.home != juce::File())
            command.add ("HOME=" + in.home.getFullPathName());
    }

    command.add (renderTool().getFullPathName());
    command.addArray (args);
    if (in.quiet)
        command.add ("--quiet");

    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + command[0] };

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    return { (int) process.getExitCode(), output };
}

double lastEventSeconds (const juce::File& midiFile)
{
    juce::FileInputStream in (midiFile);
    juce::MidiFile midi;
    midi.readFrom (in);
    midi.convertTimestampTicksToSeconds();
    double last = 0.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (! e->message.isMetaEvent())
                last = juce::jmax (last, e->message.getTimeStamp());

    return last;
}

float levelOfSound (int sound, int /*note*/)
{
    return 0.05f + 0.01f * (float) sound;
}

// The built module, when the build put the default kit beside its library;
// otherwise a copy with a small kit of the test's own.
juce::File moduleWithKit (ModuleFormat format, const ScratchFolder& scratch)
{
    const auto built = builtModule (format);
    const auto libraryFolder = tonkel::host::libraryFileOf (built, format).getParentDirectory();

    if (libraryFolder.getChildFile ("Tonkel/14_79.wav").existsAsFile())
        return built;

    const auto copy = tonkel::host::copyModule (built, format, scratch / "kit-module");
    writeConstantKit (tonkel::host::libraryFileOf (copy, format).getParentDirectory(),
                      { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 }, levelOfSound);
    return copy;
}

std::unique_ptr<juce::AudioBuffer<float>> readWav (const juce::File& file, double& rate, bool& isFloat)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels != 2)
        return nullptr;

    rate = reader->sampleRate;
    isFloat = reader->usesFloatingPointData;
    auto audio = std::make_unique<juce::AudioBuffer<float>> (2, (int) reader->lengthInSamples);
    if (! reader->read (audio.get(), 0, audio->getNumSamples(), 0, true, true))
        return nullptr;
    return audio;
}

// The demo rendered through each format, once per test program.
class RenderToolDemo : public testing::TestWithParam<ModuleFormat>
{
protected:
    static void TearDownTestSuite() { scratch.reset(); }

    static juce::File renderDemo (ModuleFormat format, RunResult& result)
    {
        if (scratch == nullptr)
            scratch = std::make_unique<ScratchFolder>();

        const auto name = tonkel::host::toString (format);
        const auto out = *scratch / (name + ".wav").toRawUTF8();
        if (! out.existsAsFile())
            result = runRenderTool ({ "--module", moduleWithKit (format, *scratch).getFullPathName(),
                                      "--format", tonkel::host::infoOf (format).option,
                                      "--midi", demoMidi().getFullPathName(),
                                      "--out", out.getFullPathName() });
        return out;
    }

    static inline std::unique_ptr<ScratchFolder> scratch;
};

TEST_P (RenderToolDemo, RendersTheDemoAsEveryFormatDoes)
{
    RunResult result { 0, {} };
    const auto out = renderDemo (GetParam(), result);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    double rate = 0.0;
    bool isFloat = false;
    const auto audio = readWav (out, rate, isFloat);
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_TRUE (isFloat);

    const auto tune = lastEventSeconds (demoMidi());
    EXPECT_GE (tune, 20.0);
    EXPECT_LE (tune, 40.0);
    ASSERT_EQ (audio->getNumSamples(), (int) std::ceil ((tune + 1.5) * 44100.0));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio->getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio->getSample (ch, i))) << "channel " << ch << " sample " << i;

    // The tune never rests for a whole second, so every second of it sounds
    // (the last one holds only the ring of the final chord).
    for (int second = 0; second + 1 < (int) tune; ++second)
        EXPECT_GT (audio->getMagnitude (second * 44100, 44100), 0.001f) << "second " << second;

    // Every format plays what the VST3 module plays, to float rounding.
    if (GetParam() != ModuleFormat::vst3)
    {
        RunResult referenceResult { 0, {} };
        const auto referenceFile = renderDemo (ModuleFormat::vst3, referenceResult);
        ASSERT_EQ (referenceResult.exitCode, 0) << referenceResult.output;
        const auto reference = readWav (referenceFile, rate, isFloat);
        ASSERT_NE (reference, nullptr);
        ASSERT_EQ (reference->getNumSamples(), audio->getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio->getNumSamples(); ++i)
                ASSERT_NEAR (audio->getSample (ch, i), reference->getSample (ch, i), 1.0e-6f)
                    << "channel " << ch << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, RenderToolDemo, testing::ValuesIn (builtFormats()), formatCaseName);

// A one-track file at the default tempo (120 bpm): 1920 ticks per second.
juce::File writeMidi (const juce::File& file, const std::vector<std::pair<double, juce::MidiMessage>>& events)
{
    juce::MidiMessageSequence track;

    for (const auto& [seconds, message] : events)
        track.addEvent (message, seconds * 1920.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    file.deleteFile(); // the stream would append to an existing file
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

TEST (RenderTool, SelectsSoundsFromOptionAndProgramChanges)
{
    ScratchFolder scratch;
    const auto module = tonkel::host::copyModule (builtModule (ModuleFormat::vst2), ModuleFormat::vst2, scratch / "module");
    writeConstantKit (module.getParentDirectory(), { 5, 7, 9 }, levelOfSound);

    const auto note = [] (int n) { return juce::MidiMessage::noteOn (1, n, (juce::uint8) 90); };
    const auto program = [] (int p) { return juce::MidiMessage::programChange (1, p); };

    const struct
    {
        const char* what;
        juce::StringArray options;
        std::vector<std::pair<double, juce::MidiMessage>> events;
        std::vector<std::pair<double, int>> expectedSounds; // (note arrival in seconds, sound heard)
    } rows[] = {
        { "initial sound option", { "--program", "7" }, { { 0.5, note (60) } }, { { 0.5, 7 } } },
        { "program changes in the file",
          {},
          { { 0.0, program (5) }, { 0.5, note (60) }, { 1.0, program (9) }, { 1.5, note (62) } },
          { { 0.5, 5 }, { 1.5, 9 } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto midi = writeMidi (scratch / "score.mid", row.events);
        const auto out = scratch / "score.wav";
        auto args = juce::StringArray { "--module", module.getFullPathName(), "--midi", midi.getFullPathName(),
                                        "--out", out.getFullPathName() };
        args.addArray (row.options);
        const auto result = runRenderTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        for (const auto& [arrival, sound] : row.expectedSounds)
        {
            // A new step's note starts 838 samples after its arrival; look well inside it.
            const auto at = (int) std::lround (arrival * 44100.0) + 838 + 1000;
            EXPECT_FLOAT_EQ (audio.getSample (0, at), levelOfSound (sound, 0)) << "note at " << arrival << " s";
        }
    }
}

// "tonkel-render song.mid" in a home that holds an installed module, as
// after a home install: the tool finds the module in the format's user
// folder and writes song.wav in the current folder.
TEST (RenderTool, FindsTheModuleInstalledInTheHomeFolder)
{
    const struct
    {
        const char* what;
        ModuleFormat format;
        juce::StringArray options;
    } rows[] = {
        { "VST3 when no format is given", ModuleFormat::vst3, {} },
        { "VST2 by --format", ModuleFormat::vst2, { "--format", "vst2" } },
        { "LV2 by --format", ModuleFormat::lv2, { "--format", "lv2" } },
    };

    constexpr float homeLevel = 0.25f; // a level no other kit of the tests plays

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        if (std::find (builtFormats().begin(), builtFormats().end(), row.format) == builtFormats().end())
            continue;

        ScratchFolder scratch;
        const auto home = scratch / "home";
        const auto& info = tonkel::host::infoOf (row.format);
        const auto installed = tonkel::host::copyModule (builtModule (row.format), row.format,
                                                         home.getChildFile (info.userFolder));
        ASSERT_EQ (installed, home.getChildFile (info.userFolder).getChildFile (info.moduleName));
        writeConstantKit (tonkel::host::libraryFileOf (installed, row.format).getParentDirectory(), { 0 },
                          [] (int, int) { return homeLevel; });

        const auto work = scratch / "work";
        work.createDirectory();
        writeMidi (work.getChildFile ("song.mid"), { { 0.5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) } });

        auto args = row.options;
        args.add ("song.mid");
        const auto result = runRenderTool (args, { home, work, false });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("tonkel-render: using " + installed.getFullPathName() + "\n")) << result.output;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (work.getChildFile ("song.wav")));
        ASSERT_NE (reader, nullptr) << "no song.wav in the current folder";
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        const auto at = (int) std::lround (0.5 * 44100.0) + 838 + 1000;
        EXPECT_FLOAT_EQ (audio.getSample (0, at), homeLevel);
        EXPECT_FLOAT_EQ (audio.getSample (1, at), homeLevel);
    }
}

// The long options a text names, such as "--module".
std::set<std::string> longOptionsIn (const juce::String& text)
{
    const auto s = text.toStdString();
    const std::regex option ("--[a-z][a-z0-9-]*");
    std::set<std::string> found;

    for (std::sregex_iterator i (s.begin(), s.end(), option), end; i != end; ++i)
        found.insert (i->str());

    return found;
}

// The manual page is written by hand; this keeps it and --help in step.
TEST (RenderTool, HelpAndManualPageNameTheSameOptionsAndFolders)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { renderTool().getFullPathName(), "--help" }, juce::ChildProcess::wantStdOut));
    const auto help = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    ASSERT_EQ (process.getExitCode(), 0u);

    const auto source = juce::File (TONKEL_RENDER_MANUAL).loadFileAsString();
    ASSERT_TRUE (source.contains (".SH OPTIONS")) << TONKEL_RENDER_MANUAL;

    // The page as text: hyphens unescaped, font changes dropped.
    const auto manual = source.replace ("\\-", "-").replace ("\\fB", "").replace ("\\fI", "")
                            .replace ("\\fR", "").replace ("\\fP", "");

    const auto inHelp = longOptionsIn (help);
    const auto inManual = longOptionsIn (manual);
    EXPECT_GE (inHelp.size(), 14u) << help;

    for (const auto& option : inHelp)
        EXPECT_EQ (inManual.count (option), 1u) << option << " is in --help but not in the manual page";

    for (const auto& option : inManual)
        EXPECT_EQ (inHelp.count (option), 1u) << option << " is in the manual page but not in --help";

    // Both list every place searched, in the hosting library's order.
    for (const auto& info : tonkel::host::allFormats())
    {
        SCOPED_TRACE (info.name);
        juce::StringArray places { juce::String ("$HOME/") + info.userFolder + "/" + info.moduleName };
        for (const auto* folder : info.systemFolders)
            places.add (juce::String (folder) + "/" + info.moduleName);

        for (const auto* text : { &help, &manual })
        {
            int last = -1;
            for (const auto& place : places)
            {
                const auto at = text->indexOf (place);
                EXPECT_GT (at, last) << place << (text == &help ? " in --help" : " in the manual page");
                last = juce::jmax (last, at);
            }
        }
    }
}

TEST (RenderTool, FailsClearly)
{
    ScratchFolder scratch;
    const auto notMidi = scratch / "not-midi.mid";
    notMidi.replaceWithText ("this is not a MIDI file\n");
    const auto notModule = scratch / "NotAPlugin.so";
    notModule.replaceWithText ("not a shared library\n");
    const auto out = scratch / "out.wav";

    const auto module = builtModule (ModuleFormat::vst3).getFullPathName();
    const auto demo = demoMidi().getFullPathName();
    const auto outPath = out.getFullPathName();

    // A home with no module in it; the system folders must hold none either.
    const auto emptyHome = scratch / "empty-home";
    emptyHome.createDirectory();
    const auto systemCopy = tonkel::host::findInstalledModule (ModuleFormat::vst3, emptyHome);

    const struct
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        juce::String message;
        juce::File home = {};
    } rows[] = {
        { "missing module", { "--module", (scratch / "Nowhere.vst3").getFullPathName(), "--midi", demo, "--out", outPath }, 1, "does not exist" },
        { "module that does not load", { "--module", notModule.getFullPathName(), "--midi", demo, "--out", outPath }, 1, "cannot be loaded" },
        { "VST2 module given as VST3", { "--module", notModule.getFullPathName(), "--format", "vst3", "--midi", demo, "--out", outPath }, 1, "not a VST3 bundle" },
        { "missing MIDI file", { "--module", module, "--midi", (scratch / "none.mid").getFullPathName(), "--out", outPath }, 1, "does not exist" },
        { "bad MIDI file", { "--module", module, "--midi", notMidi.getFullPathName(), "--out", outPath }, 1, "not a valid Standard MIDI File" },
        { "output folder missing", { "--module", module, "--midi", demo, "--out", (scratch / "no/such/dir/out.wav").getFullPathName() }, 1, "cannot write" },
        { "output is a folder", { "--module", module, "--midi", demo, "--out", scratch.get().getFullPathName() }, 1, "cannot write" },
        { "no module given, none installed", { "--midi", demo, "--out", outPath }, 1,
          "looked for:\n  " + emptyHome.getFullPathName() + "/.vst3/Tonkel.vst3\n  /usr/lib/vst3/Tonkel.vst3\n"
          "  /usr/local/lib/vst3/Tonkel.vst3\npass --module PATH", emptyHome },
        { "no MIDI file given", { "--module", module, "--out", outPath }, 2, "--midi is required" },
        { "MIDI file given twice", { demo, "--midi", demo, "--module", module, "--out", outPath }, 2, "give the MIDI file once" },
        { "two MIDI files on their own", { demo, demo, "--module", module, "--out", outPath }, 2, "unexpected argument" },
        { "bad option value", { "--module", module, "--midi", demo, "--limit", "maybe" }, 2, "--limit expects on or off" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        if (row.home == emptyHome && systemCopy != juce::File())
        {
            std::cout << "[  SKIPPED ] row \"" << row.what << "\": Tonkel is installed at "
                      << systemCopy.getFullPathName() << "\n";
            continue;
        }

        const auto result = runRenderTool (row.args, { row.home, {} });
        EXPECT_EQ (result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (row.message)) << result.output;
        EXPECT_FALSE (out.exists()) << "a failed run left its output file behind";
    }
}

} // namespace
