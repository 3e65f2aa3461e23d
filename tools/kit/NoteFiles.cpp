/*
 * Writes each note to a hidden file beside its target, checks and syncs it, and on commit()
 * renames all of them over their targets. write() adds an entry per file, and commit() works
 * through the entries in three passes: link the old files, rename the new ones, drop the links.
 * Without a finished commit, the destructor unlinks the hidden files. A process-wide list of paths
 * lets the signal handler do the same for a run that is stopped, so each path goes on it while the
 * stop signals are held.
 */
#include "NoteFiles.h"

#include "Errors.h"
#include "Resample.h"
#include "util/ErrorText.h"

#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace tonkel::kittool
{
namespace
{
// The files a signal removes: fixed storage, read by the handler, which may
// only call async-signal-safe functions.
constexpr std::size_t maxPending = 64;
std::array<std::array<char, 4096>, maxPending> pending {};
volatile sig_atomic_t pendingCount = 0;

void remember (const std::string& path)
{
    // Slots are not used again: forget() blanks a path but leaves the count as it is. Both callers
    // hold the stop signals, so the handler does not meet a half-copied path.
    if (pendingCount < (sig_atomic_t) maxPending && path.size() < pending[0].size())
    {
        std::memcpy (pending[(std::size_t) pendingCount].data(), path.c_str(), path.size() + 1);
        pendingCount = pendingCount + 1;
    }
}

// Blanking the first character is enough, as the handler skips empty paths; the other slots keep
// their places. An empty path matches only slots that are already blank.
void forget (const std::string& path)
{
    for (sig_atomic_t i = 0; i < pendingCount; ++i)
        if (path == pending[(std::size_t) i].data())
            pending[(std::size_t) i][0] = '\0';
}

// Raising the signal again under its default action ends the process by that signal, so the parent
// process sees how it was stopped.
void onStopSignal (int sig)
{
    for (sig_atomic_t i = 0; i < pendingCount; ++i)
        if (pending[(std::size_t) i][0] != '\0')
            ::unlink (pending[(std::size_t) i].data());

    ::signal (sig, SIG_DFL);
    ::raise (sig);
}

const int stopSignals[] = { SIGINT, SIGTERM, SIGHUP };

// Blocks the stop signals for a scope. One that arrives meanwhile stays pending and is delivered
// once the destructor puts the earlier mask back.
struct SignalsHeld
{
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset (&set);
        for (const auto sig : stopSignals)
            sigaddset (&set, sig);
        pthread_sigmask (SIG_BLOCK, &set, &old);
    }
    ~SignalsHeld() { pthread_sigmask (SIG_SETMASK, &old, nullptr); }

    sigset_t old;
};

std::string errorText (int error) { return tonkel::util::errorText (error); }

// A new empty file: O_EXCL, so a name someone else's file has is never used.
int makeAsideFile (const std::string& target, std::string& path)
{
    static std::mt19937 random (std::random_device {}());
    const auto slash = target.rfind ('/');

    // Only a name already taken is worth another try; after any other error the loop ends, with
    // errno left for the caller's message.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[16];
        std::snprintf (suffix, sizeof suffix, "%08x", (unsigned) random());
        // "own/07_60.wav" becomes "own/.07_60.wav.1a2b3c4d.part". The same folder means the same
        // file system, which rename() needs. Without a slash, npos + 1 wraps to 0 and the whole
        // target is the name.
        path = target.substr (0, slash + 1) + "." + target.substr (slash + 1) + "." + suffix + ".part";

        const SignalsHeld held; // on the list from the moment it exists
        const auto fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            remember (path);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }

    return -1;
}
} // namespace

NoteFiles::NoteFiles (std::string f) : folder (std::move (f)) {}

NoteFiles::~NoteFiles()
{
    if (committed)
        return;

    // After a failed commit() some of these have been renamed away already; unlinking a missing
    // name does no harm.
    for (const auto& e : entries)
    {
        ::unlink (e.aside.c_str());
        forget (e.aside);
    }
}

void NoteFiles::removeFilesOnSignals()
{
    for (const auto sig : stopSignals)
        ::signal (sig, onStopSignal);
}

