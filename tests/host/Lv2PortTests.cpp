// The LV2 plug-in's parameter ports as a host drives them, hosted through
// lilv (the framework's copy, in the hosting library). A port the host
// changes sets its parameter at the next run; a port it leaves alone never
// touches the parameter, so a change the plug-in makes itself stays. Where a
// restored state and the host's ports disagree, the port the host has
// changed wins, in either order; a state restored with the ports left alone
// keeps its values. Presets set port and parameter alike. Nothing goes out on
// the control output, run allocates nothing, and nothing is written past the
// host's buffer. A click in the plug-in's window writes the sound port inside
// a touch gesture.
//
// What the plug-in plays is read from the state it saves.
#include "HostTestSupport.h"
#include "editor/RulerLayout.h"

#include <juce_audio_processors/format_types/LV2_SDK/lilv/lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <thread>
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
const auto soundSymbol = tonkel::model::sound.id;
const auto limitSymbol = tonkel::model::limit.id;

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
};

// What the plug-in plays: its sound and limit switch, as its saved state says.
struct Played
{
    int sound;
    bool limit;

    bool operator== (const Played& other) const { return sound == other.sound && limit == other.limit; }
};

std::ostream& operator<< (std::ostream& os, const Played& p)
{
    return os << "sound " << p.sound << ", limit " << (p.limit ? "on" : "off");
}

// One event of the control output.
struct OutputEvent
{
    int64_t time;
    std::string kind; // "patch:Set", "midi", or the atom type's URI
};

