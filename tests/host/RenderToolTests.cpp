// tonkel-render, run as a user runs it.
#include "Errors.h"
#include "HostTestSupport.h"
#include "WavOutput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <thread>

namespace
{
using namespace hosttest;

struct RunResult
{
    int exitCode;
    juce::String output;
};

// Where and how the tool runs: home and cwd, when set, replace the test's own
// (through env, since a child process here inherits the environment), and so
// do the variables of environment ("TMPDIR=..."). wrapper comes before it all.
struct RunIn
{
    juce::File home, cwd;
    bool quiet = true;
    juce::StringArray environment = {}, wrapper = {};
};

juce::StringArray renderCommand (const juce::StringArray& args, const RunIn& in)
{
    auto command = in.wrapper;

    if (in.home != juce::File() || in.cwd != juce::File() || ! in.environment.isEmpty())
    {
        command.add ("env");
        if (in.cwd != juce::File())
            command.addArray ({ "-C", in.cwd.getFullPathName() });
        if (in.home != juce::File())
            command.add ("HOME=" + in.home.getFullPathName());
        command.addArray (in.environment);
    }

    command.add (renderTool().getFullPathName());
    command.addArray (args);
    if (in.quiet)
        command.add ("--quiet");

    return command;
}

RunResult runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + command[0] };

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    return { (int) process.getExitCode(), output };
}

RunResult runRenderTool (const juce::StringArray& args, const RunIn& in = {})
{
    return runCommand (renderCommand (args, in));
}

// The latest event of any track, end-of-track events included.
double musicEndSeconds (const juce::File& midiFile)
{
    juce::FileInputStream in (midiFile);
    juce::MidiFile midi;
    midi.readFrom (in);
    midi.convertTimestampTicksToSeconds();
    double last = 0.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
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
    EXPECT_FALSE (isFloat); // 24-bit by default

    const auto tune = musicEndSeconds (demoMidi());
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

using TimedEvents = std::vector<std::pair<double, juce::MidiMessage>>;

// A file of the given tracks, times in ticks at 960 per quarter note. Each
// track ends at its last event unless it holds an end-of-track event.
juce::File writeMidiTracks (const juce::File& file, const std::vector<TimedEvents>& tracks)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);

    for (const auto& events : tracks)
    {
        juce::MidiMessageSequence track;
        for (const auto& [ticks, message] : events)
            track.addEvent (message, ticks);
        midi.addTrack (track);
    }

    file.deleteFile(); // the stream would append to an existing file
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

// A one-track file at the default tempo (120 bpm): 1920 ticks per second.
juce::File writeMidi (const juce::File& file, const TimedEvents& events)
{
    TimedEvents track;
    for (const auto& [seconds, message] : events)
        track.emplace_back (seconds * 1920.0, message);
    return writeMidiTracks (file, { track });
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

RunResult renderScore (const juce::File& module, const juce::File& midi, const juce::File& out,
                       const juce::StringArray& options, const RunIn& in = {})
{
    auto args = juce::StringArray { "--module", module.getFullPathName(), "--midi", midi.getFullPathName(),
                                    "--out", out.getFullPathName() };
    args.addArray (options);
    return runRenderTool (args, in);
}


// The user's own sound, in the folder of XDG_DATA_HOME, plays in every
// format in place of the installed kit's, note by note; once it is gone the
// installed kit plays again, to the bit.
class OwnSounds : public testing::TestWithParam<ModuleFormat> {};

TEST_P (OwnSounds, PlayBeforeTheInstalledKitAndGoAgainWithoutATrace)
{
    ScratchFolder scratch;
    const auto format = GetParam();
    const auto module = moduleWithKit (format, scratch);

    // Own recordings of the Cat (7) on two notes only, each at a level of its own.
    const auto dataHome = scratch / "data";
    const auto ownFolder = dataHome.getChildFile ("tonkel/own");
    writeConstantKit (scratch / "own", { 7 }, [] (int, int note) { return 0.2f + 0.01f * (float) (note - 59); });
    ownFolder.getParentDirectory().createDirectory();
    ASSERT_TRUE ((scratch / "own").getChildFile ("Tonkel").moveFileTo (ownFolder));
    for (int note = 59; note <= 79; ++note)
        if (note != 60 && note != 72)
            ownFolder.getChildFile (tonkel::model::sampleFileName (7, note)).deleteFile();

    const auto note = [] (int n) { return juce::MidiMessage::noteOn (1, n, (juce::uint8) 90); };
    const auto midi = writeMidi (scratch / "score.mid", { { 0.5, note (60) }, { 1.5, note (62) }, { 2.5, note (72) } });
    const RunIn withOwn { {}, {}, true, { "XDG_DATA_HOME=" + dataHome.getFullPathName() } };
    const RunIn withoutOwn { {}, {}, true, { "XDG_DATA_HOME=" + (scratch / "empty").getFullPathName() } };
    const juce::StringArray options { "--format", tonkel::host::infoOf (format).option, "--program", "7" };

    const auto own = scratch / "own.wav", installed = scratch / "installed.wav", reset = scratch / "reset.wav";
    ASSERT_EQ (renderScore (module, midi, installed, options, withoutOwn).exitCode, 0);
    const auto ownResult = renderScore (module, midi, own, options, withOwn);
    ASSERT_EQ (ownResult.exitCode, 0) << ownResult.output;

    double rate = 0.0;
    bool isFloat = false;
    const auto ownAudio = readWav (own, rate, isFloat);
    const auto installedAudio = readWav (installed, rate, isFloat);
    ASSERT_NE (ownAudio, nullptr);
    ASSERT_NE (installedAudio, nullptr);

    // Well inside each note, after its step's lead of 838 samples.
    const auto inside = [] (double arrival) { return (int) std::lround (arrival * 44100.0) + 838 + 1000; };
    EXPECT_NEAR (ownAudio->getSample (0, inside (0.5)), 0.21f, 1.0e-6f) << "own 60";
    EXPECT_NEAR (ownAudio->getSample (0, inside (2.5)), 0.33f, 1.0e-6f) << "own 72";
    EXPECT_EQ (ownAudio->getSample (0, inside (1.5)), installedAudio->getSample (0, inside (1.5))) << "62 has no own file: the kit's";

    // The own files removed, as tonkel-kit reset removes them.
    ASSERT_TRUE (ownFolder.deleteRecursively());
    ASSERT_EQ (renderScore (module, midi, reset, options, withOwn).exitCode, 0);
    juce::MemoryBlock resetBytes, installedBytes;
    ASSERT_TRUE (reset.loadFileAsData (resetBytes) && installed.loadFileAsData (installedBytes));
    EXPECT_TRUE (resetBytes == installedBytes) << "a render after the reset differs from the installed kit's";
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, OwnSounds, testing::ValuesIn (builtFormats()), formatCaseName);

// A VST2 copy of the built module with a kit of constant levels: the quickest
// module to load, with an output that is known sample by sample.
juce::File vst2WithConstantKit (const ScratchFolder& scratch)
{
    const auto module = tonkel::host::copyModule (builtModule (ModuleFormat::vst2), ModuleFormat::vst2, scratch / "module");
    writeConstantKit (module.getParentDirectory(), { 0, 5, 7, 9 }, levelOfSound);
    return module;
}

TEST (RenderTool, SelectsSoundsFromOptionAndProgramChanges)
{
    ScratchFolder scratch;
    const auto module = vst2WithConstantKit (scratch);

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
        const auto result = renderScore (module, midi, out, row.options);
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
            EXPECT_NEAR (audio.getSample (0, at), levelOfSound (sound, 0), 1.0e-6f) << "note at " << arrival << " s"; // 24-bit
        }
    }
}

