// Arbitrary bytes as a saved song's state, handed to the LV2 module through
// its own entry points, as a minimal host does: lv2_descriptor, an instance
// made with the features the plug-in requires (URID map and unmap, options
// with the block length, bounded block length), every port connected. The
// bytes reach the state interface's restore from this program's retrieve
// function along one route, chosen by the first byte: as the string property
// the plug-in saves (encoded as it encodes it, or the bytes themselves), with
// the wrong type, empty, missing, or as the program property of a preset.
// After the restore the plug-in must save a valid state, a restore of what it
// stored must store the same, and a block (with a note-on, unless the
// input's last byte is odd; the ports connected again first, as some hosts
// do for every block) must render finite audio, with nothing sounding longer
// after the run's last note-on than a note lasts, and report any parameter
// it reports within its range.
//
// No framework code runs on the host's side, so the run's time goes to the
// module's wrapper and the plug-in. TONKEL_FUZZ_LIBRARY is the bundle's library.
#include "ModuleFuzzing.h"

#include "model/TonkelModel.h"

// The LV2 headers' inline helpers declare their loop variables in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using namespace modulefuzz;

constexpr uint32_t blockLength = 256;
constexpr double sampleRate = 44100.0;
constexpr uint32_t sequenceCapacity = 8192;

// URIDs from a hash table: the plug-in maps its URIs once, when it is made.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [entry, added] = ids.try_emplace (uri, (LV2_URID) (uris.size() + 1));
        if (added)
            uris.push_back (entry->first.c_str());
        return entry->second;
    }

    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1] : nullptr; }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<const char*> uris;
};

// The framework saves its state as "<size>.<base64>", in an alphabet and bit
// order of its own: six bits a character, from the lowest bit of the first byte.
const char base64Alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::string encodeLikeThePlugin (const std::string& bytes)
{
    auto text = std::to_string (bytes.size()) + ".";
    const auto bits = bytes.size() * 8;
    for (size_t start = 0; start < bits; start += 6)
    {
        unsigned value = 0;
        for (size_t b = 0; b < 6 && start + b < bits; ++b)
            value |= (((unsigned char) bytes[(start + b) / 8] >> ((start + b) % 8)) & 1u) << b;
        text += base64Alphabet[value];
    }
    return text;
}

// The bytes of a string in that form; false unless it is exactly that form.
bool decodeLikeThePlugin (const std::string& text, std::string& bytes)
{
    const auto dot = text.find ('.');
    if (dot == 0 || dot == std::string::npos || dot > 9
        || text.find_first_not_of ("0123456789") != dot)
        return false;

    const auto size = (size_t) std::stoul (text.substr (0, dot));
    if (text.size() - dot - 1 != (size * 8 + 5) / 6)
        return false;

    bytes.assign (size, '\0');
    for (size_t i = dot + 1, bit = 0; i < text.size(); ++i, bit += 6)
    {
        const auto* at = std::strchr (base64Alphabet, text[i]);
        if (at == nullptr || text[i] == '\0')
            return false;
        const auto value = (unsigned) (at - base64Alphabet);
        for (size_t b = 0; b < 6 && bit + b < size * 8; ++b)
            bytes[(bit + b) / 8] = (char) ((unsigned char) bytes[(bit + b) / 8] | (((value >> b) & 1u) << ((bit + b) % 8)));
    }
    return true;
}

// A saved state as a host keeps it: properties by key, read back through the
// retrieve function and written by the store function.
struct StateStore
{
    struct Property
    {
        LV2_URID key, type;
        uint32_t flags;
        std::string value;
    };

    std::vector<Property> properties;

    void set (LV2_URID key, std::string value, LV2_URID type)
    {
        properties.push_back ({ key, type, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, std::move (value) });
    }

    const Property* find (LV2_URID key) const
    {
        for (const auto& p : properties)
            if (p.key == key)
                return &p;
        return nullptr;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto* p = static_cast<const StateStore*> (handle)->find (key);
        if (p == nullptr)
            return nullptr;
        *size = p->value.size();
        *type = p->type;
        *flags = p->flags;
        return p->value.data();
    }

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                   uint32_t type, uint32_t flags)
    {
        auto& state = *static_cast<StateStore*> (handle);
        if (state.find (key) != nullptr)
            return LV2_STATE_ERR_UNKNOWN;
        state.properties.push_back ({ key, type, flags, std::string (static_cast<const char*> (value), size) });
        return LV2_STATE_SUCCESS;
    }
};

// The ways a host's saved state carries the bytes to the plug-in, in the
// order of the input's first byte modulo their count: the plug-in's own
// states, which begin with "3", go through the string it saves.
enum class Route { rawString, wrongType, emptyString, stateString, noProperty, program, count };
static_assert ('3' % (int) Route::count == (int) Route::stateString);

