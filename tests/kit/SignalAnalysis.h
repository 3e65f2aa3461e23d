// Measurements on the generated recordings: pitch, level and timbre features.
#pragma once

#include <cstddef>
#include <vector>

namespace tonkel::kittest
{

struct Span
{
    std::size_t begin;
    std::size_t end;
};

double rms (const std::vector<double>& x, Span span);
double peakAbs (const std::vector<double>& x);

// YIN estimate on a 4096-sample stretch in the middle of `span`, searching 50..2000 Hz
// with no knowledge of the expected note. Returns 0 when nothing periodic is found.
double yinPitch (const std::vector<double>& x, Span span, double sampleRate);

// Magnitude spectrum of `span` under a Hann window, zero-padded to `fftSize`.
std::vector<double> magnitudeSpectrum (const std::vector<double>& x, Span span, std::size_t fftSize);

// Fundamental over the whole span: YIN finds the period, then the spectral peak within
// ±20 % of that frequency is located to a fraction of a bin. Returns 0 on failure.
double fundamentalHz (const std::vector<double>& x, Span span, double sampleRate);

double centsBetween (double hz, double referenceHz);

// Timbre fingerprint at a known fundamental: spectral centroid, harmonic profile,
// tonal share of the energy, attack time, decay and length of the sound.
std::vector<double> timbreFeatures (const std::vector<double>& x, Span steady, double f0, double sampleRate);

} // namespace tonkel::kittest
