// Each note's file levelled as the default kit's are: the same loudness for
// every note and sound, with headroom for chords.
#pragma once

#include "Audio.h"

namespace tonkel::kittool
{
constexpr double targetRmsDbfs = -24.0; // over the file's first second
constexpr double ceilingDbfs = -1.0;    // no sample above this
constexpr double fadeOutSeconds = 0.015;

struct Levelled
{
    double rmsDbfs, peakDbfs;
    bool peakLimited; // the ceiling, not the target, set the gain
};

/** Fades the last fadeOutSeconds out, then scales the whole to targetRmsDbfs
    (all channels together), or less if its peak would pass ceilingDbfs.
    The note holds sound: the recording is not silence. */
Levelled fadeAndLevel (Audio& note);

double dbfs (double amplitude);
} // namespace tonkel::kittool
