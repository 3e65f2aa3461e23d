/*
 * Reads a recording, from a path or from bytes in memory, into one float vector per channel. Both
 * ways open it with libsndfile and hand it to decode(), which checks the header, reads up to the
 * time limit and refuses what it cannot use. For bytes in memory, the small callbacks below stand
 * in for a file. Each refusal is a RuntimeError that starts with the recording's name and carries
 * exitUnusableRecording.
 */
#include "Recording.h"

#include "Errors.h"
#include "util/ErrorText.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace tonkel::kittool
{
namespace
{
RuntimeError unusable (const std::string& name, const std::string& why)
{
    return { name + ": " + why, exitUnusableRecording };
}

// libsndfile's words for what went wrong, without their full stop.
std::string reason (SNDFILE* file)
{
    // A null file asks for the error of the last failed open, which is how readRecording() uses
    // it.
    std::string text = sf_strerror (file);
    while (! text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();
    return text;
}

struct CloseSoundFile
{
    void operator() (SNDFILE* f) const { sf_close (f); }
};
using SoundFile = std::unique_ptr<SNDFILE, CloseSoundFile>;

// Reads in blocks and grows only as samples arrive: the header's frame count
// (which a damaged file can make anything) decides no allocation.
Audio decode (SNDFILE* file, const SF_INFO& info, const std::string& name)
{
    // These checks come before the channel count and rate are used to size the buffers and the
    // limit.
    if (info.channels < 1)
        throw unusable (name, "not a recording with channels");
    if (info.channels > RecordingLimits::maxChannels)
        throw unusable (name, std::to_string (info.channels) + " channels; mono or stereo recordings only");
    if (! (info.samplerate >= RecordingLimits::minRate && info.samplerate <= RecordingLimits::maxRate))
        throw unusable (name, "a sample rate of " + std::to_string (info.samplerate) + " Hz; 4000 to 192000 Hz only");

    // Integer files read as -1..1; float files as they are, checked below.
    sf_command (file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

    Audio audio;
    audio.rate = info.samplerate;
    audio.channels.resize ((std::size_t) info.channels);

    // In frames, not samples: 60 s at 44100 Hz would be 2646000, whatever the channels. A longer
    // recording is cut there, not refused.
    const auto limit = (sf_count_t) (RecordingLimits::maxSeconds * info.samplerate);
    constexpr sf_count_t block = 4096;
    std::vector<float> interleaved ((std::size_t) (block * info.channels));
    sf_count_t total = 0;

    while (total < limit)
    {
        // The last block shrinks to what the limit leaves: of 2646000 frames, 645 full blocks
        // leave 4080.
        const auto wanted = std::min (block, limit - total);
        const auto got = sf_readf_float (file, interleaved.data(), wanted);

        if (got <= 0)
            break;

        for (sf_count_t i = 0; i < got; ++i)
            for (int c = 0; c < info.channels; ++c)
            {
                const auto v = interleaved[(std::size_t) (i * info.channels + c)];
                // A float file can hold NaN or infinity, and a single one would spoil any sum
                // taken over the samples later.
                if (! std::isfinite (v))
                    throw unusable (name, "holds values that are not numbers");
                audio.channels[(std::size_t) c].push_back (v);
            }

        total += got;
    }

    // A read that returns nothing may mean the end or a failure; only the error state tells them
    // apart.
    if (sf_error (file) != SF_ERR_NO_ERROR)
        throw unusable (name, "cannot be read: " + reason (file));

    if (total == 0)
        throw unusable (name, "holds no sound");

    return audio;
}

// Bytes in memory, seen by libsndfile as a file.
struct Memory
{
    const unsigned char* data;
    sf_count_t size, at = 0;
};

sf_count_t memoryLength (void* m) { return static_cast<Memory*> (m)->size; }

// Moves within 0 to size, the end included; anything else gives -1 and leaves the position alone.
// With size 100 and at 40, an offset of -50 from the current place would be -10 and is refused.
sf_count_t memorySeek (sf_count_t offset, int whence, void* m)
{
    auto& mem = *static_cast<Memory*> (m);
    const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? mem.at : mem.size;

    // The offset alone is tested first, so that base + offset cannot overflow.
    if (offset > mem.size || offset < -mem.size || base + offset < 0 || base + offset > mem.size)
        return -1;

    mem.at = base + offset;
    return mem.at;
}

sf_count_t memoryRead (void* to, sf_count_t count, void* m)
{
    auto& mem = *static_cast<Memory*> (m);
    // Cut to the bytes that are left, so a read at the end returns 0.
    const auto n = std::max ((sf_count_t) 0, std::min (count, mem.size - mem.at));
    if (n > 0)
        std::memcpy (to, mem.data + mem.at, (std::size_t) n);
    mem.at += n;
    return n;
}

// Fills the write place in the callback table; these files are opened only for reading.
sf_count_t memoryWrite (const void*, sf_count_t, void*) { return 0; }

sf_count_t memoryTell (void* m) { return static_cast<Memory*> (m)->at; }
} // namespace

Audio readRecording (const std::string& path)
{
    // O_NONBLOCK: a pipe or device with the recording's name must not hold
    // the tool up before it is refused below.
    const auto fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw unusable (path, std::string ("cannot be opened: ") + tonkel::util::errorText (errno));

    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the file read.
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        ::close (fd);
        throw unusable (path, "not a file");
    }

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);

    SF_INFO info {};
    // SF_TRUE gives the descriptor to libsndfile: closing the SoundFile closes it too, also when
    // decode() throws.
    SoundFile file (sf_open_fd (fd, SFM_READ, &info, SF_TRUE));

    if (file == nullptr)
        throw unusable (path, "not a recording that can be read (" + reason (nullptr) + ")");

    return decode (file.get(), info, path);
}

Audio readRecording (const void* data, std::size_t size, const std::string& name)
{
    // Declared before file and so destroyed after it: libsndfile works through this pointer until
    // sf_close(). The bytes are not copied and must stay in place during the call.
    Memory memory { static_cast<const unsigned char*> (data), (sf_count_t) size };
    SF_VIRTUAL_IO io { memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell };
    SF_INFO info {};
    SoundFile file (sf_open_virtual (&io, SFM_READ, &info, &memory));

    if (file == nullptr)
        throw unusable (name, "not a recording that can be read (" + reason (nullptr) + ")");

    return decode (file.get(), info, name);
}
} // namespace tonkel::kittool