// Before rendering, the notes that the music plays and the kit cannot: each
// file missing or unreadable, by sound, with a status that says so once the
// file is written; notes played with the kit complete give no warning.
TEST (RenderTool, NamesTheNotesItsKitLeavesSilent)
{
    ScratchFolder scratch;
    const auto module = tonkel::host::copyModule (builtModule (ModuleFormat::vst2), ModuleFormat::vst2, scratch / "module");
    const auto folder = module.getParentDirectory();
    writeConstantKit (folder, { 0 }, levelOfSound);
    ASSERT_TRUE (folder.getChildFile ("Tonkel/00_60.wav").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Tonkel/00_61.wav").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Tonkel/00_64.wav").replaceWithText ("not a recording"));

    const auto note = [] (int n) { return juce::MidiMessage::noteOn (1, n, (juce::uint8) 90); };
    const std::vector<std::pair<double, juce::MidiMessage>> withGaps {
        { 0.0, note (60) }, { 0.2, note (61) }, { 0.4, note (62) }, { 0.6, note (64) },
        { 0.8, juce::MidiMessage::programChange (1, 3) }, { 1.0, note (70) }, { 1.2, note (90) } // no such note: not counted
    };
    const auto warning = "tonkel-render: warning: 4 notes of the music will be silent, their files missing or unreadable in "
                         + folder.getChildFile ("Tonkel").getFullPathName() + "/ and " + folder.getFullPathName()
                         + "/ (rendering anyway):\n"
                           "  Tavio (sound 0): missing 60-61; unreadable 64\n"
                           "  Star (sound 3): missing 70\n";

    const struct
    {
        const char* what;
        std::vector<std::pair<double, juce::MidiMessage>> events;
        bool quiet;
        int exitCode;
        juce::String said; // between the "rendering" and "wrote" lines
    } rows[] = {
        { "missing and unreadable notes", withGaps, false, 3, warning },
        { "the same, quietly", withGaps, true, 3, "" },
        { "only notes the kit holds", { { 0.0, note (62) }, { 0.5, note (79) } }, false, 0, "" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto out = scratch / "score.wav";
        out.deleteFile();
        // Sound 3 never sounds, so the wait for the samples is cut short.
        RunIn in;
        in.quiet = row.quiet;
        const auto result = renderScore (module, writeMidi (scratch / "score.mid", row.events), out, { "--wait", "1" }, in);
        EXPECT_EQ (result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE (out.existsAsFile());
        EXPECT_EQ (result.output.fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("tonkel-render: wrote", false, false),
                   row.said) << result.output;
    }
}

// The render starts once the plug-in has read every file of the music's
// sounds that it can, however slowly its loader reads them, and does not wait
// at all for a kit with nothing to read. Each row renders a chord of the last
// three notes of sound 9 (the loader reads the notes in order); the tests'
// slow disk (support/open_gate.c) makes each kit file take 60 ms to open, so
// that a render started once the chord's first note sounds would miss the
// other two.
TEST (RenderTool, StartsOnceTheKitIsReadAndNeverWaitsForAnAbsentOne)
{
    ScratchFolder scratch;
    const auto module = vst2WithConstantKit (scratch);
    const auto kit = module.getParentDirectory().getChildFile ("Tonkel");
    const auto chord = writeMidi (scratch / "chord.mid", { { 0.0, juce::MidiMessage::programChange (1, 9) },
                                                           { 0.0, juce::MidiMessage::noteOn (1, 77, (juce::uint8) 90) },
                                                           { 0.0, juce::MidiMessage::noteOn (1, 78, (juce::uint8) 90) },
                                                           { 0.0, juce::MidiMessage::noteOn (1, 79, (juce::uint8) 90) } });
    RunIn slowDisk;
    slowDisk.environment = { "LD_PRELOAD=" TONKEL_TESTS_OPEN_GATE, "TONKEL_OPEN_MATCH=" + kit.getFullPathName() + "/",
                             "TONKEL_OPEN_DELAY_MS=60" };

    const auto out = scratch / "chord.wav";
    auto result = renderScore (module, chord, out, {}, slowDisk);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    auto reader = openWav (out);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (2, 4096);
    reader->read (&audio, 0, 4096, 0, true, true);
    // All three notes, from the lead on.
    EXPECT_NEAR (audio.getSample (0, 2000), 3.0f * levelOfSound (9, 0), 1.0e-5f);

    // Without a kit, nothing is waited for: the default wait is 15 s.
    kit.deleteRecursively();
    const auto start = juce::Time::getMillisecondCounter();
    result = renderScore (module, chord, out, {});
    EXPECT_EQ (result.exitCode, 3) << result.output;
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 8000u) << result.output;
}

