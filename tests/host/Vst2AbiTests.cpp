// The VST2 module at the binary interface, as a plain VST 2.4 host sees it: the
// library is opened with dlopen and its entry point called with a host
// callback of the test's own. No framework code is involved on the host side.
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include "SavedStateRows.h"
#include "model/TonkelModel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using EntryPoint = AEffect* (*) (audioMasterCallback);

// The ABI's field offsets on x86-64; FST's declaration must agree.
static_assert (offsetof (AEffect, numPrograms) == 40);
static_assert (offsetof (AEffect, initialDelay) == 80);
static_assert (offsetof (AEffect, uniqueID) == 112);
static_assert (offsetof (AEffect, version) == 116);
constexpr std::size_t flagsOffset = 56; // a 32-bit field in the ABI

constexpr std::int32_t fourCC (const char (&c)[5])
{
    return (std::int32_t) (((std::uint32_t) (unsigned char) c[0] << 24) | ((std::uint32_t) (unsigned char) c[1] << 16)
                           | ((std::uint32_t) (unsigned char) c[2] << 8) | (std::uint32_t) (unsigned char) c[3]);
}

int hostVstVersion = 2400;

// How often the plug-in asked the host to read its display (its program and
// parameters) again; it may ask from a thread of the framework's.
std::atomic<int> displayUpdates { 0 };

VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    if (opcode == audioMasterUpdateDisplay)
        ++displayUpdates;
    return opcode == audioMasterVersion ? hostVstVersion : 0;
}

class Vst2Module : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        handle = dlopen (TONKEL_VST2_MODULE, RTLD_NOW | RTLD_LOCAL);
    }

    static void TearDownTestSuite()
    {
        if (handle != nullptr)
            dlclose (handle);
        handle = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE (handle, nullptr) << dlerror();
        hostVstVersion = 2400;
    }

    static EntryPoint entry (const char* name)
    {
        return reinterpret_cast<EntryPoint> (dlsym (handle, name));
    }

    static inline void* handle = nullptr;
};

// An opened effect, closed with effClose as a host does.
struct Effect
{
    explicit Effect (EntryPoint entryPoint) : e (entryPoint != nullptr ? entryPoint (hostCallback) : nullptr)
    {
        if (e != nullptr)
            dispatch (effOpen);
    }

    ~Effect()
    {
        if (e != nullptr)
            dispatch (effClose);
    }

    Effect (const Effect&) = delete;
    Effect& operator= (const Effect&) = delete;

    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) const
    {
        return e->dispatcher (e, opcode, index, value, ptr, opt);
    }

    std::string chunk (int index) const
    {
        void* data = nullptr;
        const auto size = dispatch (effGetChunk, index, 0, &data);
        return data != nullptr && size > 0 ? std::string (static_cast<const char*> (data), (std::size_t) size) : std::string();
    }

    AEffect* e;
};

TEST_F (Vst2Module, ExportsBothEntryPoints)
{
    for (const auto* name : { "VSTPluginMain", "main" })
    {
        const auto entryPoint = entry (name);
        ASSERT_NE (entryPoint, nullptr) << name;
        Effect effect (entryPoint);
        ASSERT_NE (effect.e, nullptr) << name;
        EXPECT_EQ (effect.e->magic, fourCC ("VstP")) << name;
    }
}

TEST_F (Vst2Module, HostWithoutVersionGetsNoEffect)
{
    hostVstVersion = 0;

    for (const auto* name : { "VSTPluginMain", "main" })
        EXPECT_EQ (entry (name) (hostCallback), nullptr) << name;
}

TEST_F (Vst2Module, EffectRecord)
{
    Effect effect (entry ("VSTPluginMain"));
    ASSERT_NE (effect.e, nullptr);
    const auto& e = *effect.e;

    std::int32_t flags;
    std::memcpy (&flags, reinterpret_cast<const char*> (&e) + flagsOffset, sizeof (flags));

    const struct
    {
        const char* field;
        std::int64_t actual, expected;
    } fields[] = {
        { "magic", e.magic, fourCC ("VstP") },
        { "uniqueID", e.uniqueID, fourCC ("Tnkl") },
        { "version", e.version, 0x10000 },
        { "numPrograms", e.numPrograms, 15 },
        { "numParams", e.numParams, 2 },
        { "numInputs", e.numInputs, 0 },
        { "numOutputs", e.numOutputs, 2 },
        { "initialDelay", e.initialDelay, 0 },
        { "flags", flags, 0x131 }, // editor, replacing, chunks, synth; no double precision
    };

    for (const auto& f : fields)
        EXPECT_EQ (f.actual, f.expected) << f.field;

    EXPECT_NE (e.processReplacing, nullptr);
}

