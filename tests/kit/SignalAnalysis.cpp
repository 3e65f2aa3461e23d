/*
 * Measures level, pitch and timbre of recordings held as doubles, without keeping any state
 * between calls. Pitch goes in two steps: yinPitch finds a coarse period in the time domain, then
 * fundamentalHz looks for the spectral peak near it. timbreFeatures combines the same spectrum
 * code with an RMS envelope into one vector, whose order and length are fixed so that two sounds
 * can be subtracted. Spans are half open, and callers must keep them non-empty and inside the
 * samples.
 */
#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tonkel::kittest
{
namespace
{

constexpr double kPi = 3.14159265358979323846;

// Iterative radix-2 transform in place and without scaling. The size must be a power of two.
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the values into bit-reversed order: j counts with its bits mirrored, so for n = 8 index
    // 1 trades places with 4 and 3 with 6. The test i < j swaps each pair once instead of swapping
    // it back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }

    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto w = std::polar (1.0, -2.0 * kPi / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// Offset in (-0.5, 0.5) of the true maximum from bin i, by a parabola through log magnitudes.
double parabolicOffset (double left, double centre, double right)
{
    // The tiny addend keeps the logarithm finite for an empty bin.
    const double l = std::log (left + 1e-300), c = std::log (centre + 1e-300), r = std::log (right + 1e-300);
    const double denom = l - 2.0 * c + r;
    return denom == 0.0 ? 0.0 : 0.5 * (l - r) / denom;
}

// hi is inclusive and clipped to the spectrum, lo must be a valid index. Among equals the lowest
// bin wins.
size_t strongestBin (const std::vector<double>& mag, size_t lo, size_t hi)
{
    size_t best = lo;
    for (size_t i = lo; i <= hi && i < mag.size(); ++i)
        if (mag[i] > mag[best])
            best = i;
    return best;
}

// A last stretch shorter than one hop is dropped, so input shorter than a hop gives an empty
// envelope.
std::vector<double> rmsEnvelope (const std::vector<double>& x, size_t hop)
{
    std::vector<double> env;
    for (size_t i = 0; i + hop <= x.size(); i += hop)
        env.push_back (rms (x, { i, i + hop }));
    return env;
}

} // namespace

double rms (const std::vector<double>& x, Span span)
{
    double sum = 0.0;
    for (size_t i = span.begin; i < span.end; ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / (double) (span.end - span.begin));
}

double peakAbs (const std::vector<double>& x)
{
    double p = 0.0;
    for (double v : x)
        p = std::max (p, std::fabs (v));
    return p;
}

double yinPitch (const std::vector<double>& x, Span span, double sampleRate)
{
    const size_t window = 2048;
    // At 44100 Hz the lags run from 22 to 882 samples.
    const size_t minLag = (size_t) (sampleRate / 2000.0);
    const size_t maxLag = (size_t) (sampleRate / 50.0);
    const size_t middle = (span.begin + span.end) / 2;
    // With those lags the stretch is 2930 samples long, so a middle closer than 1465 samples to
    // either end gives 0.
    if (middle < (window + maxLag) / 2 || middle + (window + maxLag) / 2 > x.size())
        return 0.0;
    const size_t start = middle - (window + maxLag) / 2;

    std::vector<double> d (maxLag + 2, 0.0), cmnd (maxLag + 2, 1.0);
    double running = 0.0;
    for (size_t lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (size_t j = start; j < start + window; ++j)
        {
            const double diff = x[j] - x[j + lag];
            sum += diff * diff;
        }
        d[lag] = sum;
        running += sum;
        // Divides the difference by the mean of all differences up to this lag, which keeps short
        // lags from looking periodic. Pure silence yields 1, meaning no match.
        cmnd[lag] = running > 0.0 ? sum * (double) lag / running : 1.0;
    }

    size_t lag = 0;
    // Takes the first dip under the threshold and walks down to its bottom. Multiples of the
    // period dip as well, so a search for the deepest one could land an octave low.
    for (size_t l = minLag; l <= maxLag; ++l)
        if (cmnd[l] < 0.15)
        {
            while (l + 1 <= maxLag && cmnd[l + 1] < cmnd[l])
                ++l;
            lag = l;
            break;
        }
    if (lag == 0)
    {
        // No dip was clear enough, so the lowest value in the range decides.
        lag = minLag;
        for (size_t l = minLag; l <= maxLag; ++l)
            if (cmnd[l] < cmnd[lag])
                lag = l;
    }

    const double a = cmnd[lag - 1], b = cmnd[lag], c = cmnd[lag + 1];
    const double denom = a - 2.0 * b + c;
    // A 440 Hz tone has a period of 100.23 samples; the whole lag 100 alone would read 441 Hz,
    // about 4 cents sharp.
    const double refined = (double) lag + (denom != 0.0 ? 0.5 * (a - c) / denom : 0.0);
    return sampleRate / refined;
}

std::vector<double> magnitudeSpectrum (const std::vector<double>& x, Span span, size_t fftSize)
{
    const size_t n = span.end - span.begin;
    std::vector<std::complex<double>> a (fftSize);
    // The window is stretched over the whole span, which therefore needs at least two samples. The
    // rest of the array stays zero as padding.
    for (size_t i = 0; i < n && i < fftSize; ++i)
        a[i] = x[span.begin + i] * (0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) (n - 1)));
    fft (a);

    std::vector<double> mag (fftSize / 2);
    for (size_t i = 0; i < mag.size(); ++i)
        mag[i] = std::abs (a[i]);
    return mag;
}