// An output that fails as it starts, after its partial file was made (here a
// depth no writer takes), leaves nothing behind.
TEST (RenderTool, OutputThatCannotStartLeavesNoFile)
{
    ScratchFolder scratch;
    const auto folder = scratch / "out";
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_THROW (tonkel::render::WavOutput (folder.getChildFile ("song.wav"), 44100.0, 20), tonkel::render::RuntimeError);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0);
}

// A kit that holds what is not a file where samples should be: the render
// finishes, names those notes as silent, and exits with status 3.
TEST (RenderTool, FinishesWithAKitOfThingsThatAreNotFiles)
{
    ScratchFolder scratch;
    const auto module = vst2WithConstantKit (scratch);
    const auto kit = module.getParentDirectory().getChildFile ("Tonkel");
    for (const auto* name : { "00_60.wav", "00_61.wav", "00_62.wav" })
        ASSERT_TRUE (kit.getChildFile (name).deleteFile());
    ASSERT_EQ (mkfifo (kit.getChildFile ("00_60.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (symlink ("/dev/zero", kit.getChildFile ("00_61.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("00_62.wav", kit.getChildFile ("00_62.wav").getFullPathName().toRawUTF8()), 0);

    const auto note = [] (int n) { return juce::MidiMessage::noteOn (1, n, (juce::uint8) 90); };
    RunIn in;
    in.quiet = false;
    in.wrapper = { "timeout", "60" };
    const auto result = renderScore (module, writeMidi (scratch / "score.mid", { { 0.0, note (60) }, { 0.2, note (61) }, { 0.4, note (62) } }),
                                     scratch / "score.wav", {}, in);
    EXPECT_EQ (result.exitCode, 3) << result.output;
    EXPECT_TRUE (result.output.contains ("Tavio (sound 0): missing 60-62")) << result.output;
}

// --limit holds when the file selects a program before the first block is
// rendered, in every format (an LV2 program is a preset, which the
// framework's LV2 hosting applies by reading the plug-in's ports back): with
// the switch off, a note ends at its release.
TEST (RenderTool, LimitOptionOutlastsAProgramChangeAtTheStart)
{
    ScratchFolder scratch;
    constexpr int sound = 5;
    const auto midi = writeMidi (scratch / "score.mid", { { 0.0, juce::MidiMessage::programChange (1, sound) },
                                                          { 0.5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) },
                                                          { 0.7, juce::MidiMessage::noteOff (1, 60) } });
    for (const auto format : builtFormats())
    {
        SCOPED_TRACE (tonkel::host::toString (format).toStdString());
        const auto folder = scratch.get().getChildFile (tonkel::host::infoOf (format).option);
        const auto module = tonkel::host::copyModule (builtModule (format), format, folder);
        writeConstantKit (tonkel::host::libraryFileOf (module, format).getParentDirectory(), { sound }, levelOfSound);

        const auto out = folder.getChildFile ("score.wav");
        const auto result = renderScore (module, midi, out, { "--format", tonkel::host::infoOf (format).option, "--limit", "off" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        double rate = 0.0;
        bool isFloat = false;
        const auto audio = readWav (out, rate, isFloat);
        ASSERT_NE (audio, nullptr);
        EXPECT_NEAR (audio->getSample (0, (int) (0.6 * rate)), levelOfSound (sound, 0), 1.0e-6f) << "the note sounds";
        EXPECT_EQ (audio->getSample (0, (int) (0.8 * rate)), 0.0f) << "released (its fade lasts 8 ms)";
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

        if (! isBuilt (row.format))
            continue;

        ScratchFolder scratch;
        const auto home = scratch / "home";
        const auto& info = tonkel::host::infoOf (row.format);
        const auto installed = tonkel::host::copyModule (builtModule (row.format), row.format,
                                                         home.getChildFile (info.homeFolder));
        ASSERT_EQ (installed, home.getChildFile (info.homeFolder).getChildFile (info.moduleName));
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
        EXPECT_NEAR (audio.getSample (0, at), homeLevel, 1.0e-6f);
        EXPECT_NEAR (audio.getSample (1, at), homeLevel, 1.0e-6f);
    }
}

// A score that ends with a rest, or a file meant to be joined to others, ends
// at its end-of-track time; the tail follows the later of that and the last
// note's end.
TEST (RenderTool, RendersToTheEndOfTheMusicThenTheTail)
{
    ScratchFolder scratch;
    const auto module = vst2WithConstantKit (scratch);
    const auto on = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
    const auto off = juce::MidiMessage::noteOff (1, 60);
    const auto tempo = [] (double secondsPerQuarter) { return juce::MidiMessage::tempoMetaEvent ((int) (secondsPerQuarter * 1.0e6)); };

    const struct
    {
        const char* what;
        std::vector<TimedEvents> tracks; // ticks, 960 a quarter note
        juce::StringArray options;
        double expectedSeconds;
    } rows[] = {
        { "end-of-track two seconds after the last note-off",
          { { { 960.0, on }, { 1920.0, off }, { 5760.0, juce::MidiMessage::endOfTrack() } } }, {}, 3.0 + 1.5 },
        // A tempo track whose end lies beyond the notes' track; the tempo
        // halves after the first second, so its 3840 ticks last 3 s.
        { "the latest end-of-track of all tracks, through the tempo map",
          { { { 0.0, tempo (0.5) }, { 1920.0, tempo (1.0) }, { 3840.0, juce::MidiMessage::endOfTrack() } },
            { { 480.0, on }, { 960.0, off } } },
          { "--tail", "0.25" }, 3.0 + 0.25 },
        { "a note-off after every end-of-track", { { { 960.0, on }, { 3840.0, off } } }, { "--tail", "0" }, 2.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto midi = writeMidiTracks (scratch / "score.mid", row.tracks);
        const auto out = scratch / "score.wav";
        const auto result = renderScore (module, midi, out, row.options);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto reader = openWav (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::ceil (row.expectedSeconds * 44100.0));
    }
}

// Before it renders, the tool says how long the audio will be; a long render
// then says how far it has come, in a line at each tenth when its output goes
// to a log rather than a terminal.
TEST (RenderTool, SaysTheLengthAndTheProgressOfALongRender)
{
    ScratchFolder scratch;
    const auto module = vst2WithConstantKit (scratch);
    const auto midi = writeMidi (scratch / "long.mid", { { 0.5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) },
                                                         { 600.0, juce::MidiMessage::endOfTrack() } });
    const auto out = scratch / "long.wav";

    // Low rate and depth: ten minutes of audio in 19 MB.
    const auto result = renderScore (module, midi, out, { "--rate", "8000", "--bits", "16", "--block", "4096" }, { {}, {}, false });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.startsWith ("tonkel-render: rendering 10 min 1 s of audio to " + out.getFullPathName() + "\n")) << result.output;

    int last = -1;
    for (int tenth = 1; tenth <= 10; ++tenth)
    {
        const auto at = result.output.indexOf ("tonkel-render: " + juce::String (tenth * 10) + "% (");
        EXPECT_GT (at, last) << tenth * 10 << "% in\n" << result.output;
        last = juce::jmax (last, at);
    }

    EXPECT_TRUE (result.output.contains ("100% (10 min 1 s of 10 min 1 s)\ntonkel-render: wrote ")) << result.output;
}

// What a header says about the samples: the format tag of the "fmt " chunk
// (1 PCM, 3 float), its size (16, or 18 with the extension's size field that
// formats other than PCM have), and whether a fact chunk follows.
struct WavHeader
{
    int tag = -1, fmtSize = -1, bits = -1;
    bool fact = false;
};

WavHeader readWavHeader (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    WavHeader header;

    for (size_t at = 12; at + 8 <= data.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);

        const auto name = juce::String::fromUTF8 ((const char*) bytes + at, 4);

        if (name == "fmt " && at + 8 + 16 <= data.getSize())
        {
            header.fmtSize = (int) size;
            header.tag = juce::ByteOrder::littleEndianShort (bytes + at + 8);
            header.bits = juce::ByteOrder::littleEndianShort (bytes + at + 22);
        }

        header.fact = header.fact || name == "fact";

        if (name == "data")
            break;

        at += 8 + size + (size & 1);
    }

    return header;
}

bool commandExists (const char* name)
{
    return runCommand ({ "sh", "-c", juce::String ("command -v ") + name }).exitCode == 0;
}

// The WAV files open in the programs people use on them, without a word of
// warning: sox, Python's standard wave module (integer samples only; it
// knows no float format), and libsndfile.
TEST (RenderTool, WritesWavFilesThatCommonReadersOpen)
{
    ScratchFolder scratch;
    const auto module = vst2WithConstantKit (scratch);
    const auto midi = writeMidi (scratch / "score.mid", { { 0.1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) } });
    ASSERT_TRUE (commandExists ("sox")) << "sox is missing (scripts/install-deps.sh installs it)";

    // libsndfile's own reading of a file: its major and minor format and frame count.
    const juce::String sndfileInfo = R"PY(
import ctypes, sys
class Info(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]
lib = ctypes.CDLL("libsndfile.so.1")
lib.sf_open.restype = ctypes.c_void_p
info = Info()
handle = lib.sf_open(sys.argv[1].encode(), 0x10, ctypes.byref(info))
if not handle:
    lib.sf_strerror.restype = ctypes.c_char_p
    sys.exit("libsndfile: " + lib.sf_strerror(None).decode())
print("%x %d %d" % (info.format, info.channels, info.samplerate))
)PY";

    const struct
    {
        const char* what;
        juce::StringArray options;
        const char* closingWords;
        int tag, bits;
        const char* sndfileFormat; // SF_FORMAT_WAV and the sample format
    } rows[] = {
        { "default", {}, "24-bit, stereo", 1, 24, "10003" },
        { "16-bit", { "--bits", "16" }, "16-bit, stereo", 1, 16, "10002" },
        { "24-bit", { "--bits", "24" }, "24-bit, stereo", 1, 24, "10003" },
        { "32-bit float", { "--bits", "32" }, "32-bit float, stereo", 3, 32, "10006" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto out = scratch / (juce::String (row.what).replace (" ", "-") + ".wav").toRawUTF8();
        const auto result = renderScore (module, midi, out, row.options, { {}, {}, false });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (juce::String ("Hz, ") + row.closingWords + ") via the VST2 module")) << result.output;

        const auto header = readWavHeader (out);
        EXPECT_EQ (header.tag, row.tag);
        EXPECT_EQ (header.fmtSize, row.tag == 1 ? 16 : 18);
        EXPECT_EQ (header.fact, row.tag != 1);
        EXPECT_EQ (header.bits, row.bits);

        const auto sox = runCommand ({ "sox", out.getFullPathName(), "-n", "stat" });
        EXPECT_EQ (sox.exitCode, 0) << sox.output;
        EXPECT_FALSE (sox.output.containsIgnoreCase ("warn")) << sox.output;
        EXPECT_TRUE (sox.output.contains ("Maximum amplitude")) << sox.output;

        const auto sndfile = runCommand ({ "python3", "-c", sndfileInfo, out.getFullPathName() });
        EXPECT_EQ (sndfile.exitCode, 0) << sndfile.output;
        EXPECT_EQ (sndfile.output.trim(), juce::String (row.sndfileFormat) + " 2 44100");

        if (row.tag == 1)
        {
            const auto python = runCommand ({ "python3", "-c",
                                              "import sys, wave; w = wave.open(sys.argv[1]); "
                                              "print(w.getnchannels(), w.getsampwidth(), w.getframerate())",
                                              out.getFullPathName() });
            EXPECT_EQ (python.exitCode, 0) << python.output;
            EXPECT_EQ (python.output.trim(), "2 " + juce::String (row.bits / 8) + " 44100");
        }
    }
}

