// The LV2 library's entry points. They hand out the framework's plug-in and UI
// descriptors with a thin layer around the plug-in instance, because the
// framework's wrapper ignores patch:Get: a host that asks for the parameters'
// values (to fill its own controls, after loading a session or a preset) would
// never hear them. The layer reads patch:Get on the control input on the way
// into run() and appends a patch:Set for each parameter asked for to the
// control output on the way out.
//
// Changes the plug-in makes itself (an editor click, a program, a restored
// state) the framework's wrapper already sends, once per change and run, as
// atom:Float, the type that dsp.ttl declares. A parameter it has just sent in
// the same run is not sent again.
//
// The framework's own descriptor functions are compiled under other names
// (see CMakeLists.txt); everything else of its wrapper is unchanged.
#include "PluginProcessor.h"

// The LV2 headers' inline helpers declare their loop variables in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <vector>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor* frameworkPlugin()
{
    static const LV2_Descriptor* const descriptor = juce_lv2_descriptor (0);
    return descriptor;
}

const LV2UI_Descriptor* frameworkUi()
{
    static const LV2UI_Descriptor* const descriptor = juce_lv2ui_descriptor (0);
    return descriptor;
}

template <typename Data>
Data featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<Data> ((*f)->data);
    return nullptr;
}

class Instance
{
public:
    Instance (LV2_Handle frameworkInstance, juce::AudioProcessor& processor, const LV2_URID_Map& map)
        : inner (frameworkInstance)
    {
        const auto id = [&map] (const char* uri) { return map.map (map.handle, uri); };
        urids = { id (LV2_ATOM__Sequence), id (LV2_ATOM__Object), id (LV2_ATOM__Blank), id (LV2_ATOM__URID),
                  id (LV2_PATCH__Get), id (LV2_PATCH__Set), id (LV2_PATCH__subject),
                  id (LV2_PATCH__property), id (LV2_PATCH__value), id (JucePlugin_LV2URI) };

        // The framework's port order: audio inputs, audio outputs, then the
        // control input and output.
        const auto audioPorts = (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels());
        controlInPort = audioPorts;
        controlOutPort = audioPorts + 1;

        // The framework names each parameter <plug-in URI>:<parameter ID>.
        for (auto* param : processor.getParameters())
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
            const auto uri = juce::String (JucePlugin_LV2URI) + ":"
                             + (withId != nullptr ? withId->getParameterID() : juce::String (param->getParameterIndex()));
            parameters.push_back ({ param, dynamic_cast<juce::RangedAudioParameter*> (param), id (uri.toRawUTF8()) });
        }
        asked.resize (parameters.size(), false);

        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
    }

    LV2_Handle inner;

    void connect (uint32_t port, void* data)
    {
        if (port == controlInPort)
            in = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == controlOutPort)
            out = static_cast<LV2_Atom_Sequence*> (data);
        frameworkPlugin()->connect_port (inner, port, data);
    }

    void run (uint32_t numSamples)
    {
        std::fill (asked.begin(), asked.end(), false);
        if (in != nullptr && in->atom.type == urids.sequence)
            forEachEvent (*in, [this] (const LV2_Atom_Event& event) { readGet (event.body); });

        // The host sets an output sequence's size to the space it has; the
        // framework overwrites it with what it wrote. Like the framework, this
        // counts that space from the start of the buffer, which never exceeds it.
        const auto capacity = out != nullptr ? out->atom.size : 0u;

        frameworkPlugin()->run (inner, numSamples);

        if (out != nullptr && std::find (asked.begin(), asked.end(), true) != asked.end())
            answer (capacity);
    }

