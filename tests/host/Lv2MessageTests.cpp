// The LV2 plug-in's parameter messages as a host sees them on its control
// ports, hosted through lilv (the framework's copy, in the hosting library):
// after a saved state or a preset is restored it announces the restored
// values, it answers patch:Get, and every value goes out in the type that its
// range in dsp.ttl declares, as lilv reads it. Host automation is not echoed,
// a parameter goes out at most once per run, and nothing is written past the
// host's output buffer.
#include "HostTestSupport.h"

#include <juce_audio_processors/format_types/LV2_SDK/lilv/lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Heap allocations through operator new on a thread while it counts them;
// the plug-in's library takes this operator new from the program too.
namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationsCounted = 0;
} // namespace

void* operator new (std::size_t size)
{
    if (countingAllocations)
        ++allocationsCounted;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
using namespace hosttest;

constexpr const char* pluginUri = tonkel::formats::lv2Uri;
constexpr uint32_t blockSize = 256;
constexpr uint32_t roomyCapacity = 8336; // the size that dsp.ttl asks for
constexpr uint8_t guardByte = 0xa5;

// The host's URID map: URIs numbered as they are first seen.
struct UridMap
{
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    const char* unmap (LV2_URID id) const
    {
        for (const auto& [uri, i] : ids)
            if (i == id)
                return uri.c_str();
        return nullptr;
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };
};

// One patch:Set as it arrived on the control output.
struct SetMessage
{
    std::string property; // the parameter's symbol: "sound", "limit"
    LV2_URID valueType;
    float value;
};

// A plug-in instance hosted through lilv, with the ports a simple host
// connects and an output buffer of a given capacity followed by guard bytes.
class Lv2Instance
{
public:
    Lv2Instance (LilvWorld* worldIn, const LilvPlugin* pluginIn, UridMap& mapIn)
        : world (worldIn), plugin (pluginIn), urids (mapIn)
    {
        const int32_t maxBlock = (int32_t) blockSize;
        options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                      urids.map (LV2_ATOM__Int), &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        features = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, 44100.0, features.data());
        if (instance == nullptr)
            return;

        audio.resize (lilv_plugin_get_num_ports (plugin), std::vector<float> (blockSize));
        controls.resize (audio.size(), 0.0f);
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const juce::String symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            if (symbol == "in")
                inPort = i;
            else if (symbol == "out")
                outPort = i;
            else if (symbol.startsWith ("audio_"))
                lilv_instance_connect_port (instance, i, audio[i].data());
            else
                lilv_instance_connect_port (instance, i, &controls[i]);
        }
        controls[portIndex ("enabled")] = 1.0f;
        lilv_instance_activate (instance);
    }

    ~Lv2Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    LilvInstance* instance = nullptr;
    long allocationsInRun = 0; // in the last run

    // Runs one block with the given objects as input events (each a forged
    // atom) and returns the patch:Set messages of the output, checking that
    // the output is a well-formed sequence within capacity bytes.
    std::vector<SetMessage> run (const std::vector<std::vector<uint8_t>>& events = {},
                                 uint32_t capacity = roomyCapacity)
    {
        input.assign (4096, 0);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, input.data(), input.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        for (const auto& event : events)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_write (&forge, event.data(), (uint32_t) event.size());
        }
        lv2_atom_forge_pop (&forge, &frame);

        output.assign (capacity + 256, guardByte);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.size = capacity;
        out->atom.type = urids.map (LV2_ATOM__Chunk);

        lilv_instance_connect_port (instance, inPort, input.data());
        lilv_instance_connect_port (instance, outPort, output.data());
        allocationsCounted = 0;
        countingAllocations = true;
        lilv_instance_run (instance, blockSize);
        countingAllocations = false;
        allocationsInRun = allocationsCounted;

        for (auto i = capacity; i < output.size(); ++i)
            if (output[i] != guardByte)
            {
                ADD_FAILURE() << "byte " << i << " written past the output capacity of " << capacity;
                break;
            }

        std::vector<SetMessage> sets;
        if (capacity < sizeof (LV2_Atom_Sequence))
            return sets;

        EXPECT_EQ (out->atom.type, urids.map (LV2_ATOM__Sequence));
        EXPECT_LE (sizeof (LV2_Atom) + out->atom.size, capacity);
        EXPECT_EQ (out->atom.size % 8, 0u) << "an event without its padding";
        int64_t lastTime = 0;
        for (auto* event = lv2_atom_sequence_begin (&out->body);
             ! lv2_atom_sequence_is_end (&out->body, out->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            EXPECT_GE (event->time.frames, lastTime) << "events out of order";
            lastTime = event->time.frames;
            if (event->body.type != urids.map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property,
                                 urids.map (LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID))
            {
                ADD_FAILURE() << "a patch:Set without a property URID or a value";
                continue;
            }
            const auto* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            const auto symbol = juce::String (uri != nullptr ? uri : "?").fromLastOccurrenceOf (":", false, false).toStdString();
            const auto number = value->type == urids.map (LV2_ATOM__Float) && value->size == sizeof (float)
                                    ? reinterpret_cast<const LV2_Atom_Float*> (value)->body
                                    : -1.0f;
            sets.push_back ({ symbol, value->type, number });
        }
        return sets;
    }

    uint32_t portIndex (const char* symbol) const
    {
        auto* node = lilv_new_string (world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        return lilv_port_get_index (plugin, port);
    }

private:
    LilvWorld* world;
    const LilvPlugin* plugin;
    UridMap& urids;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature {};
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<uint8_t> input, output;
    uint32_t inPort = 0, outPort = 0;
};

