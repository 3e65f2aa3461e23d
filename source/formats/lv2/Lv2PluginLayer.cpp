#include "formats/lv2/Lv2PluginLayer.h"

#include "formats/lv2/Lv2StateString.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace tonkel::lv2
{
namespace
{
const LV2_Descriptor* frameworkPlugin()
{
    static const LV2_Descriptor* const descriptor = juce_lv2_descriptor (0);
    return descriptor;
}

const LV2_State_Interface* frameworkState()
{
    static const auto* const state = static_cast<const LV2_State_Interface*> (frameworkPlugin()->extension_data (LV2_STATE__interface));
    return state;
}

// The framework's extension through which its build step has the library
// write its description; it is called without an instance.
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

template <typename Data>
Data featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<Data> ((*f)->data);
    return nullptr;
}

// The state interface, with this layer's instance in place of the framework's.
const LV2_State_Interface* stateInterface()
{
    static const LV2_State_Interface wrapped {
        [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
            const LV2_Feature* const* features)
        {
            return frameworkState()->save (layerOf (handle).inner, store, state, flags, features);
        },
        [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
            const LV2_Feature* const* features)
        {
            return layerOf (handle).restore (retrieve, state, flags, features);
        }
    };
    return frameworkState() != nullptr ? &wrapped : nullptr;
}
} // namespace

PluginLayer::PluginLayer (LV2_Handle frameworkInstance, juce::AudioProcessor& processorIn, const LV2_URID_Map& map)
    : inner (frameworkInstance), processor (processorIn), follower (parameterPortsOf (processorIn))
{
    const juce::String plugin (JucePlugin_LV2URI);
    const auto id = [&map] (const juce::String& uri) { return map.map (map.handle, uri.toRawUTF8()); };
    urids = { id (LV2_ATOM__Sequence), id (LV2_ATOM__Int), id (LV2_ATOM__String),
              // The framework's names for its saved state's two properties.
              id (plugin + ":Program"), id (plugin + ":StateString") };

    // The framework's port order: audio inputs, audio outputs, then the
    // control input and output.
    controlOutPort = (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels()) + 1;

}

void PluginLayer::connect (uint32_t port, void* data)
{
    // The parameters' ports are this layer's alone: the framework's wrapper
    // knows no such ports.
    if (follower.connect (port, static_cast<const float*> (data)))
        return;

    if (port == controlOutPort)
        out = static_cast<LV2_Atom_Sequence*> (data);
    frameworkPlugin()->connect_port (inner, port, data);
}

void PluginLayer::run (uint32_t numSamples)
{
    follower.follow();
    frameworkPlugin()->run (inner, numSamples);
    clearOutput();
}

// Nothing goes out on the control output, which declares no kind of event.
// The framework would send a patch:Set for every change of a parameter that
// it did not make itself from a host's patch:Set (hosts learn the values from
// the ports, and a host that knows no such property may complain of each
// one), and would echo the host's MIDI there, undeclared and with its last
// event unpadded, so that a strict host could read past the buffer. The
// plug-in makes no MIDI, so the sequence is left empty.
void PluginLayer::clearOutput()
{
    if (out != nullptr && out->atom.type == urids.sequence)
        out->atom.size = sizeof (LV2_Atom_Sequence_Body);
}

namespace
{
// The host's retrieve function, asked at most once for each property: the
// check and the framework's restore both read the state, and a host may hand
// out each property only once (MusE 4.1 forgets a property once it has given
// it, so the framework, asking second, would find no state at all). The
// host's answers stay valid until the restore returns.
class RetrievedOnce
{
public:
    RetrievedOnce (LV2_State_Retrieve_Function retrieveIn, LV2_State_Handle stateIn)
        : retrieve (retrieveIn), state (stateIn)
    {
    }

