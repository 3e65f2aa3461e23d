// Writes the whole default kit into a folder.
#pragma once

#include <filesystem>
#include <string>

namespace tonkel::kitgen
{

struct KitResult
{
    bool ok = false;
    int filesWritten = 0;
    std::string error;   // set when ok is false
};

// Creates `folder` (and its parents) if needed and writes all 315 files "II_NN.wav"
// into it, replacing files of the same names. Stops at the first failure.
KitResult generateKit (const std::filesystem::path& folder);

} // namespace tonkel::kitgen
