/*
 * Turns float samples into a complete 16-bit mono WAV image in memory, then writes that image to
 * disk in one go. Header fields and samples all pass through the same low-byte-first helpers, so
 * the bytes do not depend on the machine's byte order. The image goes to a ".part" sibling first,
 * and it is renamed to the final name once the write and flush have succeeded.
 */
#include "WavWriter.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace tonkel::kitgen
{
namespace
{

void put16 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back ((std::uint8_t) (v & 0xff));
    out.push_back ((std::uint8_t) ((v >> 8) & 0xff));
}

void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

void putTag (std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) tag[i]);
}

} // namespace

std::int16_t toPcm16 (float sample)
{
    // NaN would fail both range checks below, and converting it to an integer is undefined, so it
    // is caught first.
    if (std::isnan (sample))
        return 0;
    // Halves round upwards: 0.5 gives 16383.5 and becomes 16384, while -0.5 gives -16383.5 and
    // becomes -16383.
    const double scaled = std::floor ((double) sample * 32767.0 + 0.5);
    if (scaled < -32767.0)
        return -32767;
    if (scaled > 32767.0)
        return 32767;
    return (std::int16_t) scaled;
}

std::vector<std::uint8_t> encodeWav16Mono (const std::vector<float>& samples, int sampleRate)
{
    const std::uint32_t dataBytes = (std::uint32_t) samples.size() * 2u;
    std::vector<std::uint8_t> out;
    out.reserve (44 + dataBytes);

    putTag (out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the data,
    // so 100 samples give 236.
    put32 (out, 36u + dataBytes);
    putTag (out, "WAVE");

    putTag (out, "fmt ");
    put32 (out, 16);                        // chunk size
    put16 (out, 1);                         // PCM
    put16 (out, 1);                         // channels
    put32 (out, (std::uint32_t) sampleRate);
    put32 (out, (std::uint32_t) sampleRate * 2u);   // bytes per second
    put16 (out, 2);                         // block align
    put16 (out, 16);                        // bits per sample

    putTag (out, "data");
    put32 (out, dataBytes);
    for (float s : samples)
        put16 (out, (std::uint16_t) toPcm16 (s));

    return out;
}

bool writeWav16Mono (const std::filesystem::path& file, const std::vector<float>& samples, int sampleRate,
                     std::string& error)
{
    const auto bytes = encodeWav16Mono (samples, sampleRate);
    auto partial = file;
    partial += ".part";

    {
        // The enclosing block closes the stream before the rename.
        std::ofstream stream (partial, std::ios::binary | std::ios::trunc);
        if (stream)
            stream.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        if (! stream || ! stream.flush())
        {
            error = "cannot write '" + partial.string() + "'";
            std::error_code ignored;
            std::filesystem::remove (partial, ignored);
            return false;
        }
    }

    std::error_code ec;
    std::filesystem::rename (partial, file, ec);
    if (ec)
    {
        error = "cannot rename '" + partial.string() + "' to '" + file.string() + "': " + ec.message();
        // Reuses ec, so the message above has to be built first.
        std::filesystem::remove (partial, ec);
        return false;
    }

    return true;
}

} // namespace tonkel::kitgen
