#include "kit/SampleFileReader.h"

#include "kit/WaveView.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace
{
// A regular file read through its descriptor, at the positions asked for.
// Opening does not block (O_NONBLOCK: a pipe without a writer, or a device,
// would hold the opener), and what was opened is looked at before anything
// is read, so a file swapped for a pipe after the loader found it is refused
// all the same.
class RegularFileStream final : public juce::InputStream
{
public:
    static std::unique_ptr<RegularFileStream> open (const char* path)
    {
        const auto fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};

        struct stat info {};
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return {};
        }
        return std::unique_ptr<RegularFileStream> (new RegularFileStream (fd, (juce::int64) info.st_size));
    }

    ~RegularFileStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0)
            return false;
        position = newPosition;
        return true;
    }

    int read (void* destination, int bytes) override
    {
        int done = 0;
        while (done < bytes)
        {
            const auto got = ::pread (fd, static_cast<char*> (destination) + done, (size_t) (bytes - done), (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += (int) got;
            position += got;
        }
        return done;
    }

private:
    RegularFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}

    int fd;
    juce::int64 length;
    juce::int64 position = 0;
};

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }
    return true;
}

// The same sizes and read call as the framework's SamplerSound, so the samples
// played are the same to the bit; the length is taken as the smaller of the
// file's length and `maxSeconds` before it becomes an int, and `read` has
// bounded both.
std::shared_ptr<const SampleData> decode (juce::AudioFormatReader& reader, double maxSeconds)
{
    const auto length = (int) std::min ((double) reader.lengthInSamples, std::floor (maxSeconds * reader.sampleRate));

    auto data = std::make_shared<SampleData>();
    data->sourceSampleRate = reader.sampleRate;
    data->length = length;

    // Cleared, so that anything the reader leaves unwritten is silence.
    data->buffer.setSize (juce::jmin (2, (int) reader.numChannels), length + SampleFileReader::paddingFrames, false, true);
    if (! reader.read (&data->buffer, 0, length + SampleFileReader::paddingFrames, 0, true, true))
        return {};

    if (reader.usesFloatingPointData && ! allFinite (data->buffer))
        return {};
    return data;
}
} // namespace

std::shared_ptr<const SampleData> SampleFileReader::read (juce::InputStream& file, double maxSeconds)
{
    const auto layout = WaveLayout::read (file);
    if (! layout)
        return {};

    // What the decode will read: the first maxSeconds, or all the file holds
    // if that is less, and the padding after it.
    const auto framesHeld = layout->dataBytes / layout->bytesPerFrame;
    const auto framesKept = std::min ((double) framesHeld, std::floor (maxSeconds * layout->sampleRate));
    if (! (framesKept >= 1.0 && framesKept <= (double) maxFramesKept))
        return {};

    const auto bytesRead = ((juce::int64) framesKept + paddingFrames) * layout->bytesPerFrame;
    if (bytesRead > maxBytesRead)
        return {};

    // Only what the decode reads is shown to the reader: its length, and the
    // padding frames where the file has them, are what they were.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new WaveView (file, *layout, bytesRead), true));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0
        || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
        return {};

    return decode (*reader, maxSeconds);
}

std::shared_ptr<const SampleData> SampleFileReader::read (const juce::File& file, double maxSeconds)
{
    const auto stream = open (file);
    return stream != nullptr ? read (*stream, maxSeconds) : nullptr;
}

std::unique_ptr<juce::InputStream> SampleFileReader::open (const juce::File& file)
{
    auto stream = RegularFileStream::open (file.getFullPathName().toRawUTF8());
    if (stream == nullptr)
        return {};

    // A small buffer serves the walk's short reads.
    return std::make_unique<juce::BufferedInputStream> (stream.release(), 4096, true);
}
