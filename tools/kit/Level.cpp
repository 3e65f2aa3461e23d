/*
 * Fades out the end of a note, measures it, then scales all channels by one gain, which keeps
 * their balance. Measuring after the fade makes the levels describe what is kept; the returned
 * ones are computed from the gain, not measured again.
 */
#include "Level.h"

#include <algorithm>
#include <cmath>

namespace tonkel::kittool
{
// The floor keeps log10 off zero: silence reads as -240 dB.
double dbfs (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1.0e-12)); }

Levelled fadeAndLevel (Audio& note)
{
    const auto frames = note.frames();
    const auto fade = std::min (frames, (std::size_t) std::lround (fadeOutSeconds * note.rate));

    for (auto& channel : note.channels)
        for (std::size_t i = 0; i < fade; ++i)
            channel[frames - fade + i] *= fade > 1 ? (float) (fade - 1 - i) / (float) (fade - 1) : 0.0f; // ends on zero

    double sum = 0.0, peak = 0.0;
    for (const auto& channel : note.channels)
        for (const auto v : channel)
        {
            sum += (double) v * v;
            peak = std::max (peak, (double) std::abs (v));
        }

    const auto count = (double) std::max ((std::size_t) 1, frames * note.channels.size());
    const auto rms = std::sqrt (sum / count);
    const auto toTarget = std::pow (10.0, targetRmsDbfs / 20.0) / std::max (rms, 1.0e-12);
    const auto toCeiling = std::pow (10.0, ceilingDbfs / 20.0) / std::max (peak, 1.0e-12);
    // The smaller gain wins: if the target asks for 4 but the ceiling allows 2, the note gets 2
    // and the last returned field is true.
    const auto gain = std::min (toTarget, toCeiling);

    for (auto& channel : note.channels)
        for (auto& v : channel)
            v = (float) (v * gain);

    return { dbfs (rms * gain), dbfs (peak * gain), toCeiling < toTarget };
}
} // namespace tonkel::kittool
