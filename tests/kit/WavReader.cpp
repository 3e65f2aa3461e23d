/*
 * Loads a file into memory and decodes it as RIFF/WAVE, chunk by chunk. A failed check returns at
 * once with a reason in the error field, possibly beside header fields already filled in. The walk
 * ends at the first data chunk, so later chunks are not looked at.
 */
#include "WavReader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace tonkel::kittest
{
namespace
{

// Little-endian, at most four bytes: 44 AC in hex reads as 0xAC44, or 44100.
std::uint32_t le (const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

// A file that cannot be opened gives an empty vector, which parseWav then rejects.
std::vector<std::uint8_t> readBytes (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

WavFile parseWav (const std::vector<std::uint8_t>& bytes)
{
    WavFile wav;
    const std::uint8_t* p = bytes.data();
    const size_t size = bytes.size();

    if (size < 12 || std::memcmp (p, "RIFF", 4) != 0 || std::memcmp (p + 8, "WAVE", 4) != 0)
        return wav.error = "not a RIFF/WAVE file", wav;

    // The size field leaves out the 8 bytes of "RIFF" and of itself.
    if (le (p + 4, 4) != size - 8)
        return wav.error = "RIFF size does not match the file size", wav;

    bool haveFormat = false;
    size_t pos = 12;

    while (pos + 8 <= size)
    {
        const std::uint8_t* chunk = p + pos;
        const size_t length = le (chunk + 4, 4);
        const size_t body = pos + 8;

        if (body + length > size)
            return wav.error = "chunk runs past the end of the file", wav;

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            if (length < 16)
                return wav.error = "short fmt chunk", wav;
            wav.format = (std::uint16_t) le (p + body, 2);
            wav.channels = (std::uint16_t) le (p + body + 2, 2);
            wav.sampleRate = le (p + body + 4, 4);
            wav.byteRate = le (p + body + 8, 4);
            wav.blockAlign = (std::uint16_t) le (p + body + 12, 2);
            wav.bitsPerSample = (std::uint16_t) le (p + body + 14, 2);
            haveFormat = true;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat)
                return wav.error = "data chunk before fmt chunk", wav;
            // Other formats return without an error but with no samples, so callers must check the
            // format too.
            if (wav.format == 1 && wav.bitsPerSample == 16)
            {
                if (length % 2 != 0)
                    return wav.error = "odd number of data bytes", wav;
                for (size_t i = 0; i < length; i += 2)
                    wav.samples.push_back ((std::int16_t) le (p + body + i, 2));
            }
            return wav;
        }

        // Chunks start at even offsets: a body of 5 bytes is followed by one pad byte.
        pos = body + length + (length & 1);
    }

    return wav.error = "no data chunk", wav;
}

} // namespace tonkel::kittest