const char* toString (Route route)
{
    switch (route)
    {
        case Route::stateString: return "state string";
        case Route::rawString:   return "raw string";
        case Route::wrongType:   return "wrong type";
        case Route::emptyString: return "empty string";
        case Route::noProperty:  return "no property";
        case Route::program:     return "program";
        case Route::count:       break;
    }
    return "";
}

struct Parameter
{
    LV2_URID urid;
    double low, high;
    std::string name;
};

struct Plugin
{
    UridMap urids;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    std::string uri;

    struct
    {
        LV2_URID atomString, atomInt, atomFloat, atomChunk, atomSequence, atomObject, atomBlank, atomUrid,
                 midiEvent, patchGet, patchSet, patchProperty, patchValue, maxBlockLength, stateString, program;
    } id {};

    std::vector<Parameter> parameters;

    // Port buffers. The order is the plug-in's description: the audio
    // outputs, the control input and output sequences, latency, and the
    // sound and limit controls (floats; a build whose description has no
    // such ports ignores them).
    std::vector<std::vector<float>> outputs;
    std::vector<float*> outputPointers;
    alignas (LV2_Atom_Sequence) uint8_t controlIn[sequenceCapacity] {};
    alignas (LV2_Atom_Sequence) uint8_t controlOut[sequenceCapacity] {};
    float latency = 0.0f;
    float soundControl = 0.0f, limitControl = 1.0f;
    NoteDeadline deadline { sampleRate };

    Plugin()
    {
        const std::string library = TONKEL_FUZZ_LIBRARY;
        runWithoutDisplay();
        auto* module = loadModuleForGood (library);
        const auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (entryPoint (module, "lv2_descriptor"));
        descriptor = entry (0);
        if (descriptor == nullptr)
            fail ("lv2_descriptor gave no plug-in");
        uri = descriptor->URI;

        mapUrids();
        instantiate (library.substr (0, library.rfind ('/') + 1));
        if (stateInterface() == nullptr)
            fail ("the plug-in has no state interface");

        allocatePorts();
        descriptor->activate (instance);
    }

    LV2_URID map (const std::string& text) { return urids.map (text.c_str()); }

    void mapUrids()
    {
        id = { map (LV2_ATOM__String), map (LV2_ATOM__Int), map (LV2_ATOM__Float), map (LV2_ATOM__Chunk),
               map (LV2_ATOM__Sequence), map (LV2_ATOM__Object), map (LV2_ATOM__Blank), map (LV2_ATOM__URID),
               map (LV2_MIDI__MidiEvent), map (LV2_PATCH__Get), map (LV2_PATCH__Set), map (LV2_PATCH__property),
               map (LV2_PATCH__value), map (LV2_BUF_SIZE__maxBlockLength),
               // The framework names its state properties after the plug-in's URI.
               map (uri + ":StateString"), map (uri + ":Program") };

        namespace model = tonkel::model;
        parameters = { { map (uri + ":" + model::sound.id), 0.0, (double) model::lastSound, model::sound.id },
                       { map (uri + ":" + model::limit.id), 0.0, 1.0, model::limit.id } };
    }

    void instantiate (const std::string& bundle)
    {
        const int32_t maxBlock = (int32_t) blockLength;
        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, id.maxBlockLength, sizeof (maxBlock), id.atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
        const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = descriptor->instantiate (descriptor, sampleRate, bundle.c_str(), features);
        if (instance == nullptr)
            fail ("instantiate gave no instance");
    }

    void allocatePorts()
    {
        constexpr uint32_t numOutputs = 2;
        outputs.assign (numOutputs, std::vector<float> (blockLength));
        for (auto& c : outputs)
            outputPointers.push_back (c.data());
    }

    // Before every block, as hosts that may move their buffers do.
    void connectPorts()
    {
        uint32_t port = 0;
        for (auto* output : outputPointers)
            descriptor->connect_port (instance, port++, output);
        for (void* buffer : { (void*) controlIn, (void*) controlOut, (void*) &latency, (void*) &soundControl,
                              (void*) &limitControl })
            descriptor->connect_port (instance, port++, buffer);
    }

