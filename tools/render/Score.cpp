/*
 * Reads a MIDI file into one time-ordered list of channel events and finds the sample at which
 * each falls. readScore merges the tracks and notes the end time and highest sound; render then
 * steps through the list with firstEventFrom, one block at a time. firstEventFrom stops at the
 * first later event, so the list must stay sorted.
 */
#include "Score.h"

#include "Errors.h"
#include "model/TonkelModel.h"
#include "util/ErrorText.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace tonkel::render
{
Score readScore (const juce::File& file)
{
    // What stands in the way, as the system says it: a file that is missing,
    // one that may not be read, a folder.
    const auto& path = file.getFullPathName();
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0)
        throw RuntimeError { errno == ENOENT ? "MIDI file " + path + " does not exist"
                                             : "cannot read MIDI file " + path + ": " + juce::String (tonkel::util::errorText (errno)) };

    if (S_ISDIR (info.st_mode))
        throw RuntimeError { "cannot read MIDI file " + path + ": it is a folder" };

    juce::FileInputStream in (file);

    if (! in.openedOk())
        throw RuntimeError { "cannot read MIDI file " + path + ": " + in.getStatus().getErrorMessage() };

    juce::MidiFile midi;

    if (! midi.readFrom (in, true))
        throw RuntimeError { file.getFullPathName() + " is not a valid Standard MIDI File" };

    // Has to come before any time stamp is read: end and samplePosition work in seconds.
    midi.convertTimestampTicksToSeconds();

    Score score;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            // Taken before the skip below, so that an end-of-track event counts although it is not
            // kept.
            score.end = juce::jmax (score.end, m.getTimeStamp());

            if (m.isMetaEvent() || m.isSysEx())
                continue;

            score.events.addEvent (m);

            if (m.isProgramChange())
                score.highestProgram = juce::jmax (score.highestProgram, soundOf (m));
        }

    score.events.sort();

    if (score.events.getNumEvents() == 0)
        throw RuntimeError { "MIDI file " + file.getFullPathName() + " holds no note or controller events" };

    return score;
}

juce::int64 samplePosition (const juce::MidiMessage& m, double rate)
{
    return (juce::int64) std::llround (m.getTimeStamp() * rate);
}

// An event exactly at position is left for the next block: with blocks of 512, one at sample 512
// gets offset 0 in the second.
int firstEventFrom (const Score& score, int from, juce::int64 position, double rate)
{
    auto i = from;
    while (i < score.events.getNumEvents() && samplePosition (score.events.getEventPointer (i)->message, rate) < position)
        ++i;
    return i;
}

int soundOf (const juce::MidiMessage& programChange)
{
    return juce::jmin (tonkel::model::lastSound, programChange.getProgramChangeNumber());
}
} // namespace tonkel::render
