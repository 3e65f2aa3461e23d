// Elementary functions built from + - * / only.
//
// The C library's exp, sin, log and pow may differ in the last bit between
// implementations; these do not, so the generated kit does not depend on the
// platform's maths library. Accuracy is far beyond what 16-bit output needs.
#pragma once

#include <array>
#include <cmath>

namespace tonkel::kitgen::pmath
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

inline double exp (double x)
{
    if (x < -700.0)
        return 0.0;

    const double k = std::floor (x / kLn2 + 0.5);
    const double r = x - k * kLn2;   // |r| <= ln 2 / 2
    double term = 1.0, sum = 1.0;

    for (int i = 1; i <= 15; ++i)
    {
        term *= r / i;
        sum += term;
    }

    return std::ldexp (sum, (int) k);   // exact scaling by a power of two
}

inline double log (double x)
{
    int e = 0;
    double m = std::frexp (x, &e);   // exact: x = m * 2^e, m in [0.5, 1)

    if (m < 0.70710678118654752)
    {
        m *= 2.0;
        --e;
    }

    const double s = (m - 1.0) / (m + 1.0);   // |s| < 0.172
    const double s2 = s * s;
    double term = s, sum = 0.0;

    for (int i = 1; i <= 41; i += 2)
    {
        sum += term / i;
        term *= s2;
    }

    return 2.0 * sum + e * kLn2;
}

inline double pow (double base, double exponent) { return exp (exponent * log (base)); }

// Frequency ratio of an interval in semitones or cents.
inline double semitones (double s) { return exp (s * (kLn2 / 12.0)); }
inline double cents (double c) { return semitones (c / 100.0); }

// Sine of a phase given in turns (1.0 = one full cycle), from a table with linear
// interpolation; the error is below 1e-7, far under the 16-bit noise floor.
class SineTable
{
public:
    static constexpr int kSize = 8192;

    SineTable()
    {
        for (int i = 0; i <= kSize; ++i)
        {
            double x = 2.0 * kPi * i / kSize;   // [0, 2 pi], folded into [-pi/2, pi/2]
            if (x > 1.5 * kPi)
                x -= 2.0 * kPi;
            else if (x > 0.5 * kPi)
                x = kPi - x;

            const double x2 = x * x;
            double term = x, sum = 0.0;
            for (int n = 1; n <= 31; n += 2)
            {
                sum += term;
                term *= -x2 / ((n + 1) * (n + 2));
            }
            table[(size_t) i] = sum;
        }
    }

    // phase must lie in [0, 1)
    double atPhase (double phase) const
    {
        const double pos = phase * kSize;
        const int i = (int) pos;
        const double frac = pos - i;
        return table[(size_t) i] + frac * (table[(size_t) i + 1] - table[(size_t) i]);
    }

private:
    std::array<double, kSize + 1> table {};
};

inline const SineTable& sineTable()
{
    static const SineTable t;
    return t;
}

inline double sinTurns (double turns) { return sineTable().atPhase (turns - std::floor (turns)); }
inline double cosTurns (double turns) { return sinTurns (turns + 0.25); }

} // namespace tonkel::kitgen::pmath