private:
    struct Parameter
    {
        juce::AudioProcessorParameter* param;
        juce::RangedAudioParameter* ranged;
        LV2_URID urid;
    };

    template <typename Fn>
    static void forEachEvent (const LV2_Atom_Sequence& sequence, Fn&& fn)
    {
        for (auto* event = lv2_atom_sequence_begin (&sequence.body);
             ! lv2_atom_sequence_is_end (&sequence.body, sequence.atom.size, event);
             event = lv2_atom_sequence_next (event))
            fn (*event);
    }

    // A patch:Get for the plug-in (no subject, or the plug-in's URI), for all
    // parameters or the one its property names.
    void readGet (const LV2_Atom& atom)
    {
        if (atom.type != urids.object && atom.type != urids.blank)
            return;

        const auto& object = reinterpret_cast<const LV2_Atom_Object&> (atom);
        if (object.body.otype != urids.get)
            return;

        const LV2_Atom* subject = nullptr;
        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (&object, urids.subject, &subject, urids.property, &property, 0);

        if (subject != nullptr && (subject->type != urids.urid
                                   || reinterpret_cast<const LV2_Atom_URID*> (subject)->body != urids.plugin))
            return;

        if (property != nullptr && property->type != urids.urid)
            return;

        for (size_t i = 0; i < parameters.size(); ++i)
            if (property == nullptr || reinterpret_cast<const LV2_Atom_URID*> (property)->body == parameters[i].urid)
                asked[i] = true;
    }

    // Appends a patch:Set for each parameter asked for that the framework has
    // not just sent, after the framework's own events and at the time of its
    // last one (events stay in order). What does not fit whole, padding
    // included, is left out.
    void answer (uint32_t capacity)
    {
        if (out->atom.type != urids.sequence)
            return; // the framework found no room for even its sequence

        int64_t time = 0;
        forEachEvent (*out, [this, &time] (const LV2_Atom_Event& event)
        {
            time = event.time.frames;
            if (const auto index = setParameterIndex (event.body); index >= 0)
                asked[(size_t) index] = false;
        });

        const auto used = (uint32_t) sizeof (LV2_Atom) + out->atom.size;
        if (used >= capacity)
            return;

        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (out) + used, capacity - used);

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            if (! asked[i])
                continue;

            const auto& p = parameters[i];
            const auto value = p.ranged != nullptr ? p.ranged->convertFrom0to1 (p.ranged->getValue()) : p.param->getValue();
            const auto start = forge.offset;
            LV2_Atom_Forge_Frame frame;

            const auto written = lv2_atom_forge_frame_time (&forge, time) != 0
                                 && lv2_atom_forge_object (&forge, &frame, 0, urids.set) != 0
                                 && lv2_atom_forge_key (&forge, urids.property) != 0
                                 && lv2_atom_forge_urid (&forge, p.urid) != 0
                                 && lv2_atom_forge_key (&forge, urids.value) != 0
                                 && lv2_atom_forge_float (&forge, value) != 0;
            // The forge leaves out the final padding when only it does not fit.
            if (! written || forge.offset - start != lv2_atom_pad_size ((uint32_t) (forge.offset - start)))
                break;

            lv2_atom_forge_pop (&forge, &frame);
            out->atom.size += forge.offset - start;
        }
    }

    // The index of the parameter that a patch:Set event sets, or -1.
    int setParameterIndex (const LV2_Atom& atom) const
    {
        if (atom.type != urids.object && atom.type != urids.blank)
            return -1;

        const auto& object = reinterpret_cast<const LV2_Atom_Object&> (atom);
        if (object.body.otype != urids.set)
            return -1;

        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (&object, urids.property, &property, 0);
        if (property == nullptr || property->type != urids.urid)
            return -1;

        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].urid == reinterpret_cast<const LV2_Atom_URID*> (property)->body)
                return (int) i;
        return -1;
    }

    struct
    {
        LV2_URID sequence, object, blank, urid, get, set, subject, property, value, plugin;
    } urids {};

    uint32_t controlInPort = 0, controlOutPort = 0;
    const LV2_Atom_Sequence* in = nullptr;
    LV2_Atom_Sequence* out = nullptr;
    std::vector<Parameter> parameters;
    std::vector<bool> asked;
    LV2_Atom_Forge forge {};
};

Instance& instanceOf (LV2_Handle handle)
{
    return *static_cast<Instance*> (handle);
}

// The state interface, with the framework's instance in place of ours.
const LV2_State_Interface* stateInterface()
{
    static const auto* const framework = static_cast<const LV2_State_Interface*> (
        frameworkPlugin()->extension_data (LV2_STATE__interface));

    static const LV2_State_Interface wrapped {
        [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
            const LV2_Feature* const* features)
        {
            return framework->save (instanceOf (handle).inner, store, state, flags, features);
        },
        [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
            const LV2_Feature* const* features)
        {
            return framework->restore (instanceOf (handle).inner, retrieve, state, flags, features);
        }
    };
    return framework != nullptr ? &wrapped : nullptr;
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || frameworkPlugin() == nullptr)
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
            return new Instance (inner, *processor, *map);
        },
        [] (LV2_Handle handle, uint32_t port, void* data) { instanceOf (handle).connect (port, data); },
        [] (LV2_Handle handle) { frameworkPlugin()->activate (instanceOf (handle).inner); },
        [] (LV2_Handle handle, uint32_t numSamples) { instanceOf (handle).run (numSamples); },
        [] (LV2_Handle handle) { frameworkPlugin()->deactivate (instanceOf (handle).inner); },
        [] (LV2_Handle handle)
        {
            frameworkPlugin()->cleanup (instanceOf (handle).inner);
            delete &instanceOf (handle);
        },
        [] (const char* uri) -> const void*
        {
            if (std::strcmp (uri, LV2_STATE__interface) == 0)
                return stateInterface();
            return frameworkPlugin()->extension_data (uri);
        }
    };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0 || frameworkUi() == nullptr)
        return nullptr;

    // The framework's editor reaches its processor through instance access,
    // which the host gives as our instance.
    static const LV2UI_Descriptor descriptor {
        frameworkUi()->URI,
        [] (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        {
            std::vector<LV2_Feature> copies;
            for (auto* f = features; f != nullptr && *f != nullptr; ++f)
                copies.push_back (**f);

            std::vector<const LV2_Feature*> list;
            for (auto& f : copies)
            {
                if (std::strcmp (f.URI, LV2_INSTANCE_ACCESS_URI) == 0 && f.data != nullptr)
                    f.data = instanceOf (f.data).inner;
                list.push_back (&f);
            }
            list.push_back (nullptr);

            return frameworkUi()->instantiate (frameworkUi(), pluginUri, bundlePath, write, controller, widget, list.data());
        },
        frameworkUi()->cleanup,
        frameworkUi()->port_event,
        frameworkUi()->extension_data
    };
    return &descriptor;
}
