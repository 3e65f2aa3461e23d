// tonkel-kit's figures: the time of a make on a 3-second recording, the pitch
// of every note it writes, and how much of a sine sweep's images and aliases
// its resampler lets through, against linear interpolation. Prints figures,
// asserts nothing.
#include "Level.h"
#include "Names.h"
#include "Resample.h"
#include "SignalAnalysis.h"
#include "model/TonkelModel.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace tonkel::kittool;
using tonkel::kittest::Span;

constexpr double twoPi = 6.283185307179586;

// As the tests' recording: 0.4 s of faint noise, then 3 s of a harmonic tone.
void writeRecording (const fs::path& file, double hz, double rate, int channels)
{
    std::mt19937 random (1234);
    std::normal_distribution<double> noise (0.0, 1.0);
    const auto lead = (std::size_t) (0.4 * rate), length = lead + (std::size_t) (3.0 * rate);
    std::vector<float> interleaved;

    for (std::size_t i = 0; i < length; ++i)
    {
        double v = 0.0;
        if (i >= lead)
        {
            const auto t = (double) (i - lead) / rate;
            for (int k = 1; k <= 5; ++k)
                v += std::sin (twoPi * hz * k * t) / k;
            v *= 0.3 * std::min (1.0, t / 0.005);
        }
        for (int c = 0; c < channels; ++c)
            interleaved.push_back ((float) ((c == 0 ? v : 0.7 * v) + 0.001 * noise (random)));
    }

    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    auto* f = sf_open (file.c_str(), SFM_WRITE, &info);
    sf_writef_float (f, interleaved.data(), (sf_count_t) length);
    sf_close (f);
}

struct Timing
{
    double wall, cpu;
    int status;
};

Timing timeMake (const fs::path& recording, const fs::path& data)
{
    const auto started = std::chrono::steady_clock::now();
    rusage before {}, after {};
    getrusage (RUSAGE_CHILDREN, &before);

    const auto pid = fork();
    if (pid == 0)
    {
        setenv ("XDG_DATA_HOME", data.c_str(), 1);
        const auto null = open ("/dev/null", O_WRONLY);
        dup2 (null, 1);
        execl (TONKEL_KIT_TOOL, "tonkel-kit", "make", "cat", recording.c_str(), (char*) nullptr);
        _exit (127);
    }
    int status = 0;
    waitpid (pid, &status, 0);

    getrusage (RUSAGE_CHILDREN, &after);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
    return { std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(),
             seconds (after.ru_utime) - seconds (before.ru_utime) + seconds (after.ru_stime) - seconds (before.ru_stime),
             WIFEXITED (status) ? WEXITSTATUS (status) : -1 };
}

std::vector<double> readFirstChannel (const fs::path& file)
{
    SF_INFO info {};
    auto* f = sf_open (file.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<double> interleaved ((std::size_t) (info.frames * info.channels)), first;
    sf_readf_double (f, interleaved.data(), info.frames);
    sf_close (f);
    for (std::size_t i = 0; i < interleaved.size(); i += (std::size_t) info.channels)
        first.push_back (interleaved[i]);
    return first;
}

// A naive sampler's playback: linear interpolation between neighbours.
std::vector<float> linearAtSpeed (const std::vector<float>& in, double speed, std::size_t frames)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const auto at = (double) i * speed;
        const auto j = (std::size_t) at;
        if (j + 1 >= in.size())
            break;
        const auto frac = (float) (at - (double) j);
        out.push_back (in[j] + frac * (in[j + 1] - in[j]));
    }
    return out;
}

constexpr double sweepSeconds = 4.0, sweepLow = 20.0, sweepHigh = 20000.0;

double sweepHz (double t) { return sweepLow * std::pow (sweepHigh / sweepLow, t / sweepSeconds); }

// Energy outside the band where the played sweep should be, per analysis
// frame (Hann window), relative to a frame of the sweep itself: the worst
// frame and the average, in dB. Frames whose sweep lies in the converter's
// transition band (20.9 kHz to past Nyquist) are left out; above it nothing
// is wanted.
std::pair<double, double> unwantedDb (const std::vector<float>& out, double speed, double reference)
{
    constexpr std::size_t frame = 4096, hop = 2048;
    const auto binHz = kitRate / (double) frame;
    std::vector<double> x (out.begin(), out.end());
    double worst = -400.0, sum = 0.0;
    int frames = 0;

    for (std::size_t start = 0; start + frame <= x.size(); start += hop)
    {
        const auto mag = tonkel::kittest::magnitudeSpectrum (x, Span { start, start + frame }, frame);
        const auto tCentre = ((double) start + frame / 2.0) / kitRate * speed;
        const auto expected = sweepHz (tCentre) * speed;
        // The sweep moves across the frame: the band is as wide as it moves, and a few bins more.
        const auto spread = std::pow (sweepHigh / sweepLow, frame / kitRate * speed / sweepSeconds / 2.0);
        const auto low = expected / spread - 8.0 * binHz, high = expected * spread + 8.0 * binHz;
        const auto nyquist = kitRate / 2.0;
        if (expected > 0.95 * nyquist && low < nyquist)
            continue;

        double unwanted = 0.0;
        for (std::size_t b = 1; b < mag.size(); ++b)
        {
            const auto hz = (double) b * binHz;
            if (expected > nyquist || hz < low || hz > high)
                unwanted += mag[b] * mag[b];
        }

        const auto db = 10.0 * std::log10 (std::max (unwanted, 1.0e-30) / reference);
        worst = std::max (worst, db);
        sum += unwanted / reference;
        ++frames;
    }

    return { worst, 10.0 * std::log10 (std::max (sum / std::max (frames, 1), 1.0e-30)) };
}
} // namespace

