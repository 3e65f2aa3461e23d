// What every fuzz target over a built module shares: loading the module once
// for the whole run, the checks each input must pass, and how a failure is
// reported. Free of the framework, so the targets that talk to a module's
// entry points as a plain host link nothing of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What libFuzzer calls in each target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace modulefuzz
{

/** Prints "check failed: <what>" and aborts, which libFuzzer reports as a crash. */
[[noreturn]] void fail (const std::string& what);

#define MODULE_FUZZ_CHECK(condition, detail) \
    do { if (! (condition)) ::modulefuzz::fail (std::string (#condition) + ": " + (detail)); } while (false)

/** Opens the module's library for the rest of the process. libFuzzer keeps
    the coverage counters that a module registers when it is first loaded, so
    the library must never be unmapped, whatever a host does with it later. */
void* loadModuleForGood (const std::string& library);

/** Leaves the module without a display, as a host without windows runs:
    the framework inside it would otherwise connect its message thread to an
    X server (":0" when DISPLAY is unset), and that server's going away
    (another session's, on a shared machine) would end the run. */
void runWithoutDisplay();

/** The address of an exported entry point; a missing one fails the run. */
void* entryPoint (void* module, const char* name);

/** Tonkel's own saved state: the version, the sound and the limit switch, one
    line each, then a zero byte (what a wrapper adds after it is allowed). */
bool isValidPluginState (const std::string& blob);

/** The first bytes of a blob in hex, for a failure's message. */
std::string show (const std::string& bytes);

/** Fails unless every sample of the block is finite. */
void checkFinite (const float* const* channels, int numChannels, int numSamples, const std::string& where);

/** Fails unless a parameter's value lies in [low, high]. */
void checkInRange (double value, double low, double high, const std::string& what);

/** Whether the input's block carries its note-on: unless the input's last
    byte is odd. Inputs without one let the run reach silence after a note,
    where a note that sounds again would break NoteDeadline's rule. */
bool blockCarriesNote (const uint8_t* data, size_t size);

/** The rule that keeps every sound one the player asked for, checked on each
    block a module renders: nothing sounds later than the longest a note can
    last after the last note-on (a lead of 19 ms to its start, its sample's
    first second, its 8 ms release). The module lives for the whole run, so
    the clock and the last note-on are kept across inputs, and a sequence of
    inputs that changes the sound while a note rings and comes back to it
    later is checked too. */
class NoteDeadline
{
public:
    explicit NoteDeadline (double sampleRate) : rate (sampleRate) {}

    /** The next block checked holds a note-on at this offset. */
    void noteOnAt (int offset);

    /** Fails if the block sounds after the deadline; then moves the clock on. */
    void checkBlock (const float* const* channels, int numChannels, int numSamples, const std::string& where);

private:
    double rate;
    int64_t clock = 0;
    int64_t lastNoteOn = -(int64_t (1) << 40);
};

/** The input's route among count routes: chosen by its first byte, while the
    whole input stays the state, so that saved states as seeds keep their form. */
size_t routeOf (const uint8_t* data, size_t size, size_t count);

} // namespace modulefuzz