TEST_F (Vst2Module, DispatcherAnswers)
{
    Effect effect (entry ("VSTPluginMain"));
    ASSERT_NE (effect.e, nullptr);

    const struct
    {
        const char* query;
        int opcode;
        const char* text; // input for effCanDo, or the expected string output
        VstIntPtr expected;
    } rows[] = {
        { "plug-in category", 35, nullptr, 2 },
        { "effect name", 45, "Tonkel", -1 },
        { "vendor string", 47, "brasswren", -1 },
        { "product string", 48, "Tonkel", -1 },
        { "vendor version", 49, nullptr, 65536 },
        { "VST version", 58, nullptr, 2400 },
        { "keys required", 57, nullptr, 0 },
        { "MIDI input channels", 78, nullptr, 16 },
        { "MIDI output channels", 79, nullptr, 0 },
        { "can do receiveVstEvents", 51, "receiveVstEvents", 1 },
        { "can do receiveVstMidiEvent", 51, "receiveVstMidiEvent", 1 },
        { "can do sendVstEvents", 51, "sendVstEvents", -1 },
        { "can do sendVstMidiEvent", 51, "sendVstMidiEvent", -1 },
        { "can do MPE", 51, "MPE", 0 },
    };

    // The shim's names must carry the numbers that hosts send.
    static_assert (effGetPlugCategory == 35 && effGetEffectName == 45 && effGetVendorString == 47
                   && effGetProductString == 48 && effGetVendorVersion == 49 && effCanDo == 51
                   && effKeysRequired == 57 && effGetVstVersion == 58
                   && effGetNumMidiInputChannels == 78 && effGetNumMidiOutputChannels == 79);

    for (const auto& row : rows)
    {
        if (row.opcode == effCanDo)
        {
            std::string query (row.text);
            EXPECT_EQ (effect.dispatch (row.opcode, 0, 0, query.data()), row.expected) << row.query;
        }
        else if (row.text != nullptr)
        {
            char buffer[256] = {};
            effect.dispatch (row.opcode, 0, 0, buffer);
            EXPECT_STREQ (buffer, row.text) << row.query;
        }
        else
        {
            EXPECT_EQ (effect.dispatch (row.opcode), row.expected) << row.query;
        }
    }
}

TEST_F (Vst2Module, ChunkRestoresAnotherInstance)
{
    for (const auto& row : hosttest::savedStateRows)
    {
        SCOPED_TRACE ("program " + std::to_string (row.program));
        Effect source (entry ("VSTPluginMain"));
        Effect target (entry ("VSTPluginMain"));
        ASSERT_NE (source.e, nullptr);
        ASSERT_NE (target.e, nullptr);

        // Move the target away from the row's values first, so that a restore
        // that does nothing cannot pass.
        target.dispatch (effSetProgram, 0, 5);
        target.e->setParameter (target.e, 1, 1.0f - row.limit);

        source.dispatch (effSetProgram, 0, row.program);
        source.e->setParameter (source.e, 1, row.limit);

        const auto bank = source.chunk (0);
        EXPECT_EQ (bank, row.blob);
        EXPECT_EQ (source.chunk (1), row.blob); // the single-program chunk is the same blob

        std::string copy = bank;
        target.dispatch (effSetChunk, 0, (VstIntPtr) copy.size(), copy.data());

        EXPECT_EQ (target.dispatch (effGetProgram), row.program);
        EXPECT_FLOAT_EQ (target.e->getParameter (target.e, 0), tonkel::model::normalisedSound (row.program));
        EXPECT_EQ (target.e->getParameter (target.e, 1), row.limit);
        EXPECT_EQ (target.chunk (0), bank);
    }
}

// What a host shows of a new instance: the first program, Sound at Tavio and
// Limit Voices on, as their values and as their texts.
TEST_F (Vst2Module, NewInstanceShowsTheFirstSoundWithLimitOn)
{
    Effect effect (entry ("VSTPluginMain"));
    ASSERT_NE (effect.e, nullptr);

    EXPECT_EQ (effect.dispatch (effGetProgram), 0);
    EXPECT_EQ (effect.e->getParameter (effect.e, 0), 0.0f);
    EXPECT_EQ (effect.e->getParameter (effect.e, 1), 1.0f);

    char text[256] = {};
    effect.dispatch (effGetParamDisplay, 1, 0, text);
    EXPECT_STREQ (text, "On");
}

// The host's program box follows the sound, whatever changes it: the plug-in
// asks the host to read its display again, and the host then reads the new
// program. A change made on the audio thread is told too, a moment later.
TEST_F (Vst2Module, ProgramFollowsEveryChangeOfSound)
{
    Effect effect (entry ("VSTPluginMain"));
    ASSERT_NE (effect.e, nullptr);
    effect.dispatch (effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect.dispatch (effSetBlockSize, 0, 256);
    effect.dispatch (effMainsChanged, 0, 1);

    std::vector<float> left (256), right (256);
    float* outputs[] = { left.data(), right.data() };
    auto* e = effect.e;

    const struct
    {
        const char* how;
        int sound;
        std::function<void()> change;
    } rows[] = {
        { "a parameter", 9, [e] { e->setParameter (e, 0, tonkel::model::normalisedSound (9)); } },
        { "a restored bank", 11, [&effect]
          {
              std::string state ("3\n11\n1\n");
              effect.dispatch (effSetChunk, 0, (VstIntPtr) state.size(), state.data());
          } },
        { "a parameter on the audio thread", 4, [e, &outputs]
          {
              std::thread audio ([e, &outputs]
              {
                  e->processReplacing (e, nullptr, outputs, 256);
                  e->setParameter (e, 0, tonkel::model::normalisedSound (4));
                  e->processReplacing (e, nullptr, outputs, 256);
              });
              audio.join();
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.how);
        const auto before = displayUpdates.load();
        row.change();

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        while (displayUpdates.load() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        EXPECT_GT (displayUpdates.load(), before) << "the host was not asked to read the display again";
        EXPECT_EQ (effect.dispatch (effGetProgram), row.sound);
    }
}

} // namespace