int main()
{
    const auto scratch = fs::temp_directory_path() / ("tonkel-kit-bench-" + std::to_string (getpid()));
    fs::create_directories (scratch);

    // 1. A make of a 3-second recording, best of three.
    std::printf ("tonkel-kit make on a 3.4 s recording (0.4 s of noise, then a 440 Hz tone), best of 3:\n");
    for (const auto& [rate, channels] : { std::pair { 44100.0, 1 }, { 48000.0, 2 } })
    {
        const auto recording = scratch / "recording.wav";
        writeRecording (recording, 440.0, rate, channels);
        Timing best { 1.0e9, 1.0e9, 0 };
        for (int run = 0; run < 3; ++run)
        {
            const auto t = timeMake (recording, scratch / "data");
            if (t.status != 0)
                std::printf ("  make failed with status %d\n", t.status);
            best = { std::min (best.wall, t.wall), std::min (best.cpu, t.cpu), t.status };
        }
        std::printf ("  %s, %.0f Hz: %.2f s wall, %.2f s CPU for 21 files\n", channels == 1 ? "mono" : "stereo", rate, best.wall, best.cpu);
    }

    // 2. The pitch of every note written (the last make: stereo, 48 kHz),
    // measured without aubio (YIN, then the spectral peak).
    std::printf ("\npitch of each file, cents from its note:\n ");
    double worst = 0.0;
    for (int note = tonkel::model::lowestNote; note <= tonkel::model::highestNote; ++note)
    {
        const auto x = readFirstChannel (scratch / "data" / "tonkel" / "own" / tonkel::model::sampleFileName (7, note));
        const auto hz = x.size() > 40000 ? tonkel::kittest::fundamentalHz (x, Span { 4410, 39690 }, kitRate) : 0.0;
        const auto cents = tonkel::kittest::centsBetween (hz, noteHz (note));
        worst = std::max (worst, std::abs (cents));
        std::printf (" %d:%+.2f", note, cents);
        if ((note - tonkel::model::lowestNote) % 7 == 6)
            std::printf ("\n ");
    }
    std::printf ("largest error %.2f cents\n", worst);

    // 3. A sine sweep, 20 Hz to 20 kHz in 4 s at 44.1 kHz, played 10
    // semitones down (images of the source's spectrum) and up (aliases of
    // what passes the new Nyquist frequency).
    Audio sweep;
    sweep.rate = kitRate;
    sweep.channels.emplace_back();
    double phase = 0.0;
    for (std::size_t i = 0; i < (std::size_t) (sweepSeconds * kitRate); ++i)
    {
        sweep.channels[0].push_back ((float) (0.5 * std::sin (phase)));
        phase += twoPi * sweepHz ((double) i / kitRate) / kitRate;
    }
    const std::vector<double> sweepX (sweep.channels[0].begin(), sweep.channels[0].end());
    const auto sweepFrame = tonkel::kittest::magnitudeSpectrum (sweepX, Span { 44100, 44100 + 4096 }, 4096);
    double reference = 0.0;
    for (const auto m : sweepFrame)
        reference += m * m;

    std::printf ("\nsine sweep 20 Hz-20 kHz, energy away from the played sweep (images, aliases),\n"
                 "relative to the sweep, per 4096-sample frame: worst / average\n");
    for (const auto semitones : { -10, -3, 3, 10 })
    {
        const auto speed = std::exp2 (semitones / 12.0);
        const auto seconds = sweepSeconds / speed - 0.1;
        const auto sinc = playAtSpeed (sweep, speed, seconds);
        const auto linear = linearAtSpeed (sweep.channels[0], speed, sinc.frames());
        const auto [sincWorst, sincMean] = unwantedDb (sinc.channels[0], speed, reference);
        const auto [linWorst, linMean] = unwantedDb (linear, speed, reference);
        std::printf ("  %+3d semitones: best sinc %7.1f / %7.1f dB   linear %7.1f / %7.1f dB\n", semitones, sincWorst, sincMean, linWorst, linMean);
    }

    fs::remove_all (scratch);
    return 0;
}
