// Writing 16-bit PCM mono RIFF/WAVE files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tonkel::kitgen
{

// Converts samples in [-1, 1] to 16-bit by rounding x * 32767 to nearest; clips outside,
// NaN becomes silence.
std::int16_t toPcm16 (float sample);

// The complete file image: a 44-byte RIFF/WAVE header ("fmt " chunk: PCM, one channel,
// 16 bits) followed by the "data" chunk, little-endian.
std::vector<std::uint8_t> encodeWav16Mono (const std::vector<float>& samples, int sampleRate);

// Writes the file through a temporary sibling that is renamed into place, so a failed
// run never leaves a truncated file under the final name. Returns false and fills
// `error` on failure.
bool writeWav16Mono (const std::filesystem::path& file, const std::vector<float>& samples, int sampleRate,
                     std::string& error);

} // namespace tonkel::kitgen
