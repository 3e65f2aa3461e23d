/*
 * Loads a module, looks up its entry points and judges what it renders or saves. Failed loads,
 * lookups and checks end in fail, which aborts, so callers need no error path. Only NoteDeadline
 * carries a count from block to block.
 */
#include "ModuleFuzzing.h"

#include "model/TonkelModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace modulefuzz
{

void fail (const std::string& what)
{
    std::fprintf (stderr, "check failed: %s\n", what.c_str());
    std::abort();
}

void* loadModuleForGood (const std::string& library)
{
    // RTLD_NODELETE keeps the library mapped even after a later dlclose; RTLD_NOW makes an
    // unresolved function fail here, not in mid-run.
    auto* module = dlopen (library.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (module == nullptr)
        fail (dlerror());
    return module;
}

void runWithoutDisplay()
{
    // A display number that no X server takes: opening it fails at once.
    setenv ("DISPLAY", ":65535", 1);
}

void* entryPoint (void* module, const char* name)
{
    auto* address = dlsym (module, name);
    if (address == nullptr)
        fail (std::string ("the module exports no ") + name);
    return address;
}

bool isValidPluginState (const std::string& blob)
{
    for (int sound = 0; sound < tonkel::model::numSounds; ++sound)
        for (int limit = 0; limit < 2; ++limit)
        {
            // The zero byte is compared too, so "3\n0\n1\n" followed by another digit is refused,
            // while anything after the zero is ignored.
            const auto valid = "3\n" + std::to_string (sound) + "\n" + std::to_string (limit) + "\n" + '\0';
            if (blob.compare (0, valid.size(), valid) == 0)
                return true;
        }
    return false;
}

std::string show (const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < bytes.size() && i < 64; ++i)
    {
        // Where char is signed, a byte from 0x80 up would otherwise give a negative index.
        const auto b = (unsigned char) bytes[i];
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

void checkFinite (const float* const* channels, int numChannels, int numSamples, const std::string& where)
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            MODULE_FUZZ_CHECK (std::isfinite (channels[c][i]), where + ", channel " + std::to_string (c) + ", sample " + std::to_string (i));
}

void checkInRange (double value, double low, double high, const std::string& what)
{
    // NaN fails both comparisons, so it is rejected too.
    MODULE_FUZZ_CHECK (value >= low && value <= high, what + " is " + std::to_string (value));
}

bool blockCarriesNote (const uint8_t* data, size_t size)
{
    return size == 0 || (data[size - 1] & 1) == 0;
}

void NoteDeadline::noteOnAt (int offset)
{
    // The offset counts from the start of the block about to be checked, so this must come before
    // checkBlock moves the clock.
    lastNoteOn = clock + offset;
}

void NoteDeadline::checkBlock (const float* const* channels, int numChannels, int numSamples, const std::string& where)
{
    const auto lead = (int64_t) std::round (rate * 0.019);
    // At 44100 Hz: 838 + 44100 + 353 + 2 = 45293 samples after the last note-on. Until the first
    // note-on, lastNoteOn lies so far back that any nonzero sample fails.
    const auto deadline = lastNoteOn + lead + (int64_t) std::ceil (rate) + (int64_t) std::ceil (rate * 0.008) + 2;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            MODULE_FUZZ_CHECK (channels[c][i] == 0.0f || clock + i <= deadline,
                               where + ": sound " + std::to_string (clock + i - lastNoteOn) + " samples after the last note-on, channel "
                                   + std::to_string (c));
    clock += numSamples;
}

size_t routeOf (const uint8_t* data, size_t size, size_t count)
{
    // Empty input takes route 0; count must not be zero.
    return size > 0 ? data[0] % count : 0;
}

} // namespace modulefuzz
