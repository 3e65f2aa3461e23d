#include "Pitch.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tonkel::kittool
{
namespace
{
struct DeletePitch
{
    void operator() (aubio_pitch_t* p) const { del_aubio_pitch (p); }
};
struct DeleteVector
{
    void operator() (fvec_t* v) const { del_fvec (v); }
};

constexpr double lowestHz = 27.5, highestHz = 4186.0;
} // namespace

std::optional<double> findPitch (const Audio& trimmed)
{
    if (trimmed.rate <= 0.0 || trimmed.channels.empty())
        return std::nullopt;

    // A window of about 0.1 s (two periods of the lowest pitch), hops of a
    // quarter of it.
    uint_t window = 1024;
    while (window < 0.09 * trimmed.rate)
        window *= 2;
    const auto hop = window / 4;

    const auto frames = trimmed.frames();
    auto start = (std::size_t) (0.1 * trimmed.rate);
    if (start + window > frames)
        start = 0;
    const auto end = std::min (frames, start + (std::size_t) (3.0 * trimmed.rate));
    if (end < start + window)
        return std::nullopt;

    // YIN computed through the FFT ("yinfast"): aubio 0.4.9's yinfft reports
    // a confidence of 0 for every frame, even of a pure tone, so its frames
    // cannot be judged, and it reads a steady 440 Hz tone 0.3 cents sharp
    // where YIN is within 0.1 cent.
    std::unique_ptr<aubio_pitch_t, DeletePitch> pitch (new_aubio_pitch ("yinfast", window, hop, (uint_t) trimmed.rate));
    std::unique_ptr<fvec_t, DeleteVector> in (new_fvec (hop)), out (new_fvec (1));
    if (pitch == nullptr || in == nullptr || out == nullptr)
        return std::nullopt;

    aubio_pitch_set_unit (pitch.get(), "Hz");
    aubio_pitch_set_silence (pitch.get(), -50.0f);

    std::vector<double> found;
    std::size_t hops = 0;
    const auto gain = 1.0f / (float) trimmed.channels.size();

    for (auto at = start; at + hop <= end; at += hop)
    {
        for (uint_t i = 0; i < hop; ++i)
        {
            float sum = 0.0f;
            for (const auto& channel : trimmed.channels)
                sum += channel[at + i];
            in->data[i] = sum * gain;
        }

        aubio_pitch_do (pitch.get(), in.get(), out.get());

        // The first hops fill the window.
        if (at < start + window)
            continue;

        ++hops;
        const double hz = out->data[0];
        if (aubio_pitch_get_confidence (pitch.get()) >= 0.85f && hz >= lowestHz && hz <= highestHz)
            found.push_back (hz);
    }

    // Steady enough: most of the frames agree on a pitch.
    if (found.size() < 3 || found.size() * 2 < hops)
        return std::nullopt;

    std::nth_element (found.begin(), found.begin() + (std::ptrdiff_t) (found.size() / 2), found.end());
    const auto median = found[found.size() / 2];

    // The mean of the frames within a quarter tone of the median, so that
    // octave slips and glides do not pull it.
    double sum = 0.0;
    std::size_t n = 0;
    for (const auto hz : found)
        if (std::abs (std::log2 (hz / median)) < 0.5 / 12.0)
            sum += hz, ++n;

    if (n * 2 < found.size())
        return std::nullopt;

    return sum / (double) n;
}
} // namespace tonkel::kittool
