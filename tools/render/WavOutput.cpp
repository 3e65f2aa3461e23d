#include "WavOutput.h"

#include "Errors.h"
#include "PluginHost.h"
#include "util/ErrorText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tonkel::render
{
namespace
{
// Stereo float samples with the extended format header that non-PCM data
// asks for (WAVE_FORMAT_IEEE_FLOAT, an 18-byte "fmt " chunk whose extension
// is empty) and a fact chunk. The framework writes float stereo files with
// the 16-byte PCM-style header, which sox warns about.
class FloatWavWriter : public juce::AudioFormatWriter
{
public:
    static constexpr juce::uint64 largestData = 0xffffffffu - 50u; // the RIFF size field's limit

    FloatWavWriter (juce::OutputStream* out, double rate)
        : AudioFormatWriter (out, "WAV", rate, 2, 32)
    {
        usesFloatingPointData = true;
        writeHeader();
    }

    ~FloatWavWriter() override { flush(); }

    bool write (const int** data, int numSamples) override
    {
        // For float data the framework passes float channels as int pointers.
        const auto* left = reinterpret_cast<const float*> (data[0]);
        const auto* right = reinterpret_cast<const float*> (data[1] != nullptr ? data[1] : data[0]);
        interleaved.resize ((size_t) numSamples * 2);

        for (int i = 0; i < numSamples; ++i)
        {
            interleaved[(size_t) i * 2] = left[i];
            interleaved[(size_t) i * 2 + 1] = right[i];
        }

        // In memory order: the data is little-endian, as on the x86-64 builds.
        if ((frames + (juce::uint64) numSamples) * 8 > largestData
            || ! output->write (interleaved.data(), interleaved.size() * sizeof (float)))
            return false;

        frames += (juce::uint64) numSamples;
        return true;
    }

    bool flush() override
    {
        const auto end = output->getPosition();
        const auto ok = writeHeader() && output->setPosition (end);
        output->flush();
        return ok;
    }

private:
    bool writeHeader()
    {
        const auto dataBytes = (juce::uint32) (frames * 8);
        auto& out = *output;
        const auto tag = [&out] (const char* name) { return out.write (name, 4); };

        return out.setPosition (0)
            && tag ("RIFF") && out.writeInt ((int) (4 + 8 + 18 + 8 + 4 + 8 + dataBytes)) && tag ("WAVE")
            && tag ("fmt ") && out.writeInt (18)
            && out.writeShort (3) && out.writeShort (2) && out.writeInt ((int) sampleRate)
            && out.writeInt ((int) sampleRate * 8) && out.writeShort (8) && out.writeShort (32)
            && out.writeShort (0) // no further extension
            && tag ("fact") && out.writeInt (4) && out.writeInt ((int) (juce::uint32) frames)
            && tag ("data") && out.writeInt ((int) dataBytes);
    }

    juce::uint64 frames = 0;
    std::vector<float> interleaved;
};

// The file a chain of links leads to: rendering over a link replaces the file
// it names and keeps the link.
juce::File followLinks (juce::File file)
{
    for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
        file = file.getLinkedTarget();

    return file;
}

// A new empty file beside target, on the list of leftovers from the moment it
// exists. O_EXCL: a name that someone else's file already has is never used.
// It takes the owner and mode of the file it will replace, if there is one.
juce::File makePartialFile (const juce::File& target, const juce::File& requested)
{
    struct stat replaced {};
    const auto replacing = ::stat (target.getFullPathName().toRawUTF8(), &replaced) == 0;
    int error = EEXIST;

    auto made = host::makeLeftover ([&]
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto name = "." + target.getFileName() + "."
                            + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".part";
            auto candidate = target.getSiblingFile (name);
            const auto fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            if (fd >= 0)
            {
                if (replacing)
                {
                    [[maybe_unused]] const auto owned = ::fchown (fd, replaced.st_uid, replaced.st_gid); // kept where this user may give it away
                    ::fchmod (fd, replaced.st_mode & 07777);
                }

                ::close (fd);
                return candidate;
            }

            if (errno != EEXIST)
            {
                error = errno;
                break;
            }
        }

        return juce::File();
    });

    if (made == juce::File())
        throw RuntimeError { "cannot write " + requested.getFullPathName() + ": " + juce::String (tonkel::util::errorText (error)) };

    return made;
}
} // namespace

