// Arbitrary bytes as a saved song's state, handed to the VST2 module through
// its own entry point, as a minimal host does: VSTPluginMain with a host
// callback of this program's, the effect opened and resumed. The bytes go in
// as a bank chunk and then as a program chunk (effSetChunk with either index;
// the program with its name, as a program file sets it). After each, every
// parameter must be normalised. Then what a host shows (program, names,
// texts) must read back, the bank and the program chunks (effGetChunk) must
// be the same valid state, restoring that chunk must give the same bytes
// back, and a block must render finite audio (with a note-on, unless the
// input's last byte is odd), with nothing sounding longer after the run's
// last note-on than a note lasts.
//
// No framework code runs on the host's side, so the run's time goes to the
// module's wrapper and the plug-in. TONKEL_FUZZ_LIBRARY is the module.
#include "ModuleFuzzing.h"

#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace
{
using namespace modulefuzz;

constexpr int blockLength = 256;
constexpr float sampleRate = 44100.0f;

// The index of effGetChunk and effSetChunk: the whole bank, or the current program.
enum class ChunkKind { bank = 0, program = 1 };

const char* nameOf (ChunkKind kind) { return kind == ChunkKind::bank ? "bank chunk" : "program chunk"; }

VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    // The version answer is what makes the entry point create an effect.
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A VstEvents record with room for its one event pointer, as hosts lay it out.
struct OneEvent
{
    int numEvents;
    VstIntPtr reserved;
    VstEvent* events[1];
};
static_assert (offsetof (OneEvent, events) == offsetof (VstEvents, events));

struct Effect
{
    AEffect* e = nullptr;
    std::vector<std::vector<float>> channels;
    std::vector<float*> channelPointers;
    VstMidiEvent noteOn {};
    OneEvent events {};
    NoteDeadline deadline { sampleRate };
    std::vector<std::string> parameterNames[2]; // by chunk kind, for a failure's message

    Effect()
    {
        runWithoutDisplay();
        auto* library = loadModuleForGood (TONKEL_FUZZ_LIBRARY);
        const auto main = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (entryPoint (library, "VSTPluginMain"));
        e = main (hostCallback);
        if (e == nullptr)
            fail ("VSTPluginMain gave no effect");

        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (effSetBlockSize, 0, blockLength);
        dispatch (effMainsChanged, 0, 1);
        dispatch (effStartProcess);

        for (int i = 0; i < e->numParams; ++i)
            for (const auto kind : { ChunkKind::bank, ChunkKind::program })
                parameterNames[(size_t) kind].push_back (std::string (nameOf (kind)) + ", parameter " + std::to_string (i));

        channels.assign ((size_t) e->numOutputs, std::vector<float> (blockLength));
        for (auto& c : channels)
            channelPointers.push_back (c.data());

        noteOn.type = kVstMidiType;
        noteOn.byteSize = sizeof (noteOn);
        noteOn.midiData[0] = 0x90;
        noteOn.midiData[1] = 60;
        noteOn.midiData[2] = 127;
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*> (&noteOn);
    }

    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return e->dispatcher (e, opcode, index, value, ptr, opt);
    }

    // The chunk's bytes, copied at once: the wrapper frees its copy later.
    std::string chunk (ChunkKind kind)
    {
        void* data = nullptr;
        const auto size = dispatch (effGetChunk, (int) kind, 0, &data);
        MODULE_FUZZ_CHECK (data != nullptr && size > 0, "effGetChunk gave no chunk");
        return std::string (static_cast<const char*> (data), (size_t) size);
    }

    // A program comes with its name, as a program file (.fxp) holds it: up
    // to 27 characters and a zero in a field of 28. Here that is the
    // input's first bytes, as a damaged file would have it.
    void setChunk (ChunkKind kind, std::string bytes)
    {
        if (kind == ChunkKind::program)
        {
            char name[28] {};
            bytes.copy (name, sizeof (name) - 1);
            dispatch (effSetProgramName, 0, 0, name);
        }
        dispatch (effSetChunk, (int) kind, (VstIntPtr) bytes.size(), bytes.data());
    }

    void checkParameters (ChunkKind kind)
    {
        for (int i = 0; i < e->numParams; ++i)
            checkInRange (e->getParameter (e, i), 0.0, 1.0, parameterNames[(size_t) kind][(size_t) i]);
    }

    // What a host shows after a restore reads back: the current program (one
    // of the plug-in's) and its name, and each parameter's name, text and
    // label. The text buffers are as large as hosts make them, well past
    // what the interface promises.
    void checkWhatHostsShow()
    {
        char text[256];
        for (int i = 0; i < e->numParams; ++i)
            for (const auto opcode : { effGetParamName, effGetParamDisplay, effGetParamLabel })
                readText (opcode, i, text, sizeof (text));

        const auto program = dispatch (effGetProgram);
        checkInRange ((double) program, 0.0, e->numPrograms - 1.0, "current program");
        readText (effGetProgramName, 0, text, sizeof (text));
        readText (effGetProgramNameIndexed, (int) program, text, sizeof (text));
    }

    void readText (int opcode, int index, char* text, size_t size)
    {
        std::fill (text, text + size, '\xff');
        dispatch (opcode, index, 0, text);
        MODULE_FUZZ_CHECK (std::find (text, text + size, '\0') != text + size, "opcode " + std::to_string (opcode) + " wrote no end to its text");
    }

    void renderBlock (bool withNote)
    {
        events.numEvents = withNote ? 1 : 0;
        if (withNote)
            deadline.noteOnAt (0);

        dispatch (effProcessEvents, 0, 0, &events);
        e->processReplacing (e, nullptr, channelPointers.data(), blockLength);
        checkFinite (channelPointers.data(), (int) channels.size(), blockLength, "rendered block");
        deadline.checkBlock (channelPointers.data(), (int) channels.size(), blockLength, "rendered block");
    }
};

Effect& effect()
{
    static auto* e = new Effect(); // never closed, as the library stays loaded
    return *e;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    effect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& fx = effect();
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    for (const auto kind : { ChunkKind::bank, ChunkKind::program })
    {
        fx.setChunk (kind, bytes);
        fx.checkParameters (kind);
    }
    fx.checkWhatHostsShow();

    // A program and the bank store the same state, a valid one.
    const auto saved = fx.chunk (ChunkKind::bank);
    MODULE_FUZZ_CHECK (isValidPluginState (saved), "saved " + show (saved));
    const auto program = fx.chunk (ChunkKind::program);
    MODULE_FUZZ_CHECK (program == saved, "program " + show (program) + ", bank " + show (saved));

    // What was saved restores to the same bytes.
    fx.setChunk (ChunkKind::bank, saved);
    const auto again = fx.chunk (ChunkKind::bank);
    MODULE_FUZZ_CHECK (again == saved, show (saved) + " became " + show (again));

    fx.renderBlock (blockCarriesNote (data, size));
    return 0;
}
