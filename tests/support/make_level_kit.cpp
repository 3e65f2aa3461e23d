// Writes a sample kit for tests whose every file is a constant level: sound s
// holds (s + 1) / 64 for one second at 44.1 kHz, as 32-bit float WAV. With
// such samples a voice's output is exactly that level from the sample where
// its note-on lands, so onsets, cuts and releases can be checked to the sample.
#include "model/TonkelModel.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void put32 (std::ofstream& out, uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); }
void put16 (std::ofstream& out, uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); }

bool writeConstantWav (const std::filesystem::path& path, float level, uint32_t frames)
{
    std::ofstream out (path, std::ios::binary);
    if (! out)
        return false;

    const uint32_t dataBytes = frames * 4;
    out.write ("RIFF", 4);
    put32 (out, 36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    put16 (out, 3);          // IEEE float
    put16 (out, 1);          // mono
    put32 (out, 44100);
    put32 (out, 44100 * 4);
    put16 (out, 4);
    put16 (out, 32);
    out.write ("data", 4);
    put32 (out, dataBytes);

    const std::vector<float> samples (frames, level);
    out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) dataBytes);
    return (bool) out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_level_kit <folder>\n");
        return 2;
    }

    const std::filesystem::path folder (argv[1]);
    std::filesystem::create_directories (folder);

    for (int sound = 0; sound < tonkel::model::numSounds; ++sound)
        for (int note = tonkel::model::lowestNote; note <= tonkel::model::highestNote; ++note)
        {
            const auto name = tonkel::model::sampleFileName (sound, note);
            if (! writeConstantWav (folder / name, (float) (sound + 1) / 64.0f, 44100))
            {
                std::fprintf (stderr, "cannot write %s\n", (folder / name).c_str());
                return 1;
            }
        }

    return 0;
}