TEST (RenderTool, VersionNamesTheToolAndThePlugin)
{
    for (const auto format : builtFormats())
    {
        SCOPED_TRACE (tonkel::host::toString (format));
        const auto module = builtModule (format);
        const auto result = runRenderTool ({ "--version", "--module", module.getFullPathName() }, { {}, {}, false });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_EQ (result.output, juce::String ("tonkel-render " TONKEL_EXPECTED_VERSION "\n")
                                      + "Tonkel " + tonkel::host::toString (format) + " plug-in " TONKEL_EXPECTED_VERSION ": "
                                      + module.getFullPathName() + "\n");
    }
}

// Every file and folder below a folder, with each file's contents: what a
// change to any of them would show.
std::map<juce::String, juce::String> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::String> entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        entries[f.getRelativePathFrom (folder)] = f.isSymbolicLink() ? "link to " + f.getLinkedTarget().getFullPathName()
                                              : f.isDirectory()    ? juce::String ("folder")
                                                                   : f.loadFileAsString() + " @" + juce::String (f.getLastModificationTime().toMilliseconds());
    }

    return entries;
}

// A temporary folder in which the old fixed names of the LV2 home are taken
// by someone else's folders: one holding an LV2 bundle of Tonkel without
// samples, one holding a file.
juce::File temporaryFolderWithOldNamesTaken (const ScratchFolder& scratch, ModuleFormat lv2)
{
    const auto tmp = scratch / "tmp";
    tonkel::host::copyModule (builtModule (lv2), lv2, tmp.getChildFile ("tonkel-lv2-home/.lv2"));
    tmp.getChildFile ("tonkel-lv2-home/.lv2/Tonkel.lv2/Tonkel").createDirectory();
    tmp.getChildFile ("tonkel-lv2-home2").createDirectory();
    tmp.getChildFile ("tonkel-lv2-home2/someone-else.txt").replaceWithText ("not Tonkel's\n");
    return tmp;
}

