// The recording from its first sound on.
#pragma once

#include "Audio.h"

#include <string>

namespace tonkel::kittool
{
/** Below this peak (dBFS) a recording counts as silence. */
constexpr double silenceDbfs = -60.0;

/** Less sound than this after the silence is no recording of a note. */
constexpr double shortestSeconds = 0.05;

/** Drops the leading silence: everything before the first sample within
    40 dB of the recording's peak, less 2 ms kept (with a fade-in) so that
    the attack starts whole. Throws RuntimeError (exitUnusableRecording) if
    the whole recording is silence, or what follows the silence is shorter
    than shortestSeconds. */
Audio trimLeadingSilence (const Audio& recording, const std::string& name);
} // namespace tonkel::kittool
