// Reading a recording that anyone may have made: WAV, AIFF, FLAC, Ogg, MP3
// and whatever else libsndfile reads, within bounds that keep a damaged or
// hostile file from costing more than a real recording.
#pragma once

#include "Audio.h"

#include <cstddef>
#include <string>

namespace tonkel::kittool
{
/** The bounds: more is refused, or (the length) left unread. */
struct RecordingLimits
{
    static constexpr int maxChannels = 2;
    static constexpr double maxRate = 192000.0;
    static constexpr double minRate = 4000.0;
    static constexpr double maxSeconds = 60.0; // read; the rest is ignored
};

/** The recording in a file; only a regular file is read (a link counts as
    what it leads to). Throws RuntimeError with exitUnusableRecording on any
    fault: unreadable, not audio, damaged, beyond the limits, or empty. */
Audio readRecording (const std::string& path);

/** The same from bytes in memory (the fuzz target's way in); name is what
    the messages call it. */
Audio readRecording (const void* data, std::size_t size, const std::string& name);
} // namespace tonkel::kittool