bool lv2Built()
{
    return isBuilt (ModuleFormat::lv2);
}

// The render tool finds an LV2 plug-in by its URI, so an installed copy of
// the same plug-in is visible to its hosting too. The bundle asked for plays
// (here the only one with samples), and lilv's notice about the copy it
// ignores is not passed on. The copy is put in /usr/local/lib/lv2 inside a
// mount namespace of the tool's own, so the machine's folders stay as they are.
TEST (RenderTool, Lv2PlaysTheRequestedBundleNotAnInstalledCopy)
{
    if (! lv2Built())
        GTEST_SKIP() << "no LV2 module built";

    ScratchFolder scratch;
    const auto system = scratch / "usr-local-lib";
    const auto installed = tonkel::host::copyModule (builtModule (ModuleFormat::lv2), ModuleFormat::lv2, system.getChildFile ("lv2"));
    installed.getChildFile ("Tonkel").createDirectory(); // an empty kit: it would play silence

    if (runCommand ({ "unshare", "-m", "true" }).exitCode != 0)
        GTEST_SKIP() << "no mount namespace can be made here (it takes root)";

    const auto requested = tonkel::host::copyModule (builtModule (ModuleFormat::lv2), ModuleFormat::lv2, scratch / "mine");
    writeConstantKit (requested, { 0 }, levelOfSound);
    const auto tmp = temporaryFolderWithOldNamesTaken (scratch, ModuleFormat::lv2);
    const auto before = snapshot (tmp);
    const auto midi = writeMidi (scratch / "score.mid", { { 0.5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) } });
    const auto out = scratch / "score.wav";

    RunIn in;
    in.environment = { "TMPDIR=" + tmp.getFullPathName() };
    in.wrapper = { "unshare", "-m", "sh", "-c", "mount --bind \"$0\" /usr/local/lib && exec \"$@\"", system.getFullPathName() };
    const auto result = renderScore (requested, midi, out, {}, in);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (result.output, "") << "--quiet, so any line is a warning";

    const auto reader = openWav (out);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const auto at = (int) std::lround (0.5 * 44100.0) + 838 + 1000;
    EXPECT_NEAR (audio.getSample (0, at), levelOfSound (0, 60), 1.0e-6f);

    EXPECT_EQ (snapshot (tmp), before) << "the tool used or changed folders that were not its own";
}

