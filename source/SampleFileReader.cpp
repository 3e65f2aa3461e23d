#include "SampleFileReader.h"

#include "WaveView.h"

#include <cmath>
#include <filesystem>

namespace
{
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
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return {};

    if (regular)
    {
        // A small buffer serves the walk's short reads.
        return std::make_unique<juce::BufferedInputStream> (stream.release(), 4096, true);
    }

    // A pipe can be read only once, from its start, and has no length to
    // walk against.
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes, (ssize_t) maxUnseekableBytes);
    return std::make_unique<juce::MemoryInputStream> (std::move (bytes));
}
