// One note from the recording: played faster or slower, as a sampler would,
// by libsamplerate's best sinc converter.
#pragma once

#include "Audio.h"

namespace tonkel::kittool
{
/** The sample rate of the kit's files. */
constexpr double kitRate = 44100.0;

/** The first `seconds` of the recording played `speed` times as fast (2: an
    octave up), at kitRate; shorter if the recording runs out first. Throws
    RuntimeError if the converter fails. */
Audio playAtSpeed (const Audio& recording, double speed, double seconds);
} // namespace tonkel::kittool
