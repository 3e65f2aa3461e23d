// Checks on the default kit as the generator program writes it to disk.

#include "KitSynth.h"
#include "SignalAnalysis.h"
#include "WavReader.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tonkel::kitgen;
using namespace tonkel::kittest;

namespace
{

// The exit code stays -1 when no pipe could be opened, a value none of the tests accept.
struct ProgramRun
{
    int exitCode = -1;
    std::string output;   // stdout and stderr together
};

// The text goes through a shell, so callers quote each path themselves and may put several
// arguments into one string.
ProgramRun runKitgen (const std::string& arguments)
{
    ProgramRun run;
    const std::string command = std::string ("'") + TONKEL_KITGEN_EXE + "' " + arguments + " 2>&1";
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[256];
        // Reading to the end before pclose keeps the child from blocking on a full pipe. A line
        // longer than 255 characters arrives in pieces that join up again.
        while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
            run.output += buffer;
        const int status = pclose (pipe);
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    return run;
}

// Single quotes keep spaces and shell signs literal; the path itself must contain no single quote.
std::string quoted (const fs::path& p) { return "'" + p.string() + "'"; }

// Only builds the name; creating and removing the folder is up to the user of it. The process id
// separates test programs running side by side, the tag separates uses within one.
fs::path scratchFolder (const std::string& tag)
{
    return fs::temp_directory_path() / ("tonkel-kit-tests-" + std::to_string (getpid()) + "-" + tag);
}

// Turns the steady stretch from seconds into sample indexes, cutting off fractions: at 44100 Hz,
// 0.25 s becomes 11025.
Span steadySpan (int sound)
{
    const SoundInfo& info = soundInfo (sound);
    return { (size_t) (info.steadyBegin * kSampleRate), (size_t) (info.steadyEnd * kSampleRate) };
}

double dbfs (double linear) { return 20.0 * std::log10 (linear); }

} // namespace

//==============================================================================
// One generator run into a fresh, not yet existing nested folder, shared by the tests.
class GeneratedKit : public ::testing::Test
{
protected:
    struct Recording
    {
        int sound;
        int note;
        std::string name;
        std::vector<std::uint8_t> bytes;
        WavFile wav;
        std::vector<double> x;   // samples scaled to [-1, 1)
    };

    // Runs once before the suite's first test. Nothing is asserted here: a missing file leaves
    // empty bytes and an error in its WavFile, and the tests report that.
    static void SetUpTestSuite()
    {
        root = scratchFolder ("main");
        folder = root / "plugin" / "Tonkel";
        run = runKitgen (quoted (folder));

        // The vector is static and outlives a repeat of the suite in one process; without this, a
        // second pass would append behind the old recordings.
        recordings.clear();
        // recording() computes its index from this order, sounds outside and notes inside, so both
        // must change together.
        for (int sound = 0; sound < kNumSounds; ++sound)
            for (int note = kFirstNote; note <= kLastNote; ++note)
            {
                Recording r { sound, note, sampleFileName (sound, note), {}, {}, {} };
                r.bytes = readBytes (folder / r.name);
                r.wav = parseWav (r.bytes);
                // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
                for (auto s : r.wav.samples)
                    r.x.push_back (s / 32768.0);
                recordings.push_back (std::move (r));
            }
    }

    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all (root, ignored);
    }

    static const Recording& recording (int sound, int note)
    {
        // With 21 notes from 59 up, sound 3 and note 64 give 3 * 21 + 64 - 59 = 68. Nothing is
        // range checked.
        return recordings[(size_t) (sound * kNumNotes + note - kFirstNote)];
    }

    // GoogleTest builds a new fixture object for each test, so what the tests share has to be
    // static.
    static inline fs::path root, folder;
    static inline ProgramRun run;
    static inline std::vector<Recording> recordings;
};

TEST_F (GeneratedKit, WritesExactlyTheNamedFilesAndReportsSuccess)
{
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find ("315 files"), std::string::npos) << run.output;

    std::set<std::string> expected, found;
    for (const auto& r : recordings)
        expected.insert (r.name);
    for (const auto& entry : fs::directory_iterator (folder))
        found.insert (entry.path().filename().string());

    // 15 sounds times 21 notes. A set drops duplicates, so this also shows that no two recordings
    // share a name.
    EXPECT_EQ (expected.size(), 315u);
    EXPECT_EQ (found, expected);
    EXPECT_TRUE (expected.count ("00_59.wav") && expected.count ("03_64.wav") && expected.count ("14_79.wav"));
}

