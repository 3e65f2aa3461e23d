#include "KitSynth.h"

#include "PortableMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tonkel::kitgen
{
namespace
{

using pmath::cents;
using pmath::semitones;
using pmath::sinTurns;

constexpr double kSr = kSampleRate;
constexpr int kControlBlock = 16;         // envelopes and pitch are updated every 16 samples
constexpr double kTopPartialHz = 16000.0; // partials fade out between this ...
constexpr double kMaxPartialHz = 19000.0; // ... and this, well below Nyquist
constexpr double kFadeInSeconds = 0.003;
constexpr double kFadeOutSeconds = 0.010;

const SoundInfo kSounds[kNumSounds] = {
    // length steadyBegin steadyEnd
    { 1.00, 0.20, 0.70 },  // 0 Tavio
    { 0.90, 0.22, 0.55 },  // 1 Mushroom
    { 0.90, 0.15, 0.50 },  // 2 Kelpa
    { 1.00, 0.35, 0.85 },  // 3 Star
    { 1.00, 0.25, 0.75 },  // 4 Flower
    { 0.60, 0.05, 0.35 },  // 5 Pocketa
    { 0.30, 0.05, 0.16 },  // 6 Dog
    { 1.00, 0.45, 0.80 },  // 7 Cat
    { 0.50, 0.10, 0.32 },  // 8 Pig
    { 0.90, 0.15, 0.65 },  // 9 Swan
    { 1.00, 0.25, 0.75 },  // 10 Face
    { 1.00, 0.30, 0.75 },  // 11 Plane
    { 1.00, 0.35, 0.80 },  // 12 Boat
    { 0.45, 0.05, 0.33 },  // 13 Car
    { 1.00, 0.25, 0.75 },  // 14 Heart
};

//============================================================================== small shapes

double clamp01 (double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

// 0 before `start`, 1 after `start + duration`, a smoothstep in between.
double rise (double t, double start, double duration)
{
    const double x = clamp01 ((t - start) / duration);
    return x * x * (3.0 - 2.0 * x);
}

double fall (double t, double start, double duration) { return 1.0 - rise (t, start, duration); }

double decay (double t, double tau) { return pmath::exp (-t / tau); }

// Magnitude of a resonance at F with bandwidth B, 1 at its centre.
double peak (double f, double F, double B)
{
    const double x = (f - F) / (0.5 * B);
    return 1.0 / std::sqrt (1.0 + x * x);
}

// Magnitude of a two-pole low-pass with cut-off fc and resonance q.
double lowpass (double f, double fc, double q)
{
    const double x = f / fc;
    const double a = 1.0 - x * x;
    return 1.0 / std::sqrt (a * a + (x / q) * (x / q));
}

// Gentle fourth-order roll-off above fc.
double rolloff (double f, double fc)
{
    const double x = f / fc;
    return 1.0 / std::sqrt (1.0 + x * x * x * x);
}

//============================================================================== noise

// splitmix64: a tiny generator with a fixed seed per file.
class Noise
{
public:
    explicit Noise (std::uint64_t seed) : state (seed) {}

    double next()   // uniform in [-1, 1)
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (double) (z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state;
};

// Band-pass biquad with 0 dB gain at its centre.
class BandPass
{
public:
    BandPass (double centreHz, double q)
    {
        const double w = centreHz / kSr;   // turns per sample
        const double alpha = pmath::sinTurns (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * pmath::cosTurns (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

//============================================================================== the note being built

struct Note
{
    int sound;
    int note;
    double f;     // the note's frequency
    std::vector<double> out;
    Noise noise;

    Note (int s, int n, int frames)
        : sound (s), note (n), f (noteFrequency (n)), out ((size_t) frames, 0.0),
          noise (0x7031C0DEull * 1000003ull + (std::uint64_t) (s * 128 + n))
    {
    }

    double time (int frame) const { return frame / kSr; }

    // Adds partials of frequency ratios[i] * pitch(t). amp(i, partialHz, t) gives the
    // amplitude of partial i; pitch and amplitudes are sampled every kControlBlock
    // samples, amplitudes ramp linearly in between. All partials start at phase 0.
    template <typename PitchFn, typename AmpFn>
    void addPartials (const std::vector<double>& ratios, PitchFn pitch, AmpFn amp)
    {
        const size_t n = ratios.size();
        const int frames = (int) out.size();
        std::vector<double> phase (n, 0.0), a0 (n, 0.0), a1 (n, 0.0);

        auto amplitude = [&] (size_t i, double t, double fundamental)
        {
            const double hz = ratios[i] * fundamental;
            if (hz >= kMaxPartialHz)
                return 0.0;
            const double guard = hz > kTopPartialHz ? (kMaxPartialHz - hz) / (kMaxPartialHz - kTopPartialHz) : 1.0;
            return guard * amp (i, hz, t);
        };

        const double startPitch = pitch (0.0);
        for (size_t i = 0; i < n; ++i)
            a0[i] = amplitude (i, 0.0, startPitch);

        const auto& table = pmath::sineTable();

        for (int b = 0; b < frames; b += kControlBlock)
        {
            const int len = std::min (kControlBlock, frames - b);
            const double t1 = time (b + len);
            const double endPitch = pitch (t1);
            const double midPitch = pitch (time (b) + 0.5 * len / kSr);

            for (size_t i = 0; i < n; ++i)
            {
                a1[i] = amplitude (i, t1, endPitch);
                const double inc = ratios[i] * midPitch / kSr;
                double p = phase[i];

                if (a0[i] == 0.0 && a1[i] == 0.0)
                {
                    p += inc * len;
                    phase[i] = p - std::floor (p);
                    continue;
                }

                double a = a0[i];
                const double da = (a1[i] - a0[i]) / len;
                double* dst = out.data() + b;

                for (int j = 0; j < len; ++j)
                {
                    dst[j] += a * table.atPhase (p);
                    p += inc;
                    if (p >= 1.0)
                        p -= 1.0;
                    a += da;
                }

                phase[i] = p;
                a0[i] = a1[i];
            }
        }
    }

    // Adds band-passed noise scaled by level(t).
    template <typename LevelFn>
    void addNoise (double centreHz, double q, LevelFn level)
    {
        BandPass filter (centreHz, q);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += filter.process (noise.next()) * level (time ((int) i));
    }

    std::vector<double> harmonics (int count) const
    {
        std::vector<double> r ((size_t) count);
        for (int k = 1; k <= count; ++k)
            r[(size_t) k - 1] = k;
        return r;
    }

    // Enough harmonics to reach the top of the band with some headroom for glides.
    std::vector<double> harmonicsUpTo (double hz, double highestPitchRatio = 1.0) const
    {
        return harmonics (std::max (1, (int) (hz / (f * highestPitchRatio)) + 1));
    }
};

//============================================================================== the fifteen sounds

// 0 "Tavio": a friendly round "doo", square-ish and soft, with a gentle vibrato.
void tavio (Note& n)
{
    const double f = n.f;
    n.addPartials (n.harmonicsUpTo (8000.0),
        [f] (double t)
        {
            const double vibrato = 14.0 * rise (t, 0.15, 0.25) * sinTurns (5.5 * t);
            return f * cents (-60.0 * fall (t, 0.0, 0.06) + vibrato);
        },
        [] (size_t i, double hz, double t)
        {
            const int k = (int) i + 1;
            const double h = (k % 2 == 1 ? 1.0 : 0.1) / k;
            return h * rolloff (hz, 1400.0) * rise (t, 0.0, 0.03) * (1.0 - 0.12 * t) * fall (t, 0.80, 0.18);
        });
}

// 1 "Mushroom": a boingy pluck whose pitch drops onto the note with a springy wobble.
void mushroom (Note& n)
{
    const double f = n.f;
    n.addPartials (n.harmonicsUpTo (kMaxPartialHz, 1.0),
        [f] (double t)
        {
            return f * semitones (7.0 * decay (t, 0.018) + 1.2 * decay (t, 0.045) * sinTurns (14.0 * t));
        },
        [] (size_t i, double, double t)
        {
            const int k = (int) i + 1;
            return (1.0 / k) * decay (t, 1.0 / (1.5 + 1.6 * k)) * rise (t, 0.0, 0.002) * decay (t, 0.45)
                   * fall (t, 0.75, 0.13);
        });
}

// 2 "Kelpa": a watery kalimba; a bubble-like chirp into the note, wobble and tremolo.
void kelpa (Note& n)
{
    const double f = n.f;
    const std::vector<double> ratios { 1.0, 4.0, 5.4, 9.9 };
    const double levels[] { 1.0, 0.35, 0.20, 0.12 };
    const double taus[] { 0.25, 0.07, 0.03, 0.02 };

    n.addPartials (ratios,
        [f] (double t) { return f * semitones (-3.0 * decay (t, 0.012)) * cents (6.0 * sinTurns (4.5 * t)); },
        [&] (size_t i, double, double t)
        {
            const double tremolo = (1.0 + 0.25 * sinTurns (6.5 * t)) / 1.25;
            return levels[i] * decay (t, taus[i]) * tremolo * rise (t, 0.0, 0.002) * fall (t, 0.78, 0.10);
        });
}

// 3 "Star": a bell. Bright inharmonic partials die away quickly and leave a long,
// shimmering fundamental with a glassy twelfth above it.
void star (Note& n)
{
    const double f = n.f;
    const std::vector<double> ratios { 1.0, 2.0, 3.0, 4.0, 2.76, 5.40, 8.93, 13.34 };
    const double levels[] { 1.0, 0.12, 0.50, 0.15, 0.60, 0.45, 0.30, 0.15 };
    const double taus[] { 0.90, 0.45, 0.80, 0.50, 0.10, 0.06, 0.04, 0.025 };

    n.addPartials (ratios, [f] (double) { return f; },
        [&] (size_t i, double, double t)
        {
            const double shimmer = i == 0 ? 1.0 + 0.08 * sinTurns (3.0 * t) : 1.0;
            return levels[i] * decay (t, taus[i]) * shimmer * rise (t, 0.0, 0.001) * fall (t, 0.90, 0.09);
        });
}

// 4 "Flower": a soft flute; nearly a sine, a breathy chiff, a slow attack, late vibrato.
void flower (Note& n)
{
    const double f = n.f;
    const std::vector<double> ratios { 1.0, 2.0, 3.0, 4.0 };
    const double levels[] { 1.0, 0.12, 0.06, 0.02 };
    auto envelope = [] (double t) { return rise (t, 0.0, 0.09) * fall (t, 0.82, 0.16); };

    n.addPartials (ratios,
        [f] (double t) { return f * cents (8.0 * rise (t, 0.30, 0.20) * sinTurns (5.0 * t)); },
        [&] (size_t i, double, double t) { return levels[i] * envelope (t); });

    n.addNoise (std::min (3.0 * f, 5000.0), 1.5,
        [&] (double t) { return 0.15 * envelope (t) + 0.6 * rise (t, 0.0, 0.01) * decay (t, 0.03); });
}

// 5 "Pocketa": a chiptune pulse with 25 % duty and a stepped, frame-rate volume decay.
void pocketa (Note& n)
{
    const double f = n.f;
    n.addPartials (n.harmonicsUpTo (kMaxPartialHz), [f] (double) { return f; },
        [] (size_t i, double, double t)
        {
            const int k = (int) i + 1;
            const double h = pmath::sinTurns (0.5 * k * 0.25) / k;   // sin (pi k d) / k
            const double frame = std::floor (t * 60.0) / 60.0;
            const double volume = std::floor (15.0 * decay (frame, 0.45) + 0.5) / 15.0;
            return h * volume * rise (t, 0.0, 0.001) * fall (t, 0.50, 0.08);
        });
}

// 6 "Dog": a short bark; a pitch drop into a buzzy "arf" vowel with a noisy onset.
void dog (Note& n)
{
    const double f = n.f;
    auto envelope = [] (double t)
    { return rise (t, 0.0, 0.006) * (0.3 + 0.7 * decay (t, 0.06)) * fall (t, 0.16, 0.12); };

    n.addPartials (n.harmonicsUpTo (kTopPartialHz), [f] (double t) { return f * (1.0 + 0.3 * decay (t, 0.008)); },
        [&] (size_t i, double hz, double t)
        {
            const double k = (double) i + 1;
            const double f1 = 550.0 + 200.0 * decay (t, 0.05);
            const double vowel = 0.15 + peak (hz, f1, 150.0) + 0.7 * peak (hz, 1300.0, 200.0) + 0.3 * peak (hz, 2500.0, 300.0);
            const double growl = 1.0 + 0.15 * sinTurns (35.0 * t);
            return vowel / k * growl * envelope (t);
        });

    n.addNoise (1500.0, 1.0, [] (double t) { return 0.5 * rise (t, 0.0, 0.002) * decay (t, 0.015); });
}

// 7 "Cat": a meow; the pitch swoops up past the note and settles on it while the
// vowel opens from "ee" to "ah" and closes to "oo".
void cat (Note& n)
{
    const double f = n.f;
    n.addPartials (n.harmonicsUpTo (kTopPartialHz, semitones (2.5)),
        [f] (double t) { return f * semitones (-5.0 + 7.5 * rise (t, 0.0, 0.18) - 2.5 * rise (t, 0.18, 0.20)); },
        [] (size_t i, double hz, double t)
        {
            const double k = (double) i + 1;
            const double open = rise (t, 0.08, 0.25);
            const double close = rise (t, 0.35, 0.45);
            const double f1 = 320.0 + 530.0 * open - 350.0 * close;
            const double f2 = 2100.0 - 600.0 * open - 550.0 * close;
            const double vowel = 0.12 + peak (hz, f1, 100.0) + 0.6 * peak (hz, f2, 150.0) + 0.25 * peak (hz, 2900.0, 250.0);
            const double envelope = rise (t, 0.0, 0.06) * (0.6 + 0.4 * rise (t, 0.05, 0.15)) * fall (t, 0.80, 0.17);
            return vowel / k * envelope;
        });
}

// 8 "Pig": a nasal, buzzy oink with a grunting flutter.
void pig (Note& n)
{
    const double f = n.f;
    n.addPartials (n.harmonicsUpTo (kTopPartialHz, semitones (3.0)),
        [f] (double t) { return f * semitones (3.0 * fall (t, 0.0, 0.08)); },
        [] (size_t i, double hz, double t)
        {
            const double k = (double) i + 1;
            const double source = 1.0 / std::sqrt (1.0 + (k / 10.0) * (k / 10.0));
            const double nasal = (0.25 + peak (hz, 300.0, 150.0) + 0.8 * peak (hz, 2300.0, 350.0))
                                 * (1.0 - 0.85 * peak (hz, 1100.0, 300.0));
            const double grunt = 1.0 + 0.25 * sinTurns (28.0 * t);
            return source * nasal * grunt * rise (t, 0.0, 0.015) * fall (t, 0.32, 0.16);
        });
}

// 9 "Swan": a soft honk; clarinet-like odd harmonics through a nasal resonance, with a
// small scoop into the note and some breath.
void swan (Note& n)
{
    const double f = n.f;
    auto envelope = [] (double t) { return rise (t, 0.0, 0.04) * (1.0 - 0.1 * t) * fall (t, 0.70, 0.18); };

    n.addPartials (n.harmonicsUpTo (kTopPartialHz),
        [f] (double t) { return f * cents (-40.0 * fall (t, 0.0, 0.06)); },
        [&] (size_t i, double hz, double t)
        {
            const int k = (int) i + 1;
            const double h = k % 2 == 1 ? pmath::pow (k, -0.7) : 0.05 / k;
            return h * rolloff (hz, 3500.0) * (1.0 + 1.2 * peak (hz, 1150.0, 350.0)) * envelope (t);
        });

    n.addNoise (2000.0, 1.0, [&] (double t) { return 0.08 * envelope (t); });
}

// 10 "Face": a sung "ah" with vocal formants and vibrato.
void face (Note& n)
{
    const double f = n.f;
    auto envelope = [] (double t) { return rise (t, 0.0, 0.05) * fall (t, 0.80, 0.18); };

    n.addPartials (n.harmonicsUpTo (kTopPartialHz),
        [f] (double t) { return f * cents (15.0 * rise (t, 0.20, 0.20) * sinTurns (5.2 * t)); },
        [&] (size_t i, double hz, double t)
        {
            const double k = (double) i + 1;
            const double vowel = 0.06 + peak (hz, 750.0, 90.0) + 0.6 * peak (hz, 1150.0, 110.0)
                                 + 0.25 * peak (hz, 2700.0, 170.0) + 0.12 * peak (hz, 3500.0, 250.0);
            return vowel / k * envelope (t);
        });

    n.addNoise (1200.0, 0.8, [&] (double t) { return 0.02 * envelope (t); });
}

// 11 "Plane": three slightly detuned saws through a resonant filter sweep, synth-brass style.
void plane (Note& n)
{
    const double f = n.f;
    const double spread = cents (9.0);
    std::vector<double> ratios;
    for (double k : n.harmonicsUpTo (kMaxPartialHz, spread))
    {
        ratios.push_back (k);
        ratios.push_back (k * spread);
        ratios.push_back (k / spread);
    }

    n.addPartials (ratios, [f] (double) { return f; },
        [f] (size_t i, double hz, double t)
        {
            const double k = (double) (i / 3 + 1); // NOLINT(bugprone-integer-division): three partials share each whole harmonic
            const double voice = i % 3 == 0 ? 1.0 : 0.6;
            const double sweep = rise (t, 0.0, 0.25) - 0.45 * rise (t, 0.25, 0.30);
            const double cutoff = f * (1.2 + 9.0 * sweep);
            return voice / k * lowpass (hz, cutoff, 1.4) * rise (t, 0.0, 0.03) * fall (t, 0.82, 0.16);
        });
}

// 12 "Boat": a low horn; a slow swell that brightens as it grows, with a scoop into the note.
void boat (Note& n)
{
    const double f = n.f;
    n.addPartials (n.harmonics (30),
        [f] (double t) { return f * cents (-35.0 * fall (t, 0.0, 0.12)); },
        [] (size_t i, double hz, double t)
        {
            const double k = (double) i + 1;
            const double swell = rise (t, 0.0, 0.18);
            const double brightness = pmath::exp (-(k - 1.0) * (1.0 - 0.7 * swell));
            return brightness / k * (1.0 + 1.5 * peak (hz, 900.0, 700.0)) * swell * fall (t, 0.82, 0.16);
        });
}

// 13 "Car": a short, bright horn beep; a buzzy pulse with a strong octave and a metallic resonance.
void car (Note& n)
{
    const double f = n.f;
    n.addPartials (n.harmonicsUpTo (kTopPartialHz), [f] (double) { return f; },
        [] (size_t i, double hz, double t)
        {
            const int k = (int) i + 1;
            const double pulse = std::fabs (pmath::sinTurns (0.5 * k * 0.4)) / k;
            const double octave = k == 2 ? 2.5 : 1.0;
            return pulse * octave * (0.5 + 1.5 * peak (hz, 2500.0, 900.0)) * rise (t, 0.0, 0.005) * fall (t, 0.36, 0.08);
        });
}

// 14 "Heart": a warm electric piano; a soft tine "ding" over a mellow body, with tremolo.
void heart (Note& n)
{
    const double f = n.f;
    const std::vector<double> ratios { 1.0, 2.0, 3.0, 7.0, 14.0 };
    const double levels[] { 1.0, 0.65, 0.25, 0.08, 0.15 };
    const double taus[] { 1.2, 0.9, 0.5, 0.05, 0.012 };

    n.addPartials (ratios, [f] (double) { return f; },
        [&] (size_t i, double, double t)
        {
            const double tremolo = 1.0 + 0.2 * sinTurns (4.5 * t);
            return levels[i] * decay (t, taus[i]) * tremolo * rise (t, 0.0, 0.008) * fall (t, 0.85, 0.14);
        });
}

using SoundFn = void (*) (Note&);
const SoundFn kSoundFns[kNumSounds] = { tavio, mushroom, kelpa, star, flower, pocketa, dog, cat,
                                        pig, swan, face, plane, boat, car, heart };

void checkIndices (int sound, int note)
{
    if (sound < 0 || sound >= kNumSounds || note < kFirstNote || note > kLastNote)
        throw std::out_of_range ("sound or note out of range");
}

// Raised-cosine fades: the first and the last sample are exactly zero.
void applyFades (std::vector<double>& x)
{
    const int n = (int) x.size();
    const int in = std::min (n / 2, (int) (kFadeInSeconds * kSr));
    const int out = std::min (n / 2, (int) (kFadeOutSeconds * kSr));

    for (int i = 0; i < in; ++i)
        x[(size_t) i] *= 0.5 - 0.5 * pmath::cosTurns (0.5 * i / in);
    for (int i = 0; i < out; ++i)
        x[(size_t) (n - 1 - i)] *= 0.5 - 0.5 * pmath::cosTurns (0.5 * i / out);
}

} // namespace

const SoundInfo& soundInfo (int sound)
{
    checkIndices (sound, kFirstNote);
    return kSounds[sound];
}

double noteFrequency (int note) { return 440.0 * semitones (note - 69.0); }

std::vector<double> renderNoteRaw (int sound, int note)
{
    checkIndices (sound, note);
    const int frames = std::min (kMaxFrames, (int) (kSounds[sound].length * kSr + 0.5)); // NOLINT(bugprone-incorrect-roundings): lengths are positive, and the kit's frames must not move
    Note n (sound, note, frames);
    kSoundFns[sound](n);
    applyFades (n.out);
    return std::move (n.out);
}

std::vector<std::vector<float>> renderSound (int sound)
{
    checkIndices (sound, kFirstNote);
    const SoundInfo& info = kSounds[sound];
    const double targetRms = pmath::exp (kTargetRmsDbfs / 20.0 * pmath::log (10.0));
    const double peakLimit = pmath::exp (kPeakDbfs / 20.0 * pmath::log (10.0));

    std::vector<std::vector<double>> raw;
    std::vector<double> gains;
    double loudestPeak = 0.0;

    for (int note = kFirstNote; note <= kLastNote; ++note)
    {
        raw.push_back (renderNoteRaw (sound, note));
        const auto& x = raw.back();

        const size_t begin = (size_t) (info.steadyBegin * kSr);
        const size_t end = std::min (x.size(), (size_t) (info.steadyEnd * kSr));
        double sum = 0.0, peakValue = 0.0;
        for (size_t i = begin; i < end; ++i)
            sum += x[i] * x[i];
        for (double v : x)
            peakValue = std::max (peakValue, std::fabs (v));

        const double gain = targetRms / std::sqrt (sum / (double) (end - begin));
        gains.push_back (gain);
        loudestPeak = std::max (loudestPeak, peakValue * gain);
    }

    const double soundGain = std::min (1.0, peakLimit / loudestPeak);
    std::vector<std::vector<float>> result;

    for (size_t n = 0; n < raw.size(); ++n)
    {
        std::vector<float> y (raw[n].size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = (float) (raw[n][i] * gains[n] * soundGain);
        result.push_back (std::move (y));
    }

    return result;
}

} // namespace tonkel::kitgen