// The partial files a render writes beside its output, left in folder.
juce::Array<juce::File> partialFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, ".*.part");
}

// The LV2 home is made by mkdtemp and removed on every way out: done, failed,
// or stopped by a signal while it reads its kit (the tests' slow disk holds
// every open of a kit file until the signal comes).
// Folders that already hold the old fixed names are neither used nor touched.
// An output file that existed before a failure stays as it was; a new one
// appears only when the render is done.
TEST (RenderTool, RemovesItsPrivateFolderOnEveryExit)
{
    if (! lv2Built())
        GTEST_SKIP() << "no LV2 module built";

    ScratchFolder scratch;
    const auto withKit = tonkel::host::copyModule (builtModule (ModuleFormat::lv2), ModuleFormat::lv2, scratch / "with-kit");
    writeConstantKit (withKit, { 0 }, levelOfSound);

    // A bundle whose manifest names a plug-in that its description does not hold.
    const auto wrongUri = tonkel::host::copyModule (builtModule (ModuleFormat::lv2), ModuleFormat::lv2, scratch / "wrong-uri");
    const auto manifest = wrongUri.getChildFile ("manifest.ttl");
    manifest.replaceWithText (manifest.loadFileAsString().replace (juce::String ("<") + tonkel::formats::lv2Uri + ">", "<urn:brasswren:nothing-here>"));

    const auto midi = writeMidi (scratch / "score.mid", { { 0.5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) } });
    const auto out = scratch / "score.wav";

    const struct
    {
        const char* what;
        juce::File module;
        int signal; // sent once the private folder exists; 0: none
        int exitCode;
        bool outputExisted = false;
    } rows[] = {
        { "rendered", withKit, 0, 0 },
        { "failed to load", wrongUri, 0, 1 },
        { "failed to load over an earlier output", wrongUri, 0, 1, true },
        { "stopped by SIGTERM", withKit, SIGTERM, -1 },
        { "stopped by SIGINT", withKit, SIGINT, -1 },
        { "stopped by SIGTERM over an earlier output", withKit, SIGTERM, -1, true },
        { "stopped by SIGHUP over an earlier output", withKit, SIGHUP, -1, true },
    };
    const juce::String previousOutput ("the output of an earlier render");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto tmp = temporaryFolderWithOldNamesTaken (scratch, ModuleFormat::lv2);
        const auto before = snapshot (tmp);
        const auto log = scratch / "log.txt";

        if (row.outputExisted)
            out.replaceWithText (previousOutput);

        RunIn in;
        in.environment = { "TMPDIR=" + tmp.getFullPathName() };
        if (row.signal != 0)
            in.environment.addArray ({ "LD_PRELOAD=" TONKEL_TESTS_OPEN_GATE, "TONKEL_OPEN_MATCH=" + withKit.getFullPathName() + "/Tonkel/",
                                       "TONKEL_OPEN_GATE=" + (scratch / "never-opened").getFullPathName() });
        const auto command = renderCommand ({ "--module", row.module.getFullPathName(), "--midi", midi.getFullPathName(),
                                              "--out", out.getFullPathName(), "--wait", "60" }, in);

        std::vector<std::string> argStrings;
        for (const auto& a : command)
            argStrings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : argStrings)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        ASSERT_EQ (spawned, 0);

        if (row.signal != 0)
        {
            // The private folder and the partial output exist while it reads.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
            auto privateFolders = [&] { return tmp.findChildFiles (juce::File::findDirectories, false, "tonkel-lv2-home-*").size(); };
            while (privateFolders() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            EXPECT_EQ (privateFolders(), 1);
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            EXPECT_EQ (partialFilesIn (scratch.get()).size(), 1);
            kill (pid, row.signal);
        }

        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);

        if (row.signal != 0)
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == row.signal) << "status " << status << "\n" << log.loadFileAsString();
        else
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == row.exitCode) << "status " << status << "\n" << log.loadFileAsString();

        if (row.outputExisted)
            EXPECT_EQ (out.loadFileAsString(), previousOutput) << "a failed run changed the existing output file";
        else
            EXPECT_EQ (out.exists(), row.exitCode == 0) << "an unfinished output file was left behind";

        EXPECT_TRUE (partialFilesIn (scratch.get()).isEmpty()) << "a partial output file was left behind";

        EXPECT_EQ (snapshot (tmp), before) << "a folder was left behind, or a folder of someone else's was used or changed";
        out.deleteFile();
        tmp.deleteRecursively (false);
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

    // Both give the same exit statuses: the rows of --help's last part, and
    // the manual page's tags in its own section.
    std::set<int> helpStatuses, manualStatuses;
    for (const auto& line : juce::StringArray::fromLines (help.fromFirstOccurrenceOf ("Exit status:\n", false, false)))
        if (line.startsWith ("  ") && line.trimStart().containsAnyOf ("0123456789"))
            helpStatuses.insert (line.trimStart().getIntValue());
    for (const auto& line : juce::StringArray::fromLines (source.fromFirstOccurrenceOf (".SH EXIT STATUS", false, false)
                                                                .upToFirstOccurrenceOf (".SH ", false, false)))
        if (line.startsWith (".B ") && line.substring (3).containsOnly ("0123456789"))
            manualStatuses.insert (line.substring (3).getIntValue());
    EXPECT_EQ (helpStatuses, (std::set<int> { 0, 1, 2, 3, 4 })) << help;
    EXPECT_EQ (manualStatuses, helpStatuses);

    // Both list every place searched, in the hosting library's order.
    for (const auto format : tonkel::host::allFormats())
    {
        const auto& info = tonkel::host::infoOf (format);
        SCOPED_TRACE (info.name);
        juce::StringArray places { juce::String ("$HOME/") + info.homeFolder + "/" + info.moduleName };
        for (const auto& folder : tonkel::host::systemFolders (format))
            places.add (folder + "/" + info.moduleName);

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

// Every failure says what went wrong in one sentence, writes no "wrote" line,
// and leaves the user's previous output as it was: nothing of a failed render
// takes its place, or is left beside it.
TEST (RenderTool, FailsClearly)
{
    ScratchFolder scratch;
    const auto notMidi = scratch / "not-midi.mid";
    notMidi.replaceWithText ("this is not a MIDI file\n");
    const auto notModule = scratch / "NotAPlugin.so";
    notModule.replaceWithText ("not a shared library\n");
    const auto out = scratch / "out.wav";
    const juce::String previousOutput ("the output of an earlier render");

    // A file that may not be read; root may read anything, so the tool then
    // runs as nobody.
    const auto unreadable = writeMidi (scratch / "unreadable.mid", { { 0.5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) } });
    ASSERT_EQ (chmod (unreadable.getFullPathName().toRawUTF8(), 0), 0);
    RunIn asNobody;
    if (geteuid() == 0)
        asNobody.wrapper = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };

    // The largest time a MIDI file can give (the longest delta, 0x0fffffff
    // ticks, 78 hours at 480 a quarter note): a file of a few bytes whose
    // end-of-track lies there, and one whose single note does.
    constexpr double largestTick = 268435455.0;
    const auto latest = [&scratch] (const char* name, const TimedEvents& events)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        juce::MidiMessageSequence track;
        for (const auto& [ticks, message] : events)
            track.addEvent (message, ticks);
        midi.addTrack (track);
        const auto file = scratch / name;
        juce::FileOutputStream stream (file);
        midi.writeTo (stream);
        return file.getFullPathName();
    };
    const auto lateEnd = latest ("late-end.mid", { { 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) },
                                                   { largestTick, juce::MidiMessage::endOfTrack() } });
    const auto lateNote = latest ("late-note.mid", { { largestTick, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) } });

    const auto module = builtModule (ModuleFormat::vst3).getFullPathName();
    const auto demo = demoMidi().getFullPathName();
    const auto outPath = out.getFullPathName();

    // A home with no module in it; the system folders must hold none either.
    const auto emptyHome = scratch / "empty-home";
    emptyHome.createDirectory();
    const auto systemCopy = tonkel::host::findInstalledModule (ModuleFormat::vst3, emptyHome);

    // The demo's output, to find where its last bytes lie.
    const auto complete = scratch / "complete.wav";
    ASSERT_EQ (runRenderTool ({ "--module", module, "--midi", demo, "--out", complete.getFullPathName() }).exitCode, 0);
    const auto completeSize = complete.getSize();
    complete.deleteFile();

    // A file size limit that cuts the last write, which the stream only makes
    // when the file is complete; SIGXFSZ ignored, as a disk that fills up
    // sends no signal either.
    RunIn cutShort;
    cutShort.quiet = false;
    cutShort.wrapper = { "sh", "-c", "trap '' XFSZ; exec prlimit --fsize=$0 \"$@\"", juce::String (completeSize - 460) };

    const struct
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        juce::String message;
        RunIn in = {};
    } rows[] = {
        { "missing module", { "--module", (scratch / "Nowhere.vst3").getFullPathName(), "--midi", demo, "--out", outPath }, 1, "does not exist" },
        { "module that does not load", { "--module", notModule.getFullPathName(), "--midi", demo, "--out", outPath }, 1, "cannot be loaded" },
        { "VST2 module given as VST3", { "--module", notModule.getFullPathName(), "--format", "vst3", "--midi", demo, "--out", outPath }, 1, "not a VST3 bundle" },
        { "missing MIDI file", { "--module", module, "--midi", (scratch / "none.mid").getFullPathName(), "--out", outPath }, 1, "does not exist" },
        { "bad MIDI file", { "--module", module, "--midi", notMidi.getFullPathName(), "--out", outPath }, 1, "not a valid Standard MIDI File" },
        { "unreadable MIDI file", { "--module", module, "--midi", unreadable.getFullPathName(), "--out", outPath }, 1,
          "cannot read MIDI file " + unreadable.getFullPathName() + ": Permission denied", asNobody },
        { "MIDI file that is a folder", { "--module", module, "--midi", scratch.get().getFullPathName(), "--out", outPath }, 1,
          "cannot read MIDI file " + scratch.get().getFullPathName() + ": it is a folder" },
        { "end-of-track at the largest tick", { "--module", module, "--midi", lateEnd, "--out", outPath }, 4,
          lateEnd + " lasts 77 h 40 min with its tail, longer than --max-length (3600 s) allows; raise --max-length to render it" },
        { "a note at the largest tick", { "--module", module, "--midi", lateNote, "--out", outPath, "--max-length", "86400" }, 4,
          lateNote + " lasts 77 h 40 min with its tail, longer than --max-length (86400 s) allows" },
        { "longer than a float WAV file holds", { "--module", module, "--midi", lateEnd, "--out", outPath, "--bits", "32", "--max-length", "1000000" }, 4,
          "the music is too long for a 32-bit float WAV file (at most 3 h 22 min at 44100 Hz); --bits 24 writes it" },
        { "output folder missing", { "--module", module, "--midi", demo, "--out", (scratch / "no/such/dir/out.wav").getFullPathName() }, 1, "cannot write" },
        { "output is a folder", { "--module", module, "--midi", demo, "--out", scratch.get().getFullPathName() }, 1, "cannot write" },
        { "output is a device", { "--module", module, "--midi", demo, "--out", "/dev/null" }, 1, "cannot write /dev/null: it is not a regular file" },
        { "disk full at the last write", { "--module", module, "--midi", demo, "--out", outPath }, 1, "writing " + outPath + " failed", cutShort },
        { "no module given, none installed", { "--midi", demo, "--out", outPath }, 1,
          "looked for:\n  " + emptyHome.getFullPathName() + "/.vst3/Tonkel.vst3\n  /usr/lib/vst3/Tonkel.vst3\n"
          "  /usr/local/lib/vst3/Tonkel.vst3\npass --module PATH", { emptyHome, {} } },
        { "no MIDI file given", { "--module", module, "--out", outPath }, 2, "--midi is required" },
        { "MIDI file given twice", { demo, "--midi", demo, "--module", module, "--out", outPath }, 2, "give the MIDI file once" },
        { "two MIDI files on their own", { demo, demo, "--module", module, "--out", outPath }, 2, "unexpected argument" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        if (row.in.home == emptyHome && systemCopy != juce::File())
        {
            std::cout << "[  SKIPPED ] row \"" << row.what << "\": Tonkel is installed at "
                      << systemCopy.getFullPathName() << "\n";
            continue;
        }

        out.replaceWithText (previousOutput);
        auto in = row.in;
        in.quiet = false;
        const auto result = runRenderTool (row.args, in);
        EXPECT_EQ (result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (row.message)) << result.output;
        EXPECT_FALSE (result.output.contains ("wrote")) << result.output;
        EXPECT_EQ (out.loadFileAsString(), previousOutput) << "a failed run changed the existing output file";
        EXPECT_TRUE (partialFilesIn (scratch.get()).isEmpty()) << "a failed run left a partial file behind";
    }
}