// A plug-in instance hosted through lilv, with every port connected as a
// simple host connects them, its control ports holding the host's values, and
// an output buffer of a given capacity followed by guard bytes.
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

        const auto ports = lilv_plugin_get_num_ports (plugin);
        audio.resize (ports, std::vector<float> (blockSize));
        controls.resize (ports, 0.0f);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        for (uint32_t i = 0; i < ports; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const juce::String symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            if (symbol == "in")
                inPort = i;
            else if (symbol == "out")
                outPort = i;
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // The host starts each control port at its default.
                LilvNode* fallback = nullptr;
                lilv_port_get_range (plugin, port, &fallback, nullptr, nullptr);
                controls[i] = fallback != nullptr ? lilv_node_as_float (fallback) : 0.0f;
                lilv_node_free (fallback);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else
                lilv_instance_connect_port (instance, i, audio[i].data());
        }
        lilv_node_free (controlClass);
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

    float& port (const char* symbol) { return controls[portIndex (symbol)]; }

    // Runs one block with the given atoms as input events (at frame 0) and
    // returns the events of the output, checking that the output is a
    // well-formed sequence within capacity bytes.
    std::vector<OutputEvent> run (const std::vector<std::vector<uint8_t>>& events = {}, uint32_t capacity = roomyCapacity)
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

        std::vector<OutputEvent> result;
        if (capacity < sizeof (LV2_Atom_Sequence))
            return result;

        EXPECT_EQ (out->atom.type, urids.map (LV2_ATOM__Sequence));
        EXPECT_LE (sizeof (LV2_Atom) + out->atom.size, capacity);
        EXPECT_EQ (out->atom.size % 8, 0u) << "an event without its padding";
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            auto kind = std::string (urids.unmap (event->body.type));
            if (event->body.type == urids.map (LV2_MIDI__MidiEvent))
                kind = "midi";
            else if (event->body.type == urids.map (LV2_ATOM__Object)
                     && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == urids.map (LV2_PATCH__Set))
                kind = "patch:Set";
            result.push_back ({ event->time.frames, kind });
        }
        return result;
    }

    // Runs blocks and expects no parameter message on the output.
    void runQuietly (int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
            for (const auto& event : run())
                EXPECT_NE (event.kind, "patch:Set") << "a parameter message on the control output";
    }

    Played played()
    {
        std::string text;
        stateInterface()->save (lilv_instance_get_handle (instance),
                                [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
                                {
                                    static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), size);
                                    return (LV2_State_Status) LV2_STATE_SUCCESS;
                                },
                                &text, LV2_STATE_IS_POD, nullptr);
        juce::MemoryBlock block;
        block.fromBase64Encoding (text.c_str());
        const auto lines = juce::StringArray::fromLines (block.toString());
        return { lines[1].getIntValue(), lines[2].getIntValue() != 0 };
    }

    // Hands the plug-in a saved state of the given values through its state
    // interface, as a host that restores only the state does; with
    // onceEach, as a host that hands out each property once and answers a
    // second request for it with nothing (MusE 4.1).
    void restore (Played values, bool onceEach = false)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream (block, false).writeString ("3\n" + juce::String (values.sound) + "\n" + (values.limit ? "1" : "0") + "\n");
        const auto text = block.toBase64Encoding().toStdString();
        Retrieval retrieval { urids.map ((std::string (pluginUri) + ":StateString").c_str()), urids.map (LV2_ATOM__String), text, onceEach };
        stateInterface()->restore (lilv_instance_get_handle (instance),
                                   [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
                                   {
                                       auto& r = *static_cast<Retrieval*> (handle);
                                       if (key != r.key || (r.onceEach && r.given))
                                           return nullptr;
                                       r.given = true;
                                       *size = r.text.size() + 1;
                                       *type = r.type;
                                       *flags = LV2_STATE_IS_POD;
                                       return r.text.c_str();
                                   },
                                   &retrieval, 0, nullptr);
    }

    // Restores a lilv state (a saved session, a preset) as lilv's hosts do:
    // the state, then the port values it carries.
    void restore (const LilvState* state)
    {
        lilv_state_restore (state, instance,
                            [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
                            {
                                auto& i = *static_cast<Lv2Instance*> (self);
                                ASSERT_EQ (type, i.urids.map (LV2_ATOM__Float));
                                ASSERT_EQ (size, sizeof (float));
                                i.port (symbol) = *static_cast<const float*> (value);
                            },
                            this, 0, nullptr);
    }

    // The state with the values of this instance's ports.
    LilvState* save()
    {
        return lilv_state_new_from_instance (plugin, instance, &urids.feature, nullptr, nullptr, nullptr, nullptr,
                                             [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
                                             {
                                                 auto& i = *static_cast<Lv2Instance*> (self);
                                                 *size = sizeof (float);
                                                 *type = i.urids.map (LV2_ATOM__Float);
                                                 return &i.port (symbol);
                                             },
                                             this, LV2_STATE_IS_POD, nullptr);
    }

private:
    struct Retrieval
    {
        LV2_URID key, type;
        const std::string& text;
        bool onceEach = false, given = false;
    };

    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    uint32_t portIndex (const char* symbol) const
    {
        auto* node = lilv_new_string (world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        return lilv_port_get_index (plugin, port);
    }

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

// The bundle loaded into a lilv world of its own.
class Lv2World
{
public:
    Lv2World()
    {
        world = lilv_world_new();
        auto* bundle = lilv_new_file_uri (world, nullptr, (builtModule (ModuleFormat::lv2).getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~Lv2World() { lilv_world_free (world); }

    std::unique_ptr<Lv2Instance> instantiate() { return std::make_unique<Lv2Instance> (world, plugin, urids); }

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

    std::vector<uint8_t> midiNoteOn (uint8_t note)
    {
        std::vector<uint8_t> event (sizeof (LV2_Atom) + 3);
        auto* atom = reinterpret_cast<LV2_Atom*> (event.data());
        atom->size = 3;
        atom->type = urids.map (LV2_MIDI__MidiEvent);
        const uint8_t bytes[] = { 0x90, note, 100 };
        std::memcpy (event.data() + sizeof (LV2_Atom), bytes, 3);
        return event;
    }

    UridMap urids;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

// A fixture with the bundle loaded into lilv; skipped where the build made
// no LV2 bundle.
template <typename Base>
class WithLv2 : public Base
{
protected:
    void SetUp() override
    {
        if (! isBuilt (ModuleFormat::lv2))
            GTEST_SKIP() << "the build made no LV2 bundle";
        ASSERT_NE (lv2.plugin, nullptr) << "lilv finds no plug-in " << pluginUri;
    }

    Lv2World lv2;
};

const int cat = 7;

//==============================================================================
// A port's value as the host sets it, and what the plug-in plays after the
// next run: the nearest sound within the range, and the limit on above zero
// (lv2:toggled). A value that is not a number is not taken.
struct PortCase
{
    const char* name;
    float sound, limit;
    Played played;
};

void PrintTo (const PortCase& c, std::ostream* os) { *os << c.name; }

const float notANumber = std::numeric_limits<float>::quiet_NaN();

const PortCase portCases[] = {
    { "CatLimitOff", 7.0f, 0.0f, { 7, false } },
    { "HighestSound", 14.0f, 1.0f, { 14, true } },
    { "RoundsDown", 3.4f, 1.0f, { 3, true } },
    { "RoundsUp", 3.6f, 1.0f, { 4, true } },
    { "BelowTheRange", -2.0f, 1.0f, { 0, true } },
    { "AboveTheRange", 99.0f, 1.0f, { 14, true } },
    { "LimitOnAboveZero", 5.0f, 0.2f, { 5, true } },
    { "LimitOffBelowZero", 5.0f, -1.0f, { 5, false } },
    { "NotANumberIsNotTaken", notANumber, notANumber, { 0, true } },
};

class Lv2Ports : public WithLv2<testing::TestWithParam<PortCase>>
{
};

TEST_P (Lv2Ports, SetTheParameterAtTheNextRun)
{
    const auto& c = GetParam();
    auto hosted = lv2.instantiate();
    ASSERT_NE (hosted->instance, nullptr);
    hosted->runQuietly();

    hosted->port (soundSymbol) = c.sound;
    hosted->port (limitSymbol) = c.limit;
    EXPECT_EQ (hosted->played(), (Played { 0, true })) << "before the run";

    hosted->runQuietly();
    EXPECT_EQ (hosted->allocationsInRun, 0) << "the audio thread allocated";
    EXPECT_EQ (hosted->played(), c.played);

    hosted->runQuietly (3);
    EXPECT_EQ (hosted->played(), c.played) << "later runs";
}

INSTANTIATE_TEST_SUITE_P (HostValues, Lv2Ports, testing::ValuesIn (portCases),
                          [] (const testing::TestParamInfo<PortCase>& row) { return std::string (row.param.name); });

//==============================================================================
// A saved state and the host's ports, in the orders hosts use. Each row starts
// from an instance that has run with the ports at sound 2, limit on.
struct RestoreOrderCase
{
    const char* name;
    std::function<void (Lv2Instance&, Lv2World&)> restore;
    Played played, ports;
};

void PrintTo (const RestoreOrderCase& c, std::ostream* os) { *os << c.name; }

const RestoreOrderCase restoreOrderCases[] = {
    // lilv's hosts (jalv, the framework's own) restore the state, then the ports.
    { "StateThenHostPorts",
      [] (Lv2Instance& i, Lv2World&) { i.restore ({ 12, true }); i.port (soundSymbol) = 4.0f; i.port (limitSymbol) = 0.0f; },
      { 4, false }, { 4, false } },
    // Ardour sets the ports of a session, then restores its state.
    { "HostPortsThenState",
      [] (Lv2Instance& i, Lv2World&) { i.port (soundSymbol) = 4.0f; i.port (limitSymbol) = 0.0f; i.restore ({ 12, true }); },
      { 4, false }, { 4, false } },
    // A change the plug-in makes itself, the ports untouched: it stays.
    { "StateWithPortsUnchanged",
      [] (Lv2Instance& i, Lv2World&) { i.restore ({ 12, false }); },
      { 12, false }, { 2, true } },
    // The same from a host that hands out each saved property once.
    { "StateFromAHostThatGivesEachPropertyOnce",
      [] (Lv2Instance& i, Lv2World&) { i.restore ({ 12, false }, true); },
      { 12, false }, { 2, true } },
    // A session saved with another instance: state and ports agree.
    { "SavedSessionThroughLilv",
      [] (Lv2Instance& i, Lv2World& lv2)
      {
          auto source = lv2.instantiate();
          source->port (soundSymbol) = 12.0f;
          source->port (limitSymbol) = 0.0f;
          source->runQuietly();
          auto* state = source->save();
          i.restore (state);
          lilv_state_free (state);
      },
      { 12, false }, { 12, false } },
    // A preset selects its program by the state and sets the sound's port;
    // the limit stays as it was, port and parameter.
    { "CatPreset",
      [] (Lv2Instance& i, Lv2World& lv2)
      {
          i.port (limitSymbol) = 0.0f;
          i.runQuietly();
          auto* preset = lv2.presetNamed ("Cat");
          ASSERT_NE (preset, nullptr);
          i.restore (preset);
          lilv_state_free (preset);
      },
      { cat, false }, { cat, false } },
};

class Lv2RestoreOrder : public WithLv2<testing::TestWithParam<RestoreOrderCase>>
{
};

TEST_P (Lv2RestoreOrder, TheHostsChangedPortWins)
{
    const auto& c = GetParam();
    auto hosted = lv2.instantiate();
    ASSERT_NE (hosted->instance, nullptr);
    hosted->port (soundSymbol) = 2.0f;
    hosted->runQuietly();
    ASSERT_EQ (hosted->played(), (Played { 2, true }));

    c.restore (*hosted, lv2);
    hosted->runQuietly (4);
    EXPECT_EQ (hosted->played(), c.played);
    EXPECT_EQ ((Played { (int) hosted->port (soundSymbol), hosted->port (limitSymbol) > 0.0f }), c.ports) << "the host's ports";
}

INSTANTIATE_TEST_SUITE_P (Orders, Lv2RestoreOrder, testing::ValuesIn (restoreOrderCases),
                          [] (const testing::TestParamInfo<RestoreOrderCase>& row) { return std::string (row.param.name); });

//==============================================================================
using Lv2Output = WithLv2<testing::Test>;

// The control output declares no kind of event, and nothing goes out on it:
// neither the framework's report of a parameter change it did not make from
// a host's patch:Set, nor its echo of the host's MIDI, whose last event it
// would leave unpadded.
TEST_F (Lv2Output, SendsNothing)
{
    auto hosted = lv2.instantiate();
    ASSERT_NE (hosted->instance, nullptr);
    hosted->run();

    hosted->port (soundSymbol) = 9.0f;
    hosted->port (limitSymbol) = 0.0f;
    hosted->restore ({ 3, true });
    EXPECT_TRUE (hosted->run ({ lv2.midiNoteOn (60), lv2.midiNoteOn (64) }).empty());
    EXPECT_EQ (hosted->played(), (Played { 9, false }));
    EXPECT_EQ (hosted->allocationsInRun, 0) << "the audio thread allocated";
}

// However small the host's output buffer, from one that holds only the
// sequence header up: nothing is written past it (run() checks), and the
// sequence stays empty and well-formed.
TEST_F (Lv2Output, StaysWithinTheHostsBuffer)
{
    for (const uint32_t capacity : { 16u, 16u + 24u, 16u + 72u + 48u })
    {
        SCOPED_TRACE ("capacity " + std::to_string (capacity));
        auto hosted = lv2.instantiate();
        ASSERT_NE (hosted->instance, nullptr);
        hosted->port (soundSymbol) = 5.0f;
        EXPECT_TRUE (hosted->run ({ lv2.midiNoteOn (60), lv2.midiNoteOn (64) }, capacity).empty());
        EXPECT_EQ (hosted->played().sound, 5);
    }
}

//==============================================================================
// The plug-in's own window, hosted as a host that offers the touch feature
// hosts it: in a parent window of the host's, with instance access, driven by
// the idle interface. A click on the star writes the sound port once, inside
// one touch gesture, so that a host recording automation in touch or write
// mode takes the change.
using Lv2Window = WithLv2<testing::Test>;

TEST_F (Lv2Window, ClickIsOneTouchGesture)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // As toolkits' hosts do, an X error does not end the host: the
    // framework's window code names a window manager's atoms, which a bare
    // X server without one refuses.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    auto hosted = lv2.instantiate();
    ASSERT_NE (hosted->instance, nullptr);
    hosted->port (soundSymbol) = (float) cat;
    hosted->run();

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 600, 200, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    // What the window asks of the host, in order.
    struct Host
    {
        std::vector<std::string> calls;
    } host;

    LV2UI_Touch touch { &host, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
                        { static_cast<Host*> (h)->calls.push_back ("touch " + std::to_string (port) + (grabbed ? " on" : " off")); } };
    const auto write = [] (LV2UI_Controller h, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format == 0 && size == sizeof (float))
            static_cast<Host*> (h)->calls.push_back ("write " + std::to_string (port) + " " + std::to_string ((int) *static_cast<const float*> (buffer)));
    };

    const LV2_Feature instanceAccess { "http://lv2plug.in/ns/ext/instance-access", lilv_instance_get_handle (hosted->instance) };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature touchFeature { LV2_UI__touch, &touch };
    const LV2_Feature mapFeature { LV2_URID__map, &lv2.urids.feature };
    const LV2_Feature* features[] = { &instanceAccess, &parentFeature, &touchFeature, &mapFeature, nullptr };

    using UiEntry = const LV2UI_Descriptor* (*) (uint32_t);
    auto* library = dlopen (tonkel::host::libraryFileOf (builtModule (ModuleFormat::lv2), ModuleFormat::lv2).getFullPathName().toRawUTF8(), RTLD_NOW);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto* descriptor = reinterpret_cast<UiEntry> (dlsym (library, "lv2ui_descriptor")) (0);
    ASSERT_NE (descriptor, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    LV2UI_Widget widget = nullptr;
    auto* ui = descriptor->instantiate (descriptor, pluginUri, builtModule (ModuleFormat::lv2).getFullPathName().toRawUTF8(),
                                        write, &host, &widget, features);
    ASSERT_NE (ui, nullptr);

    const auto idleFor = [&] (std::chrono::milliseconds time, const std::function<bool()>& done)
    {
        for (const auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end && ! done();)
        {
            idle->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };
    idleFor (std::chrono::milliseconds (1500), [] { return false; }); // shown and drawn

    using namespace RulerLayout;
    const auto star = 3;
    juce::ChildProcess click;
    ASSERT_TRUE (click.start (juce::StringArray { "xdotool", "mousemove", "--window", juce::String ((juce::int64) parent),
                                                  juce::String (zoom * (firstCellX + cellPitch * star + cellPitch / 2)),
                                                  juce::String (zoom * (cellTop + cellBottom) / 2), "click", "1" }));
    idleFor (std::chrono::milliseconds (5000), [&] { return host.calls.size() >= 3; });
    click.waitForProcessToFinish (5000);
    idleFor (std::chrono::milliseconds (300), [] { return false; }); // nothing more follows

    auto* soundNode = lilv_new_string (lv2.world, soundSymbol);
    const auto soundPort = std::to_string (lilv_port_get_index (lv2.plugin, lilv_plugin_get_port_by_symbol (lv2.plugin, soundNode)));
    lilv_node_free (soundNode);
    EXPECT_EQ (host.calls, (std::vector<std::string> { "touch " + soundPort + " on", "write " + soundPort + " 3",
                                                       "touch " + soundPort + " off" }));

    descriptor->cleanup (ui);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

} // namespace