    static const void* get (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        return static_cast<RetrievedOnce*> (handle)->get (key, size, type, flags);
    }

private:
    const void* get (uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        Answer* answer = nullptr;
        for (size_t i = 0; i < count && answer == nullptr; ++i)
            if (answers[i].key == key)
                answer = &answers[i];

        if (answer == nullptr)
        {
            // The properties read are few (a program, the state string):
            // past the list's end the host is asked as it is.
            Answer fresh { key };
            fresh.data = retrieve (state, key, &fresh.size, &fresh.type, &fresh.flags);
            if (count == answers.size())
                return copy (fresh, size, type, flags);
            answers[count] = fresh;
            answer = &answers[count++];
        }
        return copy (*answer, size, type, flags);
    }

    struct Answer
    {
        uint32_t key = 0;
        const void* data = nullptr;
        size_t size = 0;
        uint32_t type = 0, flags = 0;
    };

    static const void* copy (const Answer& answer, size_t* size, uint32_t* type, uint32_t* flags)
    {
        if (answer.data != nullptr)
        {
            *size = answer.size;
            *type = answer.type;
            *flags = answer.flags;
        }
        return answer.data;
    }

    const LV2_State_Retrieve_Function retrieve;
    const LV2_State_Handle state;
    std::array<Answer, 4> answers {};
    size_t count = 0;
};
} // namespace

LV2_State_Status PluginLayer::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                                      const LV2_Feature* const* features)
{
    RetrievedOnce once (retrieve, state);
    if (! isSafeToRestore (RetrievedOnce::get, &once))
    {
        // As for a damaged saved state in every other format: the processor
        // logs the error and nothing changes.
        processor.setStateInformation (nullptr, 0);
        return LV2_STATE_SUCCESS;
    }
    return frameworkState()->restore (inner, RetrievedOnce::get, &once, flags, features);
}

// The properties in the order the framework reads them: a program (as the
// presets have) is taken without the state string.
bool PluginLayer::isSafeToRestore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle state) const
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;

    if (retrieve (state, urids.program, &size, &type, &flags) != nullptr && type == urids.atomInt && size == sizeof (int32_t))
        return true;

    const auto* text = retrieve (state, urids.stateString, &size, &type, &flags);
    return text == nullptr || type != urids.string || isSafeStateString (static_cast<const char*> (text), size);
}

PluginLayer& layerOf (LV2_Handle handle)
{
    return *static_cast<PluginLayer*> (handle);
}

const LV2_Descriptor* pluginDescriptor()
{
    if (frameworkPlugin() == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor {
        frameworkPlugin()->URI,
        [] (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
            const LV2_Feature* const* features) -> LV2_Handle
        {
            const auto* map = featureData<const LV2_URID_Map*> (features, LV2_URID__map);

            takeLastCreatedProcessor();
            auto* inner = frameworkPlugin()->instantiate (frameworkPlugin(), sampleRate, bundlePath, features);
            auto* processor = takeLastCreatedProcessor();

            if (inner == nullptr)
                return nullptr;

            if (processor == nullptr || map == nullptr)
            {
                frameworkPlugin()->cleanup (inner);
                return nullptr;
            }
            return new PluginLayer (inner, *processor, *map);
        },
        [] (LV2_Handle handle, uint32_t port, void* data) { layerOf (handle).connect (port, data); },
        [] (LV2_Handle handle) { frameworkPlugin()->activate (layerOf (handle).inner); },
        [] (LV2_Handle handle, uint32_t numSamples) { layerOf (handle).run (numSamples); },
        [] (LV2_Handle handle) { frameworkPlugin()->deactivate (layerOf (handle).inner); },
        [] (LV2_Handle handle)
        {
            frameworkPlugin()->cleanup (layerOf (handle).inner);
            delete &layerOf (handle);
        },
        // A fixed list: an interface of the framework's that a host would
        // call with this layer's instance is wrapped; one called without an
        // instance is passed on; anything a later framework adds is not
        // offered until it is wrapped here.
        [] (const char* uri) -> const void*
        {
            if (std::strcmp (uri, LV2_STATE__interface) == 0)
                return stateInterface();
            if (std::strcmp (uri, turtleRecallUri) == 0)
                return frameworkPlugin()->extension_data (uri);
            return nullptr;
        }
    };
    return &descriptor;
}
} // namespace tonkel::lv2