// A bad option of any kind gets one short line in one form, the usage and a
// pointer to --help, as the program's own command line does; never the
// whole help.
TEST (RenderTool, RefusesBadOptionsInOneShortForm)
{
    const auto demo = demoMidi().getFullPathName();

    const struct
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    } rows[] = {
        { "a number that is not one", { "--rate", "fast" }, "--rate expects a number from 8000 to 384000, not \"fast\"" },
        { "a number out of range", { "--tail", "-1" }, "--tail expects a number from 0 to 600, not \"-1\"" },
        { "a wait out of range", { "--wait", "601" }, "--wait expects a number from 0 to 600, not \"601\"" },
        { "a length out of range", { "--max-length", "0" }, "--max-length expects a number from 1 to 1000000, not \"0\"" },
        { "a whole number that is not one", { "--block", "1.5" }, "--block expects a whole number from 1 to 65536, not \"1.5\"" },
        { "a negative sound", { "--program", "-1" }, "--program expects a whole number from 0 to 14, not \"-1\"" },
        { "a sound past the last", { "--sound", "15" }, "--sound expects a whole number from 0 to 14, not \"15\"" },
        { "a format that is not one", { "--format", "aiff" }, "--format expects vst3, vst2 or lv2, not \"aiff\"" },
        { "a switch that is not on or off", { "--limit", "maybe" }, "--limit expects on or off, not \"maybe\"" },
        { "a bit depth not written", { "--bits", "20" }, "--bits expects 16, 24 or 32, not \"20\"" },
        { "a value missing", { "--rate" }, "--rate needs a value" },
        { "an unknown short option", { "-V" }, "unknown option -V" },
        { "an unknown long option", { "--bogus" }, "unknown option --bogus" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto args = juce::StringArray { demo };
        args.addArray (row.args);
        const auto run = runTool (renderCommand (args, { {}, {}, false }));

        EXPECT_EQ (run.exitCode, 2);
        EXPECT_EQ (run.out, "");
        EXPECT_EQ (run.err, juce::String ("tonkel-render: ") + row.message + "\n"
                            "usage: tonkel-render [options] MIDIFILE\n"
                            "       tonkel-render [options] --midi MIDIFILE\n"
                            "(tonkel-render --help tells more)\n");
    }
}

} // namespace