void NoteFiles::write (const std::string& name, const Audio& audio)
{
    Entry entry { folder + "/" + name, {}, {} };
    const auto cannotWrite = "cannot write " + entry.target + ": ";

    const auto fd = makeAsideFile (entry.target, entry.aside);
    if (fd < 0)
        throw RuntimeError { cannotWrite + errorText (errno) };
    // Listed before anything is written, so that the destructor removes the file when a step below
    // throws.
    entries.push_back (entry);

    SF_INFO info {};
    info.samplerate = (int) kitRate;
    info.channels = (int) audio.channels.size();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;

    // SF_FALSE keeps the descriptor open after sf_close(), for the fstat() and fsync() below.
    auto* file = sf_open_fd (fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
    {
        ::close (fd);
        throw RuntimeError { cannotWrite + sf_strerror (nullptr) };
    }

    // The samples were levelled below full scale: nothing to clip.
    std::vector<float> interleaved (audio.frames() * audio.channels.size());
    for (std::size_t i = 0; i < audio.frames(); ++i)
        for (std::size_t c = 0; c < audio.channels.size(); ++c)
            interleaved[i * audio.channels.size() + c] = audio.channels[c][i];

    const auto frames = (sf_count_t) audio.frames();
    const auto written = sf_writef_float (file, interleaved.data(), frames);
    const auto writeError = written == frames ? std::string() : std::string (sf_strerror (file));
    const auto closeError = sf_close (file); // writes the header's sizes

    // libsndfile does not always say why a write fell short: errno does.
    const auto error = errno;
    struct stat st {};
    // Three bytes a sample: 44100 mono frames are 132300 bytes. The header comes on top, so a
    // complete file is larger, and a smaller one was cut short.
    const auto dataBytes = (off_t) frames * info.channels * 3;
    const auto complete = writeError.empty() && closeError == 0 && ::fstat (fd, &st) == 0 && st.st_size >= dataBytes;
    const auto synced = complete && ::fsync (fd) == 0;
    // Kept now, because close() below may change errno.
    const auto syncError = errno;

    // close() stands first so that it runs whether or not the sync succeeded.
    if (::close (fd) != 0 || ! synced)
    {
        // The most telling cause wins: a full disk, quota or size limit from errno, then
        // libsndfile's words or the size check, and for a complete file the error of close() or
        // fsync().
        const auto why = ! complete ? (error == ENOSPC || error == EFBIG || error == EDQUOT ? errorText (error)
                                       : writeError.empty() ? std::string ("the file is incomplete (disk full?)")
                                                            : writeError)
                                    : errorText (synced ? errno : syncError);
        throw RuntimeError { cannotWrite + why };
    }
}

void NoteFiles::commit()
{
    const SignalsHeld held;

    // A second name for each file that will be replaced, so that it can be
    // put back if a later rename fails.
    for (auto& e : entries)
    {
        // Nothing to keep of a missing file, nor of a folder, which the
        // rename below cannot replace.
        struct stat st {};
        if (::lstat (e.target.c_str(), &st) != 0 || S_ISDIR (st.st_mode))
            continue;

        // Takes off the five characters of ".part", so the link shares the hidden file's unique
        // stem.
        e.previous = e.aside.substr (0, e.aside.size() - 5) + ".old";
        // A hard link keeps the old contents reachable once the rename has taken their name, and
        // the target is not missing at any moment.
        if (::link (e.target.c_str(), e.previous.c_str()) != 0)
        {
            const auto error = errno;
            // No link was made for this entry, so the loop below must pass it by.
            e.previous.clear();
            for (auto& done : entries)
                if (! done.previous.empty())
                    ::unlink (done.previous.c_str());
            throw RuntimeError { "cannot replace " + e.target + ": " + errorText (error) };
        }
        remember (e.previous);
    }

    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (std::rename (entries[i].aside.c_str(), entries[i].target.c_str()) == 0)
            continue;

        const auto error = errno;
        // Undoes the renames made before the failing one: a target that had no earlier file is
        // removed, any other gets its earlier file back by its link.
        for (std::size_t j = 0; j < i; ++j)
        {
            if (entries[j].previous.empty())
                ::unlink (entries[j].target.c_str());
            else
                std::rename (entries[j].previous.c_str(), entries[j].target.c_str());
        }
        // Links that were renamed back are gone by now; this removes those of the entries not yet
        // reached.
        for (const auto& e : entries)
            if (! e.previous.empty())
                ::unlink (e.previous.c_str());

        throw RuntimeError { "cannot write " + entries[i].target + ": " + errorText (error) };
    }

    for (const auto& e : entries)
    {
        if (! e.previous.empty())
            ::unlink (e.previous.c_str());
        forget (e.aside);
        forget (e.previous);
    }

    // The renames themselves reach the disk.
    if (const auto dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }

    committed = true;
}
} // namespace tonkel::kittool
