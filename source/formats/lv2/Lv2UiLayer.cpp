#include "formats/lv2/Lv2UiLayer.h"

#include "formats/lv2/Lv2PluginLayer.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace tonkel::lv2
{
namespace
{
const LV2UI_Descriptor* frameworkUi()
{
    static const LV2UI_Descriptor* const descriptor = juce_lv2ui_descriptor (0);
    return descriptor;
}

template <typename Interface>
const Interface* frameworkInterface (const char* uri)
{
    return static_cast<const Interface*> (frameworkUi()->extension_data (uri));
}

class UiLayer : private juce::AudioProcessorParameter::Listener
{
public:
    UiLayer (LV2UI_Handle innerIn, const PluginLayer& pluginIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn,
             const LV2UI_Touch* touchIn)
        : inner (innerIn), plugin (pluginIn), write (writeIn), controller (controllerIn), touch (touchIn)
    {
        for (const auto& port : plugin.parameterPorts())
            port.parameter->addListener (this);
    }

    ~UiLayer() override
    {
        for (const auto& port : plugin.parameterPorts())
            port.parameter->removeListener (this);
    }

    // The framework's UI inside this one.
    const LV2UI_Handle inner;

    int idle()
    {
        idleThread = std::this_thread::get_id();
        const auto result = frameworkInterface<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (inner);
        idleThread = std::thread::id();
        return result;
    }

    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        for (const auto& parameterPort : plugin.parameterPorts())
            if (parameterPort.index == port)
                return; // the editor follows the processor itself

        frameworkUi()->port_event (inner, port, size, format, buffer);
    }

private:
    // Called on whichever thread changed the parameter, the audio thread
    // among them: it only compares thread identities there.
    void parameterValueChanged (int parameterIndex, float newValue) override
    {
        if (write == nullptr || idleThread.load() != std::this_thread::get_id())
            return;

        for (const auto& port : plugin.parameterPorts())
            if (port.parameter->getParameterIndex() == parameterIndex)
            {
                // Each change is one gesture, so that a host recording
                // automation in touch or write mode takes it.
                const auto value = port.portValueFor (newValue);
                grab (port.index, true);
                write (controller, port.index, sizeof (float), 0, &value);
                grab (port.index, false);
            }
    }

    void parameterGestureChanged (int, bool) override {}

    void grab (uint32_t port, bool grabbed)
    {
        if (touch != nullptr && touch->touch != nullptr)
            touch->touch (touch->handle, port, grabbed);
    }

    const PluginLayer& plugin;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch; // the host's, when it offers one

    // The thread running the framework's idle callback, while it runs.
    std::atomic<std::thread::id> idleThread { std::thread::id() };
};

UiLayer& uiOf (LV2UI_Handle handle)
{
    return *static_cast<UiLayer*> (handle);
}

// The framework's UI interfaces, each called with the framework's UI in
// place of this layer's.
const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle handle) { return uiOf (handle).idle(); } };

const LV2UI_Resize resizeInterface {
    nullptr,
    [] (LV2UI_Feature_Handle handle, int width, int height)
    {
        return frameworkInterface<LV2UI_Resize> (LV2_UI__resize)->ui_resize (uiOf (handle).inner, width, height);
    }
};

const LV2_Options_Interface optionsInterface {
    [] (LV2_Handle handle, LV2_Options_Option* options)
    {
        return frameworkInterface<LV2_Options_Interface> (LV2_OPTIONS__interface)->get (uiOf (handle).inner, options);
    },
    [] (LV2_Handle handle, const LV2_Options_Option* options)
    {
        return frameworkInterface<LV2_Options_Interface> (LV2_OPTIONS__interface)->set (uiOf (handle).inner, options);
    }
};
} // namespace

const LV2UI_Descriptor* uiDescriptor()
{
    if (frameworkUi() == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor {
        frameworkUi()->URI,
        [] (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        {
            // The framework's editor reaches its processor through instance
            // access, which the host gives as this library's plug-in layer.
            const PluginLayer* plugin = nullptr;
            const LV2UI_Touch* touch = nullptr;
            std::vector<LV2_Feature> copies;
            for (auto* f = features; f != nullptr && *f != nullptr; ++f)
            {
                copies.push_back (**f);
                if (std::strcmp ((*f)->URI, LV2_UI__touch) == 0)
                    touch = static_cast<const LV2UI_Touch*> ((*f)->data);
            }

            std::vector<const LV2_Feature*> list;
            for (auto& f : copies)
            {
                if (std::strcmp (f.URI, LV2_INSTANCE_ACCESS_URI) == 0 && f.data != nullptr)
                {
                    plugin = &layerOf (f.data);
                    f.data = plugin->inner;
                }
                list.push_back (&f);
            }
            list.push_back (nullptr);

            if (plugin == nullptr)
                return nullptr; // ui.ttl requires instance access

            auto* inner = frameworkUi()->instantiate (frameworkUi(), pluginUri, bundlePath, write, controller, widget, list.data());
            return inner != nullptr ? new UiLayer (inner, *plugin, write, controller, touch) : nullptr;
        },
        [] (LV2UI_Handle handle)
        {
            auto* layer = &uiOf (handle);
            frameworkUi()->cleanup (layer->inner);
            delete layer;
        },
        [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        {
            uiOf (handle).portEvent (port, size, format, buffer);
        },
        // A fixed list, as for the plug-in: each interface of the framework's
        // UI that hosts call with a UI instance, wrapped.
        [] (const char* uri) -> const void*
        {
            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idleInterface;
            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &resizeInterface;
            if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                return &optionsInterface;
            return nullptr;
        }
    };
    return &descriptor;
}
} // namespace tonkel::lv2