    // The input of every block: a note (or none), and a patch:Get for every
    // parameter, as a host sends to fill its controls after a restore.
    void writeControlInput (bool withNote)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer (&forge, controlIn, sizeof (controlIn));

        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (withNote)
        {
            const uint8_t noteOn[] = { 0x90, 60, 127 };
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_atom (&forge, sizeof (noteOn), id.midiEvent);
            lv2_atom_forge_write (&forge, noteOn, sizeof (noteOn));
        }

        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, id.patchGet);
        lv2_atom_forge_pop (&forge, &object);
        lv2_atom_forge_pop (&forge, &sequence);
    }

    // The host's saved state that carries the bytes along the route.
    StateStore stateCarrying (Route route, const std::string& bytes)
    {
        StateStore s;
        switch (route)
        {
            case Route::stateString: s.set (id.stateString, encodeLikeThePlugin (bytes) + '\0', id.atomString); break;
            case Route::rawString:   s.set (id.stateString, bytes + '\0', id.atomString); break;
            case Route::wrongType:   s.set (id.stateString, bytes, id.atomChunk); break;
            case Route::emptyString: s.set (id.stateString, std::string (1, '\0'), id.atomString); break;
            case Route::noProperty:  break;
            case Route::program:
            {
                std::string word (4, '\0');
                bytes.copy (word.data(), 4);
                s.set (id.program, word, id.atomInt);
                break;
            }
            case Route::count: break;
        }
        return s;
    }

    // Looked up for each save and restore, as hosts do.
    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    void restore (const StateStore& s)
    {
        const LV2_Feature* none[] = { nullptr };
        stateInterface()->restore (instance, StateStore::retrieve, const_cast<StateStore*> (&s), 0, none);
    }

    // The state the plug-in stores, and its own bytes inside it.
    StateStore save (std::string& pluginState, const std::string& where)
    {
        StateStore saved;
        const LV2_Feature* none[] = { nullptr };
        const auto status = stateInterface()->save (instance, StateStore::store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, none);
        MODULE_FUZZ_CHECK (status == LV2_STATE_SUCCESS, where + ", save returned " + std::to_string (status));

        const auto* p = saved.find (id.stateString);
        MODULE_FUZZ_CHECK (p != nullptr, where + ", no state string stored");
        MODULE_FUZZ_CHECK (p->type == id.atomString && ! p->value.empty() && p->value.back() == '\0',
                           where + ", state string of type " + std::to_string (p->type) + ": " + show (p->value));
        const auto text = p->value.substr (0, p->value.size() - 1);
        MODULE_FUZZ_CHECK (decodeLikeThePlugin (text, pluginState), where + ", stored " + text);
        return saved;
    }

    void renderBlock (bool withNote, const std::string& where)
    {
        writeControlInput (withNote);
        if (withNote)
            deadline.noteOnAt (0);

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOut);
        out->atom.type = id.atomChunk;
        out->atom.size = sequenceCapacity - (uint32_t) sizeof (LV2_Atom);

        connectPorts();
        descriptor->run (instance, blockLength);

        checkFinite (outputPointers.data(), (int) outputPointers.size(), (int) blockLength, where);
        deadline.checkBlock (outputPointers.data(), (int) outputPointers.size(), (int) blockLength, where);
        checkReportedParameters (*out, where);
    }

    // Every parameter value the plug-in sends (patch:Set) is a float within
    // its range.
    void checkReportedParameters (const LV2_Atom_Sequence& out, const std::string& where)
    {
        if (out.atom.type != id.atomSequence)
            return;

        LV2_ATOM_SEQUENCE_FOREACH (&out, event)
        {
            const auto& body = event->body;
            if (body.type != id.atomObject && body.type != id.atomBlank)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&body);
            if (object->body.otype != id.patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, id.patchProperty, &property, id.patchValue, &value, 0);
            if (property == nullptr || property->type != id.atomUrid)
                continue;

            for (const auto& p : parameters)
                if (reinterpret_cast<const LV2_Atom_URID*> (property)->body == p.urid)
                {
                    const auto what = where + ", " + p.name;
                    MODULE_FUZZ_CHECK (value != nullptr && value->type == id.atomFloat, what + " sent without a float");
                    checkInRange (reinterpret_cast<const LV2_Atom_Float*> (value)->body, p.low, p.high, what);
                }
        }
    }
};

Plugin& plugin()
{
    static auto* p = new Plugin(); // never cleaned up, as the library stays loaded
    return *p;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = plugin();
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto route = (Route) routeOf (data, size, (size_t) Route::count);
    const std::string where = toString (route);

    p.restore (p.stateCarrying (route, bytes));

    std::string pluginState;
    const auto stored = p.save (pluginState, where);
    MODULE_FUZZ_CHECK (isValidPluginState (pluginState), where + ", saved " + show (pluginState));

    // What was stored restores to the same.
    p.restore (stored);
    std::string again;
    p.save (again, where);
    MODULE_FUZZ_CHECK (again == pluginState, where + ", " + show (pluginState) + " became " + show (again));

    p.renderBlock (blockCarriesNote (data, size), where);
    return 0;
}
