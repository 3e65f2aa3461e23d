// tonkel-kit: makes one of Tonkel's sounds from a recording of the user's own,
// into the user's own folder, and lists or removes what is there.
#include "Errors.h"
#include "Level.h"
#include "Names.h"
#include "NoteFiles.h"
#include "Options.h"
#include "Pitch.h"
#include "Places.h"
#include "Progress.h"
#include "Recording.h"
#include "Resample.h"
#include "Trim.h"
#include "model/TonkelModel.h"
#include "util/ErrorText.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using namespace tonkel::kittool;
namespace model = tonkel::model;

constexpr double noteSeconds = 1.0; // what the instrument plays of a file

std::string fixed (double v, int decimals)
{
    // snprintf cuts a longer text to 31 characters and still ends it with a null.
    char text[32];
    std::snprintf (text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string soundText (int sound) { return std::string (model::soundNames[sound]) + " (sound " + std::to_string (sound) + ")"; }

// "59-64, 70, 75-79"
std::string noteRanges (const std::vector<int>& notes)
{
    std::string text;
    // Each pass takes one run of consecutive notes, so the notes must come in ascending order: for
    // 59, 60, 61, 70, j stops at 61 and gives "59-61", then i moves on to 70, which stands alone.
    for (std::size_t i = 0; i < notes.size();)
    {
        auto j = i;
        while (j + 1 < notes.size() && notes[j + 1] == notes[j] + 1)
            ++j;
        text += (text.empty() ? "" : ", ") + std::to_string (notes[i]) + (j > i ? "-" + std::to_string (notes[j]) : "");
        i = j + 1;
    }
    return text;
}

// Trims the recording, settles the frequency it plays, then makes each note of the sound by
// changing the speed of that one recording. Levels and short notes are gathered on the way for the
// report at the end.
int make (const Options& o)
{
    const auto sound = *o.sound;
    // Trimming comes first, so that the pitch search and every note work on the sound itself and
    // no file begins with the silence.
    const auto trimmed = trimLeadingSilence (readRecording (o.recording), o.recording);

    double rootHz;
    if (o.root)
    {
        rootHz = noteHz (*o.root);
    }
    else
    {
        const auto found = findPitch (trimmed);
        if (! found)
            throw RuntimeError { o.recording + ": no steady pitch found; give the note it plays with --root (for example --root A4)", exitNoPitch };

        rootHz = *found;
        // The note number has a fraction here: 69.25 gives nearest 69 and +25 cents. Only the
        // message is rounded; rootHz keeps the exact pitch, so a recording that is out of tune is
        // corrected in the files.
        const auto note = noteOfHz (rootHz);
        const auto nearest = (int) std::lround (note);
        const auto cents = (int) std::lround (100.0 * (note - nearest));
        if (! o.quiet)
            std::cout << "found " << noteName (nearest) << " (" << nearest << ") " << (cents < 0 ? "" : "+") << cents
                      << " cents, " << fixed (rootHz, 1) << " Hz, in " << o.recording << "\n";
    }

    const auto folder = ownFolder();
    makeOwnFolder (folder);

    NoteFiles files (folder);
    Progress progress (! o.quiet, model::highestNote - model::lowestNote + 1);
    // The lowest values start at 0 and the highest at -1000, so that the first note with levels
    // between these replaces them all.
    double lowestRms = 0.0, highestRms = -1000.0, lowestPeak = 0.0, highestPeak = -1000.0;
    std::vector<int> limited, cutShort;
    double limitedRms = 0.0;

    for (int note = model::lowestNote; note <= model::highestNote; ++note)
    {
        // The speed is the ratio of the frequencies: with a root of 440 Hz, the note at 880 Hz
        // plays at 2 and needs two seconds of recording to fill one. High notes therefore run
        // short first.
        auto audio = playAtSpeed (trimmed, noteHz (note) / rootHz, noteSeconds);
        if (audio.frames() == 0)
            throw RuntimeError { o.recording + ": too short to play note " + std::to_string (note), exitUnusableRecording };

        const auto level = fadeAndLevel (audio);
        files.write (model::sampleFileName (sound, note), audio);

        lowestRms = std::min (lowestRms, level.rmsDbfs);
        highestRms = std::max (highestRms, level.rmsDbfs);
        lowestPeak = std::min (lowestPeak, level.peakDbfs);
        highestPeak = std::max (highestPeak, level.peakDbfs);
        if (level.peakLimited)
            limited.push_back (note), limitedRms = std::min (limitedRms, level.rmsDbfs);
        // This is the same rounding playAtSpeed uses for its length, so a full note has exactly
        // this many frames and is not listed.
        if (audio.frames() < (std::size_t) std::lround (noteSeconds * kitRate))
            cutShort.push_back (note);

        progress.update (note - model::lowestNote + 1);
    }

    // Reached only when every note has been made and written; an error at any note throws past it.
    files.commit();
    progress.finish();

    if (o.quiet)
        return exitDone;

    const auto count = model::highestNote - model::lowestNote + 1;
    // The RMS range is compared as printed text: -20.02 and -19.98 both show as -20.0, so a single
    // figure is given.
    std::cout << "wrote " << count << " files of " << soundText (sound) << " to " << folder << "/: "
              << model::sampleFileName (sound, model::lowestNote) << " to " << model::sampleFileName (sound, model::highestNote) << ", "
              << (trimmed.channels.size() == 1 ? "mono" : "stereo") << ", 24-bit, 44100 Hz, from " << (o.root ? "root " : "")
              << (o.root ? noteName (*o.root) + " (" + std::to_string (*o.root) + ")" : "the pitch found") << "\n"
              << "level: RMS " << fixed (lowestRms, 1) << (fixed (lowestRms, 1) == fixed (highestRms, 1) ? "" : " to " + fixed (highestRms, 1))
              << " dBFS over the first second (aim " << fixed (targetRmsDbfs, 0) << "), peaks " << fixed (lowestPeak, 1) << " to "
              << fixed (highestPeak, 1) << " dBFS\n";

    if (! limited.empty())
        std::cout << "peak limit: notes " << noteRanges (limited) << " would peak above " << fixed (ceilingDbfs, 0)
                  << " dBFS at " << fixed (targetRmsDbfs, 0) << " dBFS RMS, so they are quieter (down to " << fixed (limitedRms, 1) << " dBFS RMS)\n";

    if (! cutShort.empty())
        std::cout << "note: the recording runs out before a second of notes " << noteRanges (cutShort) << ": those files are shorter\n";

    std::cout << "Tonkel plays them the next time it loads its sounds; tonkel-kit reset " << model::soundNames[sound]
              << " brings back the installed ones\n";
    return exitDone;
}

// Sorts every note of every sound by where its file is found, own folder first, and prints one
// line of note ranges for each sound.
int list (const Options& o)
{
    const auto own = ownFolder();
    const auto kit = installedKit (o.kit);
    const auto kitFound = ! kit.empty() && access (kit.c_str(), F_OK) == 0;

    std::cout << "own files:     " << own << "/\n"
              << "installed kit: " << (kit.empty() ? std::string ("not found") : kit + "/" + (kitFound ? "" : " (not found)")) << "\n\n";

    for (int sound = 0; sound < model::numSounds; ++sound)
    {
        std::vector<int> fromOwn, fromKit, missing;
        // The nested choice puts each note in exactly one list: own files hide the kit's, and a
        // kit that was not found leaves the rest missing. Notes go in ascending, as noteRanges
        // needs.
        for (int note = model::lowestNote; note <= model::highestNote; ++note)
            (holdsNote (own, sound, note) ? fromOwn : kitFound && holdsNote (kit, sound, note) ? fromKit : missing).push_back (note);

        std::string line;
        // The pairs hold pointers, so the lists are not copied; empty ones are left out of the
        // line.
        for (const auto& [name, notes] : { std::pair { "own", &fromOwn }, { "kit", &fromKit }, { "missing", &missing } })
            if (! notes->empty())
                line += (line.empty() ? "" : "; ") + std::string (name) + " " + noteRanges (*notes);

        char head[32];
        std::snprintf (head, sizeof head, "%2d %-9s ", sound, model::soundNames[sound]);
        std::cout << head << line << "\n";
    }

    return exitDone;
}

// Removes a sound's files from the own folder, and any that an earlier run
// was stopped in the middle of writing.
int reset (const Options& o)
{
    // Reads the folder's names once, then checks them against each note's file name, so files that
    // match no note of the chosen sounds are left alone.
    const auto folder = ownFolder();
    // Without a sound the range covers all of them; with sound 3 it is 3 to 3.
    const auto first = o.sound.value_or (0), last = o.sound.value_or (model::lastSound);
    int removed = 0;

    std::vector<std::string> names;
    // The listing is complete and closed before anything is removed, so removals cannot disturb
    // it. A folder that cannot be opened gives no names, and the result is zero files removed.
    if (auto* dir = opendir (folder.c_str()))
    {
        while (const auto* entry = readdir (dir)) // NOLINT(concurrency-mt-unsafe): this stream is read by this thread alone
            names.emplace_back (entry->d_name);
        closedir (dir);
    }

    for (int sound = first; sound <= last; ++sound)
        for (int note = model::lowestNote; note <= model::highestNote; ++note)
        {
            const auto name = model::sampleFileName (sound, note);

            for (const auto& present : names)
            {
                // rfind from position 0 tests the beginning only: a leftover is a dot, the note's
                // file name, another dot and any ending.
                const auto leftover = present.rfind ("." + name + ".", 0) == 0;
                if (present != name && ! leftover)
                    continue;

                // A folder with a note's name plays nothing, and is not ours to remove.
                auto path = folder;
                path += '/';
                path += present;
                struct stat st {};
                // lstat looks at a link itself, so a link to a folder is not skipped as a folder;
                // unlink then removes the link and leaves its target.
                if (lstat (path.c_str(), &st) != 0 || S_ISDIR (st.st_mode))
                    continue;
                // The first failure ends the command; files removed before it stay removed.
                if (unlink (path.c_str()) != 0)
                    throw RuntimeError { "cannot remove " + path + ": " + tonkel::util::errorText (errno) };
                // Leftovers are removed without being counted, since they were never files that
                // played.
                removed += leftover ? 0 : 1;
            }
        }

    if (! o.quiet)
    {
        const auto what = o.sound ? soundText (*o.sound) : std::string ("all sounds");
        if (removed == 0)
            std::cout << "no own files of " << what << " in " << folder << "/: the installed kit plays\n";
        else
            std::cout << "removed " << removed << " own file" << (removed == 1 ? "" : "s") << " of " << what << " from " << folder
                      << "/: the installed kit plays again\n";
    }

    return exitDone;
}
} // namespace

// Parses the options, answers help and version at once, and only then sets up signals and runs the
// command. Each command returns its own exit status, and a RuntimeError carries the status for its
// failure.
int main (int argc, char* argv[])
{
    // With argc 0 both ends are argv, so the list is empty; otherwise the program's name is
    // skipped.
    const std::vector<std::string> args (argv + (argc > 0 ? 1 : 0), argv + argc);
    Options options;

    try
    {
        options = parseOptions (args);
    }
    catch (const UsageError& e)
    {
        std::cerr << "tonkel-kit: " << e.message << "\n" << usageText() << "(tonkel-kit --help tells more)\n";
        return exitUsage;
    }

    if (options.help)
    {
        std::cout << helpText();
        return exitDone;
    }

    if (options.version)
    {
        std::cout << "tonkel-kit " << TONKEL_KIT_VERSION << "\n";
        return exitDone;
    }

    // A file-size limit makes a write fail (EFBIG) instead of ending the process.
    signal (SIGXFSZ, SIG_IGN);
    // Set before any command runs, so that it is in place before make writes its first file.
    NoteFiles::removeFilesOnSignals();

    try
    {
        switch (options.command)
        {
            case Command::make: return make (options);
            case Command::list: return list (options);
            case Command::reset: return reset (options);
            case Command::none: break;
        }
    }
    catch (const RuntimeError& e)
    {
        // Flushing first keeps the report printed so far ahead of the error when both streams go
        // to the same place.
        std::cout.flush();
        std::cerr << "tonkel-kit: error: " << e.message << "\n";
        return e.status;
    }

    return exitDone;
}