TEST_F (GeneratedKit, EveryFileIsMono16BitPcmAt44100HzOfAtMostOneSecond)
{
    for (const auto& r : recordings)
    {
        SCOPED_TRACE (r.name);
        ASSERT_EQ (r.wav.error, "");
        EXPECT_EQ (r.wav.format, 1);
        EXPECT_EQ (r.wav.channels, 1);
        EXPECT_EQ (r.wav.sampleRate, 44100u);
        EXPECT_EQ (r.wav.byteRate, 88200u);
        EXPECT_EQ (r.wav.blockAlign, 2);
        EXPECT_EQ (r.wav.bitsPerSample, 16);
        EXPECT_LE (r.wav.samples.size(), 44100u);
        // rms reads up to the span's end without a bounds check, so the later measurements need
        // files at least this long.
        EXPECT_GE (r.wav.samples.size(), steadySpan (r.sound).end);
    }
}

TEST_F (GeneratedKit, PeaksStayBelowMinusOneDbfsAndBothEndsAreFaded)
{
    // 32767 * 10^(-0.05) is 29203.6, cut to 29203.
    const int peakLimit = (int) std::floor (32767.0 * std::pow (10.0, -1.0 / 20.0));   // -1 dBFS
    const int nearZero = 33;                                                            // -60 dBFS

    for (const auto& r : recordings)
    {
        SCOPED_TRACE (r.name);
        ASSERT_FALSE (r.wav.samples.empty());
        int peakValue = 0;
        // Widening to int first lets abs handle -32768, whose positive value does not fit 16 bits.
        for (auto s : r.wav.samples)
            peakValue = std::max (peakValue, std::abs ((int) s));

        EXPECT_LE (peakValue, peakLimit);
        EXPECT_GT (peakValue, 1000) << "practically silent"; // about -30 dBFS; the kit sits low so chords have headroom
        EXPECT_LE (std::abs ((int) r.wav.samples.front()), nearZero);
        EXPECT_LE (std::abs ((int) r.wav.samples.back()), nearZero);
    }
}

TEST_F (GeneratedKit, EveryNoteSitsWithinTenCentsOfItsEqualTemperedPitch)
{
    double worst = 0.0;

    for (const auto& r : recordings)
    {
        SCOPED_TRACE (r.name);
        // Note 69 is 440 Hz and 12 notes double it, so 81 gives 880 Hz. Ten cents at 440 Hz are
        // about 2.5 Hz.
        const double expected = 440.0 * std::pow (2.0, (r.note - 69) / 12.0);
        const Span steady = steadySpan (r.sound);

        // The period search alone already rules out octave and fifth errors ...
        EXPECT_NEAR (centsBetween (yinPitch (r.x, steady, kSampleRate), expected), 0.0, 50.0);

        // ... and the refined fundamental must sit on the note.
        const double cents = centsBetween (fundamentalHz (r.x, steady, kSampleRate), expected);
        // A failed measurement returns 0 Hz, which becomes minus infinity cents and fails here.
        EXPECT_NEAR (cents, 0.0, 10.0);
        worst = std::max (worst, std::fabs (cents));
    }

    RecordProperty ("worst_cents", std::to_string (worst));
}

TEST_F (GeneratedKit, NotesOfEachSoundAreEquallyLoudOverTheSteadyPart)
{
    // Notes are compared within one sound only, so sounds may differ in level. 1 dB is an
    // amplitude ratio of about 1.12.
    const double toleranceDb = 1.0;

    for (int sound = 0; sound < kNumSounds; ++sound)
    {
        SCOPED_TRACE (soundName (sound));
        std::vector<double> levels;
        for (int note = kFirstNote; note <= kLastNote; ++note)
            levels.push_back (dbfs (rms (recording (sound, note).x, steadySpan (sound))));

        const auto [quietest, loudest] = std::minmax_element (levels.begin(), levels.end());
        EXPECT_LE (*loudest - *quietest, toleranceDb);
        EXPECT_GT (*quietest, -30.0);
    }
}