WavOutput::WavOutput (const juce::File& destination, double rate, int bits)
    : requested (destination), target (followLinks (destination))
{
    const auto cannotWrite = "cannot write " + destination.getFullPathName() + ": ";

    if (target.isDirectory())
        throw RuntimeError { cannotWrite + "it is a folder" };

    if (! target.getParentDirectory().isDirectory())
        throw RuntimeError { cannotWrite + "the folder " + target.getParentDirectory().getFullPathName() + " does not exist" };

    if (target.exists())
    {
        // A device or a pipe is not replaced by a file (nor could it be
        // written as a WAV file is, with a seek back to its header).
        if (! std::filesystem::is_regular_file (target.getFullPathName().toStdString()))
            throw RuntimeError { cannotWrite + "it is not a regular file" };

        // The file is replaced, not written: ask as opening it would have.
        if (::access (target.getFullPathName().toRawUTF8(), W_OK) != 0)
            throw RuntimeError { cannotWrite + juce::String (tonkel::util::errorText (errno)) };
    }

    partial = makePartialFile (target, destination);

    // From here a failure removes the new file: no destructor runs for an
    // object whose constructor throws.
    try
    {
        auto file = std::make_unique<juce::FileOutputStream> (partial);

        if (! file->openedOk())
            throw RuntimeError { cannotWrite + file->getStatus().getErrorMessage() };

        // Integer samples get the plain header that every reader knows.
        juce::WavAudioFormat wav;
        writer.reset (bits == 32 ? new FloatWavWriter (file.get(), rate)
                                 : wav.createWriterFor (file.get(), rate, 2, (unsigned int) bits, {}, 0));

        if (writer == nullptr)
            throw RuntimeError { "cannot write a " + juce::String (bits) + "-bit WAV file at " + juce::String (rate) + " Hz" };

        stream = file.release(); // the writer owns it now
    }
    catch (...)
    {
        writer.reset();
        partial.deleteFile();
        host::forgetLeftover (partial);
        throw;
    }
}

WavOutput::~WavOutput()
{
    writer.reset();

    if (! committed)
        partial.deleteFile();

    host::forgetLeftover (partial);
}

juce::int64 WavOutput::longestFloatFile()
{
    return (juce::int64) (FloatWavWriter::largestData / 8);
}

void WavOutput::writeFailed() const
{
    const auto status = stream != nullptr ? stream->getStatus() : juce::Result::ok();
    throw RuntimeError { "writing " + requested.getFullPathName() + " failed"
                         + (status.failed() ? ": " + status.getErrorMessage() : juce::String (" (disk full?)")) };
}

void WavOutput::write (const float* const* channels, int numSamples)
{
    if (! writer->writeFromFloatArrays (channels, 2, numSamples))
        writeFailed();
}

void WavOutput::commit()
{
    // The framework's stream reports neither a write of its last buffer that
    // falls short nor a failed flush: what reached the disk is checked here,
    // against the length the stream has taken.
    const auto headerWritten = writer->flush();
    const auto length = stream->getPosition();
    stream->flush(); // its buffer, then fsync, so the rename below never exposes an incomplete file
    const auto status = stream->getStatus();

    if (! headerWritten || status.failed())
        writeFailed();

    writer.reset(); // closes the file
    stream = nullptr;

    if (partial.getSize() != length)
        writeFailed();

    if (std::rename (partial.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        throw RuntimeError { "cannot write " + requested.getFullPathName() + ": " + juce::String (tonkel::util::errorText (errno)) };

    committed = true;
}
} // namespace tonkel::render
