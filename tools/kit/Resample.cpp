/*
 * Changes pitch by sample-rate conversion, running each channel through a converter of its own
 * until the wanted length is made or the input runs out.
 */
#include "Resample.h"

#include "Errors.h"

#include <samplerate.h>

#include <cmath>
#include <memory>

namespace tonkel::kittool
{
namespace
{
// Frees the converter on every way out, the throws included.
struct DeleteConverter
{
    void operator() (SRC_STATE* s) const { src_delete (s); }
};
} // namespace

Audio playAtSpeed (const Audio& recording, double speed, double seconds)
{
    // The recording is taken as if made at rate * speed: 48000 Hz at speed 2 gives 44100 / 96000,
    // about 0.46 frames out for each one in.
    const auto ratio = kitRate / (recording.rate * speed);
    // The negated form also refuses a NaN ratio, which fails both comparisons.
    if (! (ratio >= 1.0 / 256.0 && ratio <= 256.0))
        throw RuntimeError { "cannot play the recording " + std::to_string (speed) + " times as fast" };

    const auto wanted = (long) std::lround (seconds * kitRate);
    Audio out;
    out.rate = kitRate;

    for (const auto& channel : recording.channels)
    {
        int error = 0;
        std::unique_ptr<SRC_STATE, DeleteConverter> converter (src_new (SRC_SINC_BEST_QUALITY, 1, &error));
        if (converter == nullptr)
            throw RuntimeError { std::string ("the resampler cannot start: ") + src_strerror (error) };

        std::vector<float> samples ((std::size_t) wanted);
        SRC_DATA data {};
        data.data_in = channel.data();
        data.input_frames = (long) channel.size();
        data.data_out = samples.data();
        data.output_frames = wanted;
        data.src_ratio = ratio;
        data.end_of_input = 1; // all of the input is here: the converter stops at the end of either

        long made = 0;
        // One call may use only part of the input, so pointers and counts advance by what it used
        // and made.
        while (made < wanted)
        {
            if ((error = src_process (converter.get(), &data)) != 0)
                throw RuntimeError { std::string ("resampling failed: ") + src_strerror (error) };
            // Nothing made means the input has run out; the resize below then cuts the unused
            // tail.
            if (data.output_frames_gen == 0)
                break;
            made += data.output_frames_gen;
            data.data_in += data.input_frames_used;
            data.input_frames -= data.input_frames_used;
            data.data_out += data.output_frames_gen;
            data.output_frames -= data.output_frames_gen;
        }

        samples.resize ((std::size_t) made);
        out.channels.push_back (std::move (samples));
    }

    return out;
}
} // namespace tonkel::kittool
