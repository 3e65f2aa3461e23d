/*
 * Finds the recording's peak, derives a threshold from it, and copies every channel from one
 * common start just before the first sample that reaches the threshold.
 */
#include "Trim.h"

#include "Errors.h"

#include <algorithm>
#include <cmath>

namespace tonkel::kittool
{
Audio trimLeadingSilence (const Audio& recording, const std::string& name)
{
    float peak = 0.0f;
    for (const auto& channel : recording.channels)
        for (const auto v : channel)
            peak = std::max (peak, std::abs (v));

    // -60 dBFS is a peak of 0.001; a recording without samples keeps peak 0 and ends here too.
    if (peak < std::pow (10.0, silenceDbfs / 20.0))
        throw RuntimeError { name + ": silence (no sound above " + std::to_string ((int) silenceDbfs) + " dBFS)", exitUnusableRecording };

    const auto threshold = peak * 0.01f;
    auto first = recording.frames();
    for (const auto& channel : recording.channels)
    {
        const auto at = std::find_if (channel.begin(), channel.end(), [threshold] (float v) { return std::abs (v) >= threshold; });
        // The earliest channel decides, so that all channels are cut at the same frame and stay
        // aligned.
        first = std::min (first, (std::size_t) (at - channel.begin()));
    }

    if ((double) (recording.frames() - first) < shortestSeconds * recording.rate)
        throw RuntimeError { name + ": too short (less than " + std::to_string ((int) (shortestSeconds * 1000)) + " ms of sound)", exitUnusableRecording };

    // At 44100 Hz this is 88 frames, or fewer if the sound starts sooner: with first at 10, lead
    // is 10 and start 0.
    const auto lead = std::min (first, (std::size_t) (0.002 * recording.rate));
    const auto start = first - lead;

    Audio trimmed;
    trimmed.rate = recording.rate;
    for (const auto& channel : recording.channels)
    {
        trimmed.channels.emplace_back (channel.begin() + (std::ptrdiff_t) start, channel.end());
        // The ramp starts at exactly 0; with lead 0 the loop, and so the division, is skipped.
        for (std::size_t i = 0; i < lead; ++i)
            trimmed.channels.back()[i] *= (float) i / (float) lead;
    }

    return trimmed;
}
} // namespace tonkel::kittool
