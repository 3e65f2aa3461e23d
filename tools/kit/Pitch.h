// The pitch a recording is played at, found with aubio's YIN.
#pragma once

#include "Audio.h"

#include <optional>

namespace tonkel::kittool
{
/** The recording's fundamental in Hz, from its steady part (after the first
    tenth of a second, at most three seconds of it): the median of the frames
    that YIN is confident of, between 27.5 Hz (A0) and 4186 Hz (C8). None
    when too few frames are confident to say. */
std::optional<double> findPitch (const Audio& trimmed);
} // namespace tonkel::kittool
