// A sound's new files, written aside and put in place together: a run that
// fails or is stopped leaves the sound's previous files whole, and no file
// of its own behind.
#pragma once

#include "Audio.h"

#include <string>
#include <vector>

namespace tonkel::kittool
{
class NoteFiles
{
public:
    /** Files to go into `folder`, which exists. */
    explicit NoteFiles (std::string folder);

    /** Removes what was written and not committed. */
    ~NoteFiles();

    NoteFiles (const NoteFiles&) = delete;
    NoteFiles& operator= (const NoteFiles&) = delete;

    /** Writes `audio` as a 24-bit PCM WAV file to a new hidden file beside
        `name`, all of it on disk before this returns. Throws RuntimeError. */
    void write (const std::string& name, const Audio& audio);

    /** Puts every file written in place of its name; if one cannot be, puts
        back what was there before and throws RuntimeError. SIGINT, SIGTERM
        and SIGHUP wait until it is done. */
    void commit();

    /** Ends the process by these signals after removing the unfinished
        files of every NoteFiles; call once, early. */
    static void removeFilesOnSignals();

private:
    struct Entry
    {
        std::string target, aside, previous; // previous: a link to the file replaced, if any
    };

    std::string folder;
    std::vector<Entry> entries;
    bool committed = false;
};
} // namespace tonkel::kittool
