#include "kit/WaveLayout.h"

#include <cstring>

namespace
{
using juce::int64;
using juce::uint8;

bool readAt (juce::InputStream& in, int64 position, void* destination, int bytes)
{
    return in.setPosition (position) && in.read (destination, bytes) == bytes;
}

bool isId (const uint8* bytes, const char* id) { return std::memcmp (bytes, id, 4) == 0; }

juce::uint32 read32 (const uint8* bytes) { return juce::ByteOrder::littleEndianInt (bytes); }
juce::uint16 read16 (const uint8* bytes) { return juce::ByteOrder::littleEndianShort (bytes); }

// The sub-formats of WAVE_FORMAT_EXTENSIBLE that the reader reads, as their
// bytes lie in the file.
constexpr uint8 pcmGuid[16] = { 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr uint8 floatGuid[16] = { 0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr uint8 ambisonicGuid[16] = { 0x01, 0, 0, 0, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0, 0, 0 };

constexpr int plainFormatBytes = 16;
constexpr int extensibleFormatBytes = 40;
constexpr juce::uint16 extensibleTag = 0xfffe;

// Works out the format chunk the way the framework's WAV reader does, with
// its signed and unsigned conversions, and keeps it only where that reader
// will convert every sample it reads: then the samples come out exactly as
// the reader alone would give them.
bool readFormat (const uint8* body, juce::uint32 size, WaveLayout& layout)
{
    const auto tag = read16 (body);
    const auto channels = (juce::int16) read16 (body + 2);
    const auto rate = (int) read32 (body + 4);
    const auto bytesPerSecond = (int) read32 (body + 8);
    auto bits = (unsigned int) (int) (juce::int16) read16 (body + 14);

    // A rate that is not positive: the reader divides by it below, or has
    // no rate to play at. One no recording has: a damaged header.
    if (rate <= 0 || rate > WaveLayout::maxSampleRate || channels <= 0)
        return false;

    int frame = 0;
    if (bits > 64)
    {
        // The reader takes the frame from the byte rate when the depth is
        // implausible, and the depth from the frame.
        frame = bytesPerSecond / rate;
        bits = 8 * (unsigned int) frame / (unsigned int) channels;
    }
    else
    {
        frame = (int) ((unsigned int) channels * bits / 8);
    }

    bool floatingPoint = tag == 3;
    if (tag == extensibleTag)
    {
        if (size < (juce::uint32) extensibleFormatBytes)
            return false;
        const auto* guid = body + 24;
        if (std::memcmp (guid, floatGuid, 16) == 0)
            floatingPoint = true;
        else if (std::memcmp (guid, pcmGuid, 16) != 0 && std::memcmp (guid, ambisonicGuid, 16) != 0)
            return false;
    }
    else if (tag != 1 && tag != 3)
    {
        return false;
    }

    // The reader converts only these depths (any other leaves its output
    // unwritten), and reads float data only as 32-bit words.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (floatingPoint && bits != 32)
        return false;
    if (frame != channels * (int) bits / 8 || frame > WaveLayout::readerScratchBytes)
        return false;

    layout.sampleRate = rate;
    layout.bytesPerFrame = frame;
    layout.format.replaceAll (body, (size_t) plainFormatBytes);
    auto* handed = static_cast<uint8*> (layout.format.getData());
    handed[0] = floatingPoint ? 3 : 1;
    handed[1] = 0;
    return true;
}
} // namespace

std::optional<WaveLayout> WaveLayout::read (juce::InputStream& file)
{
    const auto fileSize = file.getTotalLength();
    uint8 header[12] = {};
    if (fileSize < 12 || ! readAt (file, 0, header, 12) || ! isId (header + 8, "WAVE"))
        return {};

    const bool rf64 = isId (header, "RF64");
    if (! rf64 && ! isId (header, "RIFF"))
        return {};

    // Chunks are looked for where the reader looks: up to the end the RIFF
    // (or ds64) length gives, and never past the file's real end.
    int64 position = 12;
    int64 end = juce::jmin (fileSize, 8 + (int64) read32 (header + 4));
    int64 rf64DataLength = 0;

    if (rf64)
    {
        // An RF64 file keeps its real lengths in the ds64 chunk, which comes first.
        uint8 ds64[8 + 28] = {};
        if (! readAt (file, position, ds64, (int) sizeof (ds64)) || ! isId (ds64, "ds64"))
            return {};
        const auto size = read32 (ds64 + 4);
        if (size < 28 || position + 8 + (int64) size > fileSize)
            return {};

        const auto riffLength = juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        end = riffLength < (juce::uint64) fileSize ? juce::jmin (fileSize, 8 + (int64) riffLength) : fileSize;
        rf64DataLength = (int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);
        if (rf64DataLength <= 0)
            return {};
        position += 8 + (int64) size + (size & 1);
    }

    WaveLayout layout;
    bool haveFormat = false, haveData = false;

    for (int chunks = 0; position < end && position + 8 <= fileSize; ++chunks)
    {
        if (chunks == maxChunks)
            return {};

        uint8 chunk[8] = {};
        if (! readAt (file, position, chunk, 8))
            return {};

        const auto size = read32 (chunk + 4);
        const auto body = position + 8;
        const bool isData = isId (chunk, "data");

        // An RF64 data chunk's length is the ds64 chunk's, as for the reader.
        const auto length = isData && rf64 ? rf64DataLength : (int64) size;
        const bool cutOff = length > fileSize - body;

        if (isId (chunk, "fmt "))
        {
            // Exactly one format chunk, before the data: a second one would
            // change how the data already found is read.
            if (haveFormat || haveData || cutOff)
                return {};

            // The reader reads the plain fields even from a shorter chunk.
            uint8 format[extensibleFormatBytes] = {};
            const auto formatBytes = juce::jlimit ((juce::uint32) plainFormatBytes, (juce::uint32) extensibleFormatBytes, size);
            if (! readAt (file, body, format, (int) formatBytes) || ! readFormat (format, size, layout))
                return {};
            haveFormat = true;
        }
        else if (isData)
        {
            if (haveData || ! haveFormat)
                return {};

            layout.dataStart = body;
            layout.dataBytes = cutOff ? fileSize - body : length;
            haveData = true;
        }

        // A chunk that runs past the end of the file ends the walk: a file cut
        // short in its data, or in what follows it, keeps what it holds.
        if (cutOff)
            break;
        position = body + length + (length & 1);
    }

    if (! haveFormat || ! haveData)
        return {};
    return layout;
}