double fundamentalHz (const std::vector<double>& x, Span span, double sampleRate)
{
    const double coarse = yinPitch (x, span, sampleRate);
    if (coarse <= 0.0)
        return 0.0;

    // At least four times the span, rounded up to a power of two: 35280 samples need 262144
    // points, or 0.17 Hz per bin at 44100 Hz.
    size_t fftSize = 1;
    while (fftSize < 4 * (span.end - span.begin))
        fftSize <<= 1;
    const auto mag = magnitudeSpectrum (x, span, fftSize);
    const double binHz = sampleRate / (double) fftSize;

    // The band ends well below twice the coarse pitch, so a louder second harmonic cannot be
    // picked.
    const size_t i = strongestBin (mag, (size_t) (0.8 * coarse / binHz), (size_t) (1.25 * coarse / binHz));
    if (i == 0 || i + 1 >= mag.size())
        return 0.0;
    return ((double) i + parabolicOffset (mag[i - 1], mag[i], mag[i + 1])) * binHz;
}

double centsBetween (double hz, double referenceHz) { return 1200.0 * std::log2 (hz / referenceHz); }

std::vector<double> timbreFeatures (const std::vector<double>& x, Span steady, double f0, double sampleRate)
{
    std::vector<double> features;

    // Spectrum of the steady part.
    const size_t fftSize = 32768;
    const auto mag = magnitudeSpectrum (x, steady, fftSize);
    const double binHz = sampleRate / (double) fftSize;

    double weighted = 0.0, total = 0.0, tonal = 0.0;
    for (size_t i = 1; i < mag.size() && (double) i * binHz < 16000.0; ++i)
    {
        const double e = mag[i] * mag[i];
        const double hz = (double) i * binHz;
        // Anything below the fundamental is measured against the fundamental, not against a
        // harmonic number 0.
        const double nearest = std::max (1.0, std::round (hz / f0)) * f0;
        weighted += hz * e;
        total += e;
        if (std::fabs (hz - nearest) < 0.02 * f0)
            tonal += e;
    }
    const double energy = total;

    features.push_back (std::log2 (weighted / total / f0));   // power centroid, octaves above f0
    features.push_back (tonal / energy);                       // share of energy on the harmonics

    std::vector<double> profile;
    double norm = 0.0;
    for (int k = 1; k <= 10; ++k)
    {
        const double hz = k * f0;
        // Searching 2 % either way tolerates slight detuning: for 440 Hz the first harmonic is
        // sought from 431.2 to 448.8 Hz.
        const double a = mag[strongestBin (mag, (size_t) (0.98 * hz / binHz), (size_t) (1.02 * hz / binHz))];
        profile.push_back (a);
        norm += a * a;
    }
    for (double a : profile)
        features.push_back (a / std::sqrt (norm));             // harmonic profile, unit length

    // Envelope in 5 ms steps over the whole file.
    const size_t hop = (size_t) (0.005 * sampleRate);
    const auto env = rmsEnvelope (x, hop);
    const double top = *std::max_element (env.begin(), env.end());
    size_t attack = 0;
    // Ends at the loudest step at the latest. The envelope must not be empty.
    while (env[attack] < 0.5 * top)
        ++attack;
    // 3 % of the top is about 30 dB below it; what follows counts as silence.
    size_t last = env.size() - 1;
    while (last > 0 && env[last] < 0.03 * top)
        --last;

    const size_t mid = (steady.begin + steady.end) / 2;
    features.push_back (std::log10 ((double) (attack + 1) * 0.005));                            // attack, decades
    // Compares the two halves of the steady part: a held tone gives 0, a dying one a negative
    // number.
    features.push_back (std::log10 (rms (x, { mid, steady.end }) / rms (x, { steady.begin, mid })));   // decay
    features.push_back ((double) (last + 1) * 0.005);                                             // length, s

    // Brightness of the onset (the 60 ms after the attack), where bells and plucks differ most.
    const size_t onset = attack * hop;
    const auto early = magnitudeSpectrum (x, { onset, std::min (x.size(), onset + (size_t) (0.06 * sampleRate)) }, 4096);
    const double earlyBin = sampleRate / 4096.0;
    double earlyWeighted = 0.0, earlyTotal = 0.0;
    for (size_t i = 1; i < early.size() && (double) i * earlyBin < 16000.0; ++i)
    {
        earlyWeighted += (double) i * earlyBin * early[i] * early[i];
        earlyTotal += early[i] * early[i];
    }
    features.push_back (std::log2 (earlyWeighted / earlyTotal / f0));
    return features;
}

} // namespace tonkel::kittest
