// tonkel-kit, run as a user runs it: recordings written to disk, the built
// program started as a process, its files read back and measured.
#include "Level.h"
#include "Names.h"
#include "SignalAnalysis.h"
#include "model/TonkelModel.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

// POSIX leaves this declaration to the program; runProgram copies the inherited variables from it.
extern char** environ;

namespace
{
namespace fs = std::filesystem;
namespace model = tonkel::model;
using namespace tonkel::kittool;
using tonkel::kittest::Span;

constexpr double twoPi = 6.283185307179586;

// Owns a new folder with a unique name and deletes it with everything inside, even when an ASSERT
// leaves the test early. Copies would share the folder and delete it with the first one to go, so
// pass it by reference.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        // mkdtemp writes the real name over the six X characters, so it needs a changeable string,
        // and the path is taken from that string afterwards.
        std::string pattern = (fs::temp_directory_path() / "tonkel-kit-test-XXXXXX").string();
        path = ::mkdtemp (pattern.data()) != nullptr ? fs::path (pattern) : fs::path();
    }
    ~ScratchFolder() { fs::remove_all (path); }
    fs::path operator/ (const std::string& name) const { return path / name; }

    fs::path path;
};

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as they are,
// so contents can be compared exactly.
std::string readText (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before a program
// is started to read it.
void writeText (const fs::path& file, const std::string& text) { std::ofstream (file, std::ios::binary) << text; }

struct Run
{
    int status = -1;
    std::string out, err;
};

// The program with the environment given, and a file-size limit if given.
// XDG_DATA_HOME is always the scratch folder's unless given: no run touches
// the user's own folder.
Run runProgram (const std::string& program, std::vector<std::string> args, const fs::path& scratch,
                const std::vector<std::string>& environment, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    std::vector<std::string> env;
    // Drops the two inherited variables that choose folders, so the settings of whoever runs the
    // tests cannot change a result. What the test passes in is added afterwards.
    for (auto** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind ("XDG_DATA_HOME=", 0) != 0 && std::string (*e).rfind ("TONKEL_KIT_DIR=", 0) != 0)
            env.emplace_back (*e);
    env.insert (env.end(), environment.begin(), environment.end());
    if (std::none_of (environment.begin(), environment.end(), [] (auto& e) { return e.rfind ("XDG_DATA_HOME=", 0) == 0; }))
        env.push_back ("XDG_DATA_HOME=" + (scratch / "data").string());

    // By convention the first argument is the program itself.
    args.insert (args.begin(), program);
    // These arrays point into the strings of args and env, so neither vector may change from here
    // until execve. Both end with a null pointer, as execve requires.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // Output goes to files instead of pipes, so a long text cannot block the child, and the
    // program sees no terminal.
    const auto out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    Run run;
    const auto pid = ::fork();
    if (pid == 0)
    {
        const auto o = ::open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), e = ::open (err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2 (o, 1);
        ::dup2 (e, 2);
        // The limit survives execve and binds only the child. A write beyond it raises SIGXFSZ, or
        // fails with "File too large" where that signal is ignored. If the program cannot be
        // started, the child leaves with 127, as a shell would report it.
        const rlimit limit { fileSizeLimit, fileSizeLimit };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::execve (program.c_str(), argv.data(), envp.data());
        ::_exit (127);
    }

    int status = 0;
    ::waitpid (pid, &status, 0);
    // A death by signal is mapped the way shells do it: signal 9 gives 137, which cannot be
    // mistaken for one of the tool's own statuses 0 to 4.
    run.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    // Read only after waitpid, when the child has written all it will write.
    run.out = readText (out);
    run.err = readText (err);
    return run;
}

// The folders of one test, all below a scratch folder of its own. These are only paths: a test
// that needs own, kit or data to exist creates it.
struct Home
{
    ScratchFolder scratch;
    // Members are built in the order they are declared, so scratch must stand before data, and
    // data before own.
    fs::path data = scratch / "data", own = data / "tonkel" / "own", kit = scratch / "kit";

    // Sets both folder variables, so the tool looks at this test's kit even when that folder does
    // not exist.
    Run kitTool (const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) const
    {
        return runProgram (TONKEL_KIT_TOOL, args, scratch.path, { "XDG_DATA_HOME=" + data.string(), "TONKEL_KIT_DIR=" + kit.string() }, fileSizeLimit);
    }
};

// Every file of a folder with its contents: what a failed run must not change.
std::map<std::string, std::string> snapshot (const fs::path& folder)
{
    // A missing folder gives an empty map. Hidden names are listed too, so a leftover temporary
    // file shows up as a difference, and a folder among the entries counts by its name.
    std::map<std::string, std::string> files;
    if (fs::is_directory (folder))
        for (const auto& entry : fs::directory_iterator (folder))
            files[entry.path().filename().string()] = readText (entry.path());
    return files;
}

struct Sound
{
    double rate = 0.0;
    int channels = 0, format = 0;
    std::vector<double> left; // the first channel
    std::vector<std::vector<double>> all;
};

// A file that cannot be opened comes back with rate 0 and no samples, which the callers notice by
// checking the rate or the size.
Sound readSound (const fs::path& file)
{
    SF_INFO info {};
    Sound s;
    auto* f = sf_open (file.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return s;
    std::vector<double> interleaved ((std::size_t) (info.frames * info.channels));
    sf_readf_double (f, interleaved.data(), info.frames);
    sf_close (f);
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    s.all.resize ((std::size_t) info.channels);
    // Undoes the interleaving: with two channels, values 0, 2, 4 go to the first and 1, 3, 5 to
    // the second.
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        s.all[i % (std::size_t) info.channels].push_back (interleaved[i]);
    s.left = s.all[0];
    return s;
}

// Needs at least one channel, and all channels as long as the first. The ASSERT leaves only this
// function, so after a failure the calling test still runs on.
void writeSound (const fs::path& file, double rate, const std::vector<std::vector<float>>& channels, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_24)
{
    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = (int) channels.size();
    info.format = format;
    auto* f = sf_open (file.c_str(), SFM_WRITE, &info);
    ASSERT_NE (f, nullptr) << sf_strerror (nullptr);
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& c : channels)
            interleaved.push_back (c[i]);
    // This call counts frames, not single values: two channels of 44100 samples are 44100 frames.
    sf_writef_float (f, interleaved.data(), (sf_count_t) channels[0].size());
    sf_close (f);
}

// A recording of known pitch: 0.4 s of faint noise, then 3 s of a harmonic
// tone (five partials, falling 1/k) that starts in 5 ms, with noise 50 dB
// below it.
std::vector<std::vector<float>> harmonicTone (double hz, double rate, int channels)
{
    // A fixed seed makes the same recording on every run, so a measurement near its limit does not
    // pass one day and fail the next.
    std::mt19937 random (1234);
    std::normal_distribution<double> noise (0.0, 1.0);
    // At 44100 Hz the tone starts at sample 17640 of 149940.
    const auto lead = (std::size_t) (0.4 * rate), length = lead + (std::size_t) (3.0 * rate);
    std::vector<std::vector<float>> out ((std::size_t) channels, std::vector<float> (length));

    for (std::size_t i = 0; i < length; ++i)
    {
        double v = 0.0;
        if (i >= lead)
        {
            const auto t = (double) (i - lead) / rate;
            for (int k = 1; k <= 5; ++k)
                v += std::sin (twoPi * hz * k * t) / k;
            // The partials' amplitudes add up to at most 1 + 1/2 + 1/3 + 1/4 + 1/5 = 2.28, so 0.3
            // keeps the tone below 0.69 and far from clipping.
            v *= 0.3 * std::min (1.0, t / 0.005);
        }
        // Further channels carry the tone at 0.7 of the first one's level and noise of their own,
        // so the channels are not plain copies.
        for (int c = 0; c < channels; ++c)
            out[(std::size_t) c][i] = (float) ((c == 0 ? v : 0.7 * v) + 0.001 * noise (random));
    }

    return out;
}

// A Debian tool that converts a WAV file, or "" with the reason it cannot.
std::string convert (const fs::path& wav, const std::string& extension, fs::path& result)
{
    result = fs::path (wav).replace_extension (extension);
    std::string command;
    // Nothing to convert: the extension is unchanged, so the result is the input file itself.
    if (extension == ".wav")
        return {};
    if (extension == ".flac")
    {
        if (std::string (TONKEL_SOX).empty())
            return "sox is not installed";
        command = std::string (TONKEL_SOX) + " '" + wav.string() + "' '" + result.string() + "'";
    }
    if (extension == ".mp3")
    {
        if (std::string (TONKEL_LAME).empty())
            return "lame is not installed (scripts/install-deps.sh)";
        command = std::string (TONKEL_LAME) + " --quiet -b 192 '" + wav.string() + "' '" + result.string() + "'";
    }
    // A failed conversion also returns text, and the caller skips the test on any text instead of
    // failing it.
    return std::system (command.c_str()) == 0 ? std::string() : "failed: " + command;
}

//==============================================================================
struct MakeCase
{
    const char* name;
    const char* extension;
    int channels;
    double hz, rate;
    std::vector<std::string> options;
    const char* report; // what the first line says
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of raw bytes.
std::ostream& operator<< (std::ostream& s, const MakeCase& c) { return s << c.name; }

class Make : public testing::TestWithParam<MakeCase>
{
};

// 21 files, each a second of 24-bit 44.1 kHz WAV with the recording's
// channels, on its note's pitch within 2 cents (measured without aubio), at
// -24 dBFS RMS within 0.5 dB and peaks at or below -1 dBFS.
TEST_P (Make, WritesEveryNoteTunedAndLevelled)
{
    const auto& c = GetParam();
    Home home;
    const auto wav = home.scratch / "recording.wav";
    writeSound (wav, c.rate, harmonicTone (c.hz, c.rate, c.channels));
    fs::path recording;
    if (const auto why = convert (wav, c.extension, recording); ! why.empty())
        GTEST_SKIP() << why;

    // "cat" is given by name here; the report and the file names carry its number, 7.
    auto args = std::vector<std::string> { "make", "cat", recording.string() };
    args.insert (args.end(), c.options.begin(), c.options.end());
    const auto run = home.kitTool (args);
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.err, "");
    EXPECT_EQ (run.out.find ('\r'), std::string::npos) << "no progress bar when the output is no terminal";
    EXPECT_EQ (run.out.substr (0, std::string (c.report).size()), c.report) << run.out;
    EXPECT_NE (run.out.find ("wrote 21 files of Cat (sound 7)"), std::string::npos) << run.out;

    // The own folder did not exist before, so 21 entries mean one per note from 59 to 79.
    EXPECT_EQ (snapshot (home.own).size(), 21u) << "only the notes' files, nothing left aside";

    for (int note = model::lowestNote; note <= model::highestNote; ++note)
    {
        SCOPED_TRACE ("note " + std::to_string (note));
        const auto s = readSound (home.own / model::sampleFileName (7, note));
        ASSERT_EQ (s.rate, 44100.0);
        EXPECT_EQ (s.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        EXPECT_EQ (s.channels, c.channels);
        // The measurements below use fixed sample positions, so a shorter file has to stop the
        // test here.
        ASSERT_EQ (s.left.size(), 44100u);

        // From 0.1 s to 0.9 s, clear of the attack and of the fade at the end.
        const auto hz = tonkel::kittest::fundamentalHz (s.left, Span { 4410, 39690 }, s.rate);
        EXPECT_NEAR (tonkel::kittest::centsBetween (hz, noteHz (note)), 0.0, 2.0) << hz << " Hz";

        double sum = 0.0, peak = 0.0;
        for (const auto& channel : s.all)
            for (const auto v : channel)
                sum += v * v, peak = std::max (peak, std::abs (v));
        // The level is taken over all channels together, not for each one: in a stereo file the
        // quieter channel lies below the aim and the louder one above it.
        EXPECT_NEAR (dbfs (std::sqrt (sum / (double) (s.all.size() * s.left.size()))), targetRmsDbfs, 0.5);
        // The extra 0.01 dB leaves room for rounding to whole sample steps.
        EXPECT_LE (dbfs (peak), ceilingDbfs + 0.01);

        // The leading silence is gone and the fade ends on silence.
        EXPECT_GT (tonkel::kittest::rms (s.left, { 0, 2205 }), 0.02);
        // About -80 dBFS, so that a note does not end with a click.
        EXPECT_LT (std::abs (s.left.back()), 1.0e-4);
    }
}

// The detuned case checks the cents: 1200 * log2(445 / 440) is 19.6, reported as +20. With --root
// no pitch is searched for, so the report has to start with the "wrote" line instead of a "found"
// one.
INSTANTIATE_TEST_SUITE_P (
    Recordings, Make,
    testing::Values (
        MakeCase { "wav_mono_48k", ".wav", 1, 440.0, 48000.0, {}, "found A4 (69) +0 cents" },
        MakeCase { "wav_stereo_detuned", ".wav", 2, 445.0, 44100.0, {}, "found A4 (69) +20 cents" },
        MakeCase { "flac", ".flac", 1, 440.0, 44100.0, {}, "found A4 (69) +0 cents" },
        MakeCase { "mp3", ".mp3", 2, 440.0, 44100.0, {}, "found A4 (69) +0 cents" },
        MakeCase { "root_given", ".wav", 1, 440.0, 44100.0, { "--root", "A4" }, "wrote 21 files" }),
    [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
struct FailureCase
{
    const char* name;
    // Receives the path the recording is expected at. Left empty, no file is made there.
    std::function<void (const fs::path&)> write; // the recording, or nothing
    int status;
    const char* says;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Replaces the whole command line when not empty. As it comes after the size limit, a case
    // that sets it must spell out the limit as well.
    std::vector<std::string> args = {};
};

std::ostream& operator<< (std::ostream& s, const FailureCase& c) { return s << c.name; }

// Builds a 16-bit PCM file by hand, with a 44-byte header. The size it claims and the bytes that
// really follow are separate, so the header can promise more than the file holds.
std::vector<std::uint8_t> wavBytes (int channels, std::uint32_t dataBytes, std::size_t bytesPresent)
{
    std::vector<std::uint8_t> b;
    const auto text = [&b] (const char* t) { b.insert (b.end(), t, t + 4); };
    // Lowest byte first, as RIFF demands, whatever the byte order of the machine.
    const auto u32 = [&b] (std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back ((std::uint8_t) (v >> (8 * i))); };
    const auto u16 = [&b] (std::uint16_t v) { b.push_back ((std::uint8_t) v); b.push_back ((std::uint8_t) (v >> 8)); };
    // The RIFF size is the data plus the 36 header bytes after this field. For a claim of
    // 0xfffffff0 the unsigned sum wraps around to 20.
    text ("RIFF"); u32 (dataBytes + 36); text ("WAVE");
    text ("fmt "); u32 (16); u16 (1); u16 ((std::uint16_t) channels); u32 (44100); u32 (44100u * 2u * (std::uint32_t) channels);
    u16 ((std::uint16_t) (2 * channels)); u16 (16);
    text ("data"); u32 (dataBytes);
    std::mt19937 random (7);
    for (std::size_t i = 0; i < bytesPresent; ++i)
        b.push_back ((std::uint8_t) random());
    return b;
}

void writeBytes (const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
}

class Fails : public testing::TestWithParam<FailureCase>
{
};

// One line on stderr, its status, and the own folder as it was: the sound's
// previous files whole, nothing new beside them.
TEST_P (Fails, WithOneLineAndChangesNothing)
{
    const auto& c = GetParam();
    Home home;
    fs::create_directories (home.own);
    // Old files of the same sound stand where the run would write, so a half-finished replacement
    // shows in the comparison.
    for (int note = model::lowestNote; note <= model::highestNote; ++note)
        writeText (home.own / model::sampleFileName (7, note), "the previous file of note " + std::to_string (note));
    const auto recording = home.scratch / "recording";
    if (c.write)
        c.write (recording);
    // Taken after the recording is written, since one case also alters the own folder at that
    // point.
    const auto before = snapshot (home.own);

    const auto run = home.kitTool (c.args.empty() ? std::vector<std::string> { "make", "cat", recording.string() } : c.args,
                                   c.fileSizeLimit);
    EXPECT_EQ (run.status, c.status) << run.err;
    // Status 2, a wrong command line, prints five lines; the other failures print a single one.
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), c.status == 2 ? 5 : 1) << run.err;
    EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
    EXPECT_EQ (run.out.find ("wrote"), std::string::npos) << run.out;
    EXPECT_EQ (snapshot (home.own), before);
}

std::vector<float> constant (std::size_t n, float v) { return std::vector<float> (n, v); }

// Some sizes matter here. A 44-byte header cut to 30 ends in the middle of its fmt chunk. The huge
// claim of nearly 4 GB is backed by 64 bytes, just 16 stereo frames. One second of 24-bit mono
// takes 132300 bytes, so a limit of 100000 stops a note's file partway; the recording itself is
// written by the test process, which has no such limit.
INSTANTIATE_TEST_SUITE_P (
    Recordings, Fails,
    testing::Values (
        FailureCase { "missing", nullptr, 3, "cannot be opened: No such file" },
        FailureCase { "folder", [] (auto& f) { fs::create_directory (f); }, 3, "not a file" },
        FailureCase { "empty_file", [] (auto& f) { writeText (f, ""); }, 3, "not a recording that can be read" },
        FailureCase { "not_audio", [] (auto& f) { writeText (f, "#!/bin/sh\necho this is not a recording\n"); }, 3, "not a recording that can be read" },
        FailureCase { "truncated_header", [] (auto& f) { auto b = wavBytes (1, 88200, 0); b.resize (30); writeBytes (f, b); }, 3, "not a recording that can be read" },
        FailureCase { "no_samples", [] (auto& f) { writeBytes (f, wavBytes (1, 0, 0)); }, 3, "holds no sound" },
        FailureCase { "huge_data_size", [] (auto& f) { writeBytes (f, wavBytes (2, 0xfffffff0u, 64)); }, 3, "too short" },
        FailureCase { "four_channels", [] (auto& f) { writeSound (f, 44100, std::vector<std::vector<float>> (4, constant (4410, 0.1f))); }, 3, "4 channels" },
        FailureCase { "silence", [] (auto& f) { writeSound (f, 44100, { constant (88200, 0.0f) }); }, 3, "silence" },
        FailureCase { "noise_without_pitch", [] (auto& f)
                      {
                          // Two seconds of evenly spread noise have level but no period, so the
                          // run must give up with status 4 and point to --root rather than guess a
                          // note.
                          std::mt19937 random (3);
                          std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
                          std::vector<float> v (88200);
                          for (auto& x : v)
                              x = noise (random);
                          writeSound (f, 44100, { v });
                      }, 4, "--root" },
        FailureCase { "full_disk", [] (auto& f) { writeSound (f, 44100, harmonicTone (440.0, 44100, 1)); }, 1, "File too large", 100000 },
        FailureCase { "not_numbers", [] (auto& f) { writeSound (f, 44100, { std::vector<float> (4410, std::nanf ("")) }, SF_FORMAT_WAV | SF_FORMAT_FLOAT); }, 3, "not numbers" },
        FailureCase { "rate_too_high", [] (auto& f) { writeSound (f, 384000, { constant (38400, 0.1f) }); }, 3, "192000 Hz only" },
        // A folder in a note's place: the notes renamed before it are put back.
        FailureCase { "folder_in_a_notes_place", [] (auto& f)
                      {
                          writeSound (f, 44100, harmonicTone (440.0, 44100, 1));
                          // Rebuilds the path of the own folder from the recording's, which lies
                          // directly in the scratch folder, so it must follow the layout in Home.
                          const auto note = f.parent_path() / "data" / "tonkel" / "own" / model::sampleFileName (7, 70);
                          // The old file has to go first, as a folder cannot be created over it.
                          fs::remove (note);
                          fs::create_directory (note);
                      }, 1, "Is a directory" },
        FailureCase { "unknown_sound", nullptr, 2, "SOUND is a number", RLIM_INFINITY, { "make", "dragon", "x.wav" } },
        FailureCase { "bad_root", nullptr, 2, "--root expects a note", RLIM_INFINITY, { "make", "cat", "x.wav", "--root", "H4" } }),
    [] (const auto& row) { return std::string (row.param.name); });

// A disk that fills up while the notes are written: in a small tmpfs of a
// mount namespace of the run's own, where the machine allows one (root).
TEST (KitTool, FullDiskLeavesThePreviousSound)
{
    Home home;
    const auto recording = home.scratch / "recording.wav";
    writeSound (recording, 44100, harmonicTone (440.0, 44100, 2));
    // The script mounts over this folder, so it must exist beforehand.
    fs::create_directories (home.data);

    // $1 is the mount point, $2 the tool and $3 the recording; the extra "sh" after the script
    // fills $0. Status 99 marks a refused mount. The tool's status is saved before ls and cat run,
    // since they would overwrite it. In 400k one stereo file of about 265 kB fits, but a second
    // one does not.
    const std::string script = "mount -t tmpfs -o size=400k tmpfs \"$1\" || exit 99\n"
                               "mkdir -p \"$1/tonkel/own\" && echo previous > \"$1/tonkel/own/07_59.wav\"\n"
                               "XDG_DATA_HOME=\"$1\" \"$2\" make cat \"$3\"; status=$?\n"
                               "ls -A \"$1/tonkel/own\"; cat \"$1/tonkel/own/07_59.wav\"; exit $status\n";
    // Private propagation keeps the mount out of the rest of the machine, and it vanishes with the
    // last process of the namespace.
    const auto run = runProgram ("/usr/bin/unshare", { "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                                       home.data.string(), TONKEL_KIT_TOOL, recording.string() },
                                 home.scratch.path, {});
    // A machine that refuses the namespace or the mount, or has no unshare, skips the test instead
    // of failing it.
    if (run.status == 99 || run.status == 127 || run.status == 128 + 1 || run.err.find ("unshare") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << run.err;

    EXPECT_EQ (run.status, 1) << run.err;
    EXPECT_NE (run.err.find ("No space left on device"), std::string::npos) << run.err;
    // ls sorts its list, so a new 07_60.wav would stand between the old name and the old text.
    // Finding the two side by side shows that no later note stayed behind.
    EXPECT_NE (run.out.find ("07_59.wav\nprevious\n"), std::string::npos) << "the own folder afterwards:\n" << run.out;
    EXPECT_EQ (run.out.find (".part"), std::string::npos) << run.out;
}

// A sound that dies away at once has a peak far above its first second's RMS:
// the ceiling holds its peak, it stays quieter than the aim, and the report
// says so.
TEST (KitTool, PeakLimitWinsOverTheTargetLevel)
{
    Home home;
    const auto recording = home.scratch / "pluck.wav";
    std::vector<float> pluck (44100 * 2);
    for (std::size_t i = 0; i < pluck.size(); ++i)
    {
        const auto t = (double) i / 44100.0;
        // The sound falls to 1/e in 10 ms. Over one second its RMS is about -27 dBFS while its
        // peak is near full scale, so raising it to -24 would push the peak past the ceiling.
        pluck[i] = (float) (0.8 * std::exp (-t / 0.01) * (std::sin (twoPi * 440.0 * t) + 0.5 * std::sin (twoPi * 880.0 * t)));
    }
    writeSound (recording, 44100, { pluck });

    // Sound and root are given as numbers here, the other spelling the tool accepts.
    const auto run = home.kitTool ({ "make", "7", recording.string(), "--root", "69" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("peak limit: notes 59-79 would peak above -1 dBFS"), std::string::npos) << run.out;

    // Both ends of the range and the recorded note itself, which stands for no shift in pitch.
    for (const auto note : { model::lowestNote, 69, model::highestNote })
    {
        const auto s = readSound (home.own / model::sampleFileName (7, note));
        double sum = 0.0, peak = 0.0;
        for (const auto v : s.left)
            sum += v * v, peak = std::max (peak, std::abs (v));
        // The peak has to reach the ceiling, not merely stay under it, so a note made needlessly
        // quiet fails too.
        EXPECT_NEAR (dbfs (peak), ceilingDbfs, 0.05) << note;
        EXPECT_LT (dbfs (std::sqrt (sum / (double) s.left.size())), targetRmsDbfs - 1.0) << note;
    }
}

//==============================================================================
// Sound by sound, where each note plays from; reset brings the kit back.
TEST (KitTool, ListsAndResets)
{
    Home home;
    fs::create_directories (home.own);
    fs::create_directories (home.kit);
    // Sound 0 gets a full kit, sound 1 a kit up to note 70, and sound 7 both kit and own files, to
    // show which of them wins.
    for (int note = model::lowestNote; note <= model::highestNote; ++note)
    {
        writeText (home.kit / model::sampleFileName (0, note), "kit");
        if (note <= 70)
            writeText (home.kit / model::sampleFileName (1, note), "kit");
        writeText (home.own / model::sampleFileName (7, note), "own");
        writeText (home.kit / model::sampleFileName (7, note), "kit");
    }
    writeText (home.own / model::sampleFileName (3, 60), "own");
    fs::create_directory (home.own / model::sampleFileName (3, 61)); // not a file: does not play
    // A hidden leftover under a temporary name. It must not count among the 21 files removed
    // below, yet it has to be gone at the end.
    writeText (home.own / ("." + model::sampleFileName (7, 59) + ".1234abcd.part"), "left by a stopped run");

    // Numbers are padded to two places, so " 1" finds sound 1 and not 10 to 14. Without a match
    // the text returned says what was looked for, and shows in the failure message.
    const auto lineOf = [] (const std::string& text, const std::string& start)
    {
        std::istringstream lines (text);
        for (std::string line; std::getline (lines, line);)
            if (line.rfind (start, 0) == 0)
                return line;
        return std::string ("(no line " + start + ")");
    };

    auto run = home.kitTool ({ "list" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (lineOf (run.out, " 0"), " 0 Tavio     kit 59-79");
    EXPECT_EQ (lineOf (run.out, " 1"), " 1 Mushroom  kit 59-70; missing 71-79");
    EXPECT_EQ (lineOf (run.out, " 3"), " 3 Star      own 60; missing 59, 61-79");
    EXPECT_EQ (lineOf (run.out, " 7"), " 7 Cat       own 59-79");
    EXPECT_NE (run.out.find ("installed kit: " + home.kit.string() + "/\n"), std::string::npos) << run.out;

    // --kit names another kit: here none.
    run = home.kitTool ({ "list", "--kit", (home.scratch / "nowhere").string() });
    // The option must beat TONKEL_KIT_DIR, which kitTool sets to the filled kit on each run.
    EXPECT_EQ (lineOf (run.out, " 0"), " 0 Tavio     missing 59-79");

    run = home.kitTool ({ "reset", "CAT" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("removed 21 own files of Cat (sound 7)"), std::string::npos) << run.out;
    // With the own files gone, the same notes play from the kit again.
    EXPECT_EQ (lineOf (home.kitTool ({ "list" }).out, " 7"), " 7 Cat       kit 59-79");

    run = home.kitTool ({ "reset", "all" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("removed 1 own file of all sounds"), std::string::npos) << run.out;
    EXPECT_EQ (snapshot (home.own).size(), 1u) << "only the folder with a note's name is left";
}

// Installed, the tool finds the kit of its own install: share/tonkel beside
// the bin folder, in both layouts.
TEST (KitTool, FindsTheKitOfItsInstall)
{
    Home home;
    const auto bin = home.scratch / "prefix" / "bin", kit = home.scratch / "prefix" / "share" / "tonkel";
    fs::create_directories (bin);
    fs::create_directories (kit);
    fs::copy_file (TONKEL_KIT_TOOL, bin / "tonkel-kit");
    writeText (kit / model::sampleFileName (5, 65), "kit");

    // Started without kitTool, because that would set TONKEL_KIT_DIR; runProgram also drops an
    // inherited one, so only the program's own place can lead to the kit.
    const auto run = runProgram ((bin / "tonkel-kit").string(), { "list" }, home.scratch.path, { "XDG_DATA_HOME=" + home.data.string() });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("installed kit: " + kit.string() + "/\n"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find (" 5 Pocketa   kit 65; missing 59-64, 66-79"), std::string::npos) << run.out;
}

TEST (KitTool, ReadsSoundsAndNotesAsPeopleWriteThem)
{
    // Case does not matter, but the text must match as a whole: "ca" is no short form and "07x" is
    // no 7. Numbers end at 14.
    const std::map<std::string, std::optional<int>> sounds {
        { "0", 0 }, { "14", 14 }, { "cat", 7 }, { "Cat", 7 }, { "HEART", 14 }, { "15", {} }, { "-1", {} }, { "07x", {} }, { "", {} }, { "ca", {} },
    };
    for (const auto& [text, sound] : sounds)
        EXPECT_EQ (parseSound (text), sound) << text;

    // Octaves count from C-1 = 0, so C4 is 60 and G9 is 127. G#9 would be 128, past the last note,
    // and is refused like the number itself.
    const std::map<std::string, std::optional<int>> notes {
        { "69", 69 }, { "A4", 69 }, { "a4", 69 }, { "C4", 60 }, { "C#5", 73 }, { "Db5", 73 }, { "Bb3", 58 }, { "B3", 59 },
        { "C-1", 0 }, { "G9", 127 }, { "G#9", {} }, { "128", {} }, { "H4", {} }, { "A", {} }, { "A44", {} },
    };
    for (const auto& [text, note] : notes)
        EXPECT_EQ (parseNote (text), note) << text;

    // Back to text, a black key is written as a sharp: 73 reads as C#5, although Db5 parses to it
    // as well.
    EXPECT_EQ (noteName (69), "A4");
    EXPECT_EQ (noteName (73), "C#5");
}

// The long options a text names, such as "--root".
std::set<std::string> longOptionsIn (const std::string& text)
{
    // The first sign after the dashes must be a letter, so a bare "--" or a drawn line does not
    // count.
    const std::regex option ("--[a-z][a-z0-9-]*");
    std::set<std::string> found;
    for (std::sregex_iterator i (text.begin(), text.end(), option), end; i != end; ++i)
        found.insert (i->str());
    return found;
}

// The manual page is written by hand; this keeps it and --help in step.
TEST (KitTool, HelpAndManualPageNameTheSameOptionsAndStatuses)
{
    ScratchFolder scratch;
    const auto run = runProgram (TONKEL_KIT_TOOL, { "--help" }, scratch.path, {});
    ASSERT_EQ (run.status, 0);
    const auto help = run.out;

    auto manual = readText (TONKEL_KIT_MANUAL);
    ASSERT_NE (manual.find (".SH OPTIONS"), std::string::npos) << TONKEL_KIT_MANUAL;
    // Strips the roff markup, so that "\-\-root" between font changes reads as "--root". No
    // replacement contains the text it replaces, so searching on from the same position comes to
    // an end.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>> { { "\\-", "-" }, { "\\fB", "" }, { "\\fI", "" }, { "\\fR", "" }, { "\\fP", "" } })
        for (std::size_t at = 0; (at = manual.find (from, at)) != std::string::npos;)
            manual.replace (at, from.size(), to);

    EXPECT_EQ (longOptionsIn (help), longOptionsIn (manual));

    std::set<int> helpStatuses, manualStatuses;
    // If the heading is missing, substr throws, which fails the test as well.
    std::istringstream helpLines (help.substr (help.find ("Exit status:\n")));
    // A status line is two spaces, a number, a space and its text; stoi skips the spaces and stops
    // after the number.
    for (std::string line; std::getline (helpLines, line);)
        if (std::regex_match (line, std::regex ("  [0-9]+ .*")))
            helpStatuses.insert (std::stoi (line));
    const auto section = manual.substr (manual.find (".SH EXIT STATUS"));
    // The search starts at 4, behind the section's own ".SH ", and so finds the next heading. If
    // there is none, the rest of the page is used.
    std::istringstream manualLines (section.substr (0, section.find (".SH ", 4)));
    for (std::string line; std::getline (manualLines, line);)
        if (std::regex_match (line, std::regex (".B [0-9]+")))
            manualStatuses.insert (std::stoi (line.substr (3)));
    // Comparing with the fixed list as well keeps two texts that are wrong in the same way from
    // passing.
    EXPECT_EQ (helpStatuses, (std::set<int> { 0, 1, 2, 3, 4 })) << help;
    EXPECT_EQ (manualStatuses, helpStatuses);
}
} // namespace
