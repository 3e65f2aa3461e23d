// The notes a render plays, checked against the module's kit before rendering
// with the plug-in's own loader rules: where each file is looked for
// (SampleKit), which file counts as found (SampleBank) and how it is read
// (SampleFileReader).
#pragma once

#include "Score.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tonkel::render
{
/** Each sound and note that the music plays, as the render loop plays it:
    from `firstSound`, a program change takes effect at the start of the
    block it falls in, and only notes the plug-in has are counted. */
std::set<std::pair<int, int>> soundNotesPlayed (const Score& score, int firstSound, double rate, int block, juce::int64 length);

struct KitCheck
{
    /** The folder the module's plug-in searches: its library's folder. */
    juce::File folder;

    /** A note the plug-in will not play: no file for it, or a file it
        refuses. In order of sound, then note. */
    struct SilentNote
    {
        int sound, note;
        bool found; // a file was there, but it could not be read
    };
    std::vector<SilentNote> silent;

    bool complete() const { return silent.empty(); }

    /** The warning's lines, one per sound with silent notes, such as
        "  Star (sound 3): missing 59-61, 64; unreadable 70". */
    juce::String describe() const;
};

/** Looks for and reads the file of each sound and note, in the kit that a
    module's library in `folder` loads. */
KitCheck checkKit (const juce::File& folder, const std::set<std::pair<int, int>>& soundNotes);

/** The sound and note whose file the plug-in's loader reads last, of those it
    can read, among the sounds up to `deepestSound`. The loader reads the kit
    in order of sound, then note, so once that note sounds every file up to
    it has been read. Nothing when none of them can be read: there is nothing
    to wait for. */
std::optional<std::pair<int, int>> lastReadableNote (const juce::File& folder, int deepestSound);
} // namespace tonkel::render