class Lv2Messages : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::find (builtFormats().begin(), builtFormats().end(), ModuleFormat::lv2) == builtFormats().end())
            GTEST_SKIP() << "the build made no LV2 bundle";

        world = lilv_world_new();
        auto* bundle = lilv_new_file_uri (world, nullptr,
                                          (builtModule (ModuleFormat::lv2).getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_world_load_resource (world, uri); // dsp.ttl, where the parameters are
        lilv_node_free (uri);
        ASSERT_NE (plugin, nullptr) << "lilv finds no plug-in " << pluginUri;
    }

    void TearDown() override
    {
        if (world != nullptr)
            lilv_world_free (world);
    }

    // The atom type of a parameter's range, as dsp.ttl declares it.
    LV2_URID declaredType (const std::string& symbol)
    {
        auto* parameter = lilv_new_uri (world, (std::string (pluginUri) + ":" + symbol).c_str());
        auto* range = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#range");
        auto* type = lilv_world_get (world, parameter, range, nullptr);
        const auto result = type != nullptr && lilv_node_is_uri (type) ? urids.map (lilv_node_as_uri (type)) : 0;
        lilv_node_free (type);
        lilv_node_free (range);
        lilv_node_free (parameter);
        return result;
    }

    LilvState* presetNamed (const char* label)
    {
        auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        auto* rdfsLabel = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        auto* presets = lilv_plugin_get_related (plugin, presetClass);
        LilvState* state = nullptr;
        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (world, preset);
            auto* name = lilv_world_get (world, preset, rdfsLabel, nullptr);
            if (name != nullptr && std::strcmp (lilv_node_as_string (name), label) == 0)
                state = lilv_state_new_from_world (world, &urids.feature, preset);
            lilv_node_free (name);
        }
        lilv_nodes_free (presets);
        lilv_node_free (rdfsLabel);
        lilv_node_free (presetClass);
        return state;
    }

    std::vector<uint8_t> patchSet (const char* symbol, float value)
    {
        return forgeObject (LV2_PATCH__Set, [&] (LV2_Atom_Forge& forge)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map ((std::string (pluginUri) + ":" + symbol).c_str()));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
        });
    }

    // A patch:Get, for one property or all, about the plug-in or another
    // subject, as an atom:Object or the older atom:Blank.
    std::vector<uint8_t> patchGet (const char* symbol = nullptr, const char* subject = nullptr, bool blank = false)
    {
        auto event = forgeObject (LV2_PATCH__Get, [&] (LV2_Atom_Forge& forge)
        {
            if (subject != nullptr)
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__subject));
                lv2_atom_forge_urid (&forge, urids.map (subject));
            }
            if (symbol != nullptr)
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map ((std::string (pluginUri) + ":" + symbol).c_str()));
            }
        });
        if (blank)
            reinterpret_cast<LV2_Atom*> (event.data())->type = urids.map (LV2_ATOM__Blank);
        return event;
    }

    template <typename Body>
    std::vector<uint8_t> forgeObject (const char* type, Body&& body)
    {
        std::vector<uint8_t> buffer (512);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&forge, &frame, 0, urids.map (type));
        body (forge);
        lv2_atom_forge_pop (&forge, &frame);
        buffer.resize (lv2_atom_total_size (reinterpret_cast<const LV2_Atom*> (buffer.data())));
        return buffer;
    }

    // Expects exactly these values, each once and in its declared type.
    void expectSets (const std::vector<SetMessage>& sets, const std::map<std::string, float>& expected)
    {
        std::map<std::string, int> seen;
        for (const auto& set : sets)
        {
            SCOPED_TRACE (set.property);
            ++seen[set.property];
            ASSERT_EQ (expected.count (set.property), 1u) << "an unexpected patch:Set";
            EXPECT_EQ (set.valueType, declaredType (set.property)) << "not the type that dsp.ttl declares";
            EXPECT_EQ (set.value, expected.at (set.property));
        }
        for (const auto& [symbol, value] : expected)
            EXPECT_EQ (seen[symbol], 1) << symbol << " should go out once";
    }

    UridMap urids;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

TEST_F (Lv2Messages, RangesAreDeclaredAsFloats)
{
    // The one type that a host taking only the declared type and a host
    // taking only floats both read.
    EXPECT_EQ (declaredType ("sound"), urids.map (LV2_ATOM__Float));
    EXPECT_EQ (declaredType ("limit"), urids.map (LV2_ATOM__Float));
}