TEST_F (GeneratedKit, FifteenSoundsHaveMeasurablyDifferentTimbres)
{
    // Features of each sound's A4 recording: spectral centroid and onset centroid (octaves),
    // tonal share, ten-harmonic profile (unit vector), attack and decay (decades), length (s).
    // Each pair must be this far apart; the closest pair of the kit is about 0.43.
    const double minDistance = 0.3;
    std::vector<std::vector<double>> features;

    for (int sound = 0; sound < kNumSounds; ++sound)
        features.push_back (timbreFeatures (recording (sound, 69).x, steadySpan (sound), 440.0, kSampleRate));

    // Starting b after a visits each pair once: 15 sounds make 105 pairs.
    for (int a = 0; a < kNumSounds; ++a)
        for (int b = a + 1; b < kNumSounds; ++b)
        {
            double sum = 0.0;
            // Euclidean distance over the 16 features. Attack is a log10, so a tenfold difference
            // in attack alone already counts 1.0.
            for (size_t i = 0; i < features[(size_t) a].size(); ++i)
            {
                const double d = features[(size_t) a][i] - features[(size_t) b][i];
                sum += d * d;
            }
            EXPECT_GE (std::sqrt (sum), minDistance) << soundName (a) << " vs " << soundName (b);
        }
}

TEST_F (GeneratedKit, ASecondRunWritesIdenticalBytesAndItsStamp)
{
    const fs::path again = scratchFolder ("again");
    const fs::path stamp = again / "kit.stamp";
    fs::create_directories (again);

    const ProgramRun second = runKitgen ("--stamp " + quoted (stamp) + " " + quoted (again / "kit"));
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (fs::is_regular_file (stamp));

    // Byte equality covers header and samples. A file the second run left out reads as empty and
    // so differs.
    for (const auto& r : recordings)
        EXPECT_TRUE (readBytes (again / "kit" / r.name) == r.bytes) << r.name << " differs between runs";

    fs::remove_all (again);
}

//==============================================================================
TEST (KitgenCommandLine, RefusesBadUseWithAMessageAndFailureExitCode)
{
    const fs::path scratch = scratchFolder ("cli");
    fs::create_directories (scratch);
    // An ordinary file where a folder is asked for makes the creation fail, both at the path
    // itself and below it.
    const fs::path aFile = scratch / "not-a-folder";
    std::ofstream (aFile) << "x";

    struct Case
    {
        std::string arguments;
        int exitCode;
        std::string message;
    };

    const Case cases[] = {
        { "", 2, "no output folder" },
        { "--stamp", 2, "--stamp needs a file name" },
        { "--colour " + quoted (scratch / "out"), 2, "unknown option" },
        { quoted (scratch / "a") + " " + quoted (scratch / "b"), 2, "exactly one output folder" },
        { quoted (aFile), 1, "cannot create folder" },
        { quoted (aFile / "kit"), 1, "cannot create folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("arguments: " + c.arguments);
        const ProgramRun run = runKitgen (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_NE (run.output.find (c.message), std::string::npos) << run.output;
    }

    // The arguments must be refused before anything is created: "a" alone would be a valid folder,
    // but the second one spoils the call.
    EXPECT_FALSE (fs::exists (scratch / "out"));
    EXPECT_FALSE (fs::exists (scratch / "a"));
    fs::remove_all (scratch);
}

// Half steps round upwards: 0.5 * 32767 = 16383.5 gives 16384, while -16383.5 gives -16383. Both
// signs clip at a magnitude of 32767, and NaN becomes 0.
TEST (WavEncoding, RoundsToNearestAndClipsSymmetrically)
{
    struct Case
    {
        float in;
        std::int16_t out;
    };

    const Case cases[] = {
        { 0.0f, 0 },          { 1.0e-6f, 0 },         { 0.5f, 16384 },       { -0.5f, -16383 },
        { 1.0f, 32767 },      { -1.0f, -32767 },      { 1.5f, 32767 },       { -3.0f, -32767 },
        { std::nanf (""), 0 },
    };

    std::vector<float> input;
    for (const auto& c : cases)
        input.push_back (c.in);

    // Encoder and reader run back to back; the sizes must agree before samples can be matched to
    // cases by index.
    const WavFile wav = parseWav (encodeWav16Mono (input, 44100));
    ASSERT_EQ (wav.error, "");
    ASSERT_EQ (wav.samples.size(), input.size());

    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ (wav.samples[i], cases[i].out) << "input " << cases[i].in;
}
