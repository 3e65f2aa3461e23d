// A strict little RIFF/WAVE reader for checking the generated kit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tonkel::kittest
{

struct WavFile
{
    std::string error;   // empty when the file parsed
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::int16_t> samples;   // only filled for 16-bit PCM
};

std::vector<std::uint8_t> readBytes (const std::filesystem::path& file);

// Walks the chunks, checks the RIFF size against the file size and requires one
// "fmt " chunk before one "data" chunk.
WavFile parseWav (const std::vector<std::uint8_t>& bytes);

} // namespace tonkel::kittest