TEST_F (Lv2Messages, RestoredValuesAreAnnouncedAndAnswered)
{
    // A saved state: made by another instance whose host set sound 12 and
    // limit off, restored from lilv's own serialisation of it.
    std::string saved;
    {
        Lv2Instance source (world, plugin, urids);
        ASSERT_NE (source.instance, nullptr);
        source.run ({ patchSet ("sound", 12.0f), patchSet ("limit", 0.0f) });
        auto* state = lilv_state_new_from_instance (plugin, source.instance, &urids.feature, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, LV2_STATE_IS_POD, nullptr);
        ASSERT_NE (state, nullptr);
        auto* text = lilv_state_to_string (world, &urids.feature, &urids.unmapFeature, state, "urn:tonkel:test:saved", nullptr);
        saved = text;
        lilv_free (text);
        lilv_state_free (state);
    }

    const struct
    {
        const char* what;
        std::function<LilvState*()> load;
        std::map<std::string, float> announced, answered;
    } rows[] = {
        { "saved state", [&] { return lilv_state_new_from_string (world, &urids.feature, saved.c_str()); },
          { { "sound", 12.0f }, { "limit", 0.0f } }, { { "sound", 12.0f }, { "limit", 0.0f } } },
        // A preset selects a program, the sound only; the limit stays at its default.
        { "the Cat preset", [&] { return presetNamed ("Cat"); },
          { { "sound", 7.0f } }, { { "sound", 7.0f }, { "limit", 1.0f } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Lv2Instance target (world, plugin, urids);
        ASSERT_NE (target.instance, nullptr);
        target.run ({ patchSet ("sound", 3.0f) }); // so that a restore that does nothing fails
        expectSets (target.run(), {});

        auto* state = row.load();
        ASSERT_NE (state, nullptr);
        lilv_state_restore (state, target.instance, nullptr, nullptr, LV2_STATE_IS_POD, nullptr);
        lilv_state_free (state);

        // A host that does not ask hears the change in the next run; one that asks hears every value.
        expectSets (target.run(), row.announced);
        expectSets (target.run(), {});
        expectSets (target.run ({ patchGet() }), row.answered);

        // A restore and a patch:Get in one run: each parameter goes out once.
        state = row.load();
        lilv_state_restore (state, target.instance, nullptr, nullptr, LV2_STATE_IS_POD, nullptr);
        lilv_state_free (state);
        expectSets (target.run ({ patchGet() }), row.answered);
    }
}

TEST_F (Lv2Messages, AnswersGetAndDoesNotEchoTheHost)
{
    const auto other = "urn:tonkel:test:another-subject";
    const struct
    {
        const char* what;
        std::vector<std::vector<uint8_t>> in;
        std::map<std::string, float> out;
    } rows[] = {
        { "nothing asked", {}, {} },
        { "host automation is not echoed", { patchSet ("sound", 9.0f), patchSet ("limit", 0.0f) }, {} },
        { "get without subject", { patchGet() }, { { "sound", 9.0f }, { "limit", 0.0f } } },
        { "get about the plug-in", { patchGet (nullptr, pluginUri) }, { { "sound", 9.0f }, { "limit", 0.0f } } },
        { "get as a blank object", { patchGet (nullptr, nullptr, true) }, { { "sound", 9.0f }, { "limit", 0.0f } } },
        { "get for one property", { patchGet ("limit") }, { { "limit", 0.0f } } },
        { "get about another subject", { patchGet (nullptr, other) }, {} },
        { "get for an unknown property", { patchGet ("volume") }, {} },
        { "two gets in one run", { patchGet ("sound"), patchGet() }, { { "sound", 9.0f }, { "limit", 0.0f } } },
        { "a value set and asked for in one run", { patchSet ("sound", 4.0f), patchGet ("sound") }, { { "sound", 4.0f } } },
    };

    Lv2Instance hosted (world, plugin, urids);
    ASSERT_NE (hosted.instance, nullptr);
    hosted.run();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        expectSets (hosted.run (row.in), row.out);
        EXPECT_EQ (hosted.allocationsInRun, 0) << "the audio thread allocated";
    }
}

TEST_F (Lv2Messages, AnswersStayWithinTheOutputBuffer)
{
    // The sequence header, then 72 bytes per patch:Set: room for none, one
    // and a part, or both.
    const struct
    {
        uint32_t capacity;
        size_t answers;
    } rows[] = { { 16, 0 }, { 16 + 72, 1 }, { 16 + 72 + 71, 1 }, { 16 + 144, 2 } };

    Lv2Instance hosted (world, plugin, urids);
    ASSERT_NE (hosted.instance, nullptr);
    hosted.run();
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("capacity " + std::to_string (row.capacity));
        EXPECT_EQ (hosted.run ({ patchGet() }, row.capacity).size(), row.answers);
    }
}

} // namespace
