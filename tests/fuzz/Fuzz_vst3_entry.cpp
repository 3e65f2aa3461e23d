// Arbitrary bytes as a saved song's state, handed to the VST3 module through
// its own entry points, as a minimal host does: from GetPluginFactory the
// component and the edit controller the module registers, initialised with a
// small host context and connected to each other. The bytes go to the
// component's setState (the component as created, or as a host reaches it
// from its processor interface) and the controller's setComponentState through a
// memory stream, then the controller's own setState and getState. After that
// the controller's parameters must be normalised and read back as text, the
// component must save a valid state, a restore of that state must save the
// same bytes, and a block must render finite audio (with a note-on, unless
// the input's last byte is odd), with nothing sounding longer after the
// run's last note-on than a note lasts.
//
// No framework code runs on the host's side, so the run's time goes to the
// module's wrapper and the plug-in. TONKEL_FUZZ_LIBRARY is the bundle's library.
#include "ModuleFuzzing.h"
#include "formats/vst3/Vst3MemoryStream.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace Steinberg;
using namespace modulefuzz;
using Stream = tonkel::Vst3MemoryStream;

constexpr int blockLength = 256;
constexpr double sampleRate = 44100.0;

// Host objects live as long as the run (or on the stack of the call they are
// handed to), so reference counts are kept only to answer the plug-in.
template <typename... Interfaces>
class HostObject : public Interfaces...
{
public:
    virtual ~HostObject() = default;

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        *obj = nullptr;
        if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
            *obj = static_cast<FUnknown*> (static_cast<First*> (this));
        ((FUnknownPrivate::iidEqual (wanted, Interfaces::iid) ? (void) (*obj = static_cast<Interfaces*> (this)) : (void) 0), ...);
        if (*obj == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    uint32 references = 1;
};

// The host context: a name, and no objects of its own to hand out (the
// wrapper's component and controller find each other through their
// connection points).
class HostApplication : public HostObject<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Tonkel fuzz host";
        size_t i = 0;
        for (; text[i] != 0; ++i)
            name[i] = (Vst::TChar) text[i];
        name[i] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

// Edits the controller reports are taken note of and dropped, as a host with
// no automation to record does.
class ComponentHandler : public HostObject<Vst::IComponentHandler>
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

// No parameter changes from the host: hosts hand the list even so.
class NoChanges : public HostObject<Vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32) override { return nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }
};

// One note-on at the start of the block, or none.
class NoteList : public HostObject<Vst::IEventList>
{
public:
    bool withNote = true;

    int32 PLUGIN_API getEventCount() override { return withNote ? 1 : 0; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index != 0 || ! withNote)
            return kInvalidArgument;
        e = {};
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn.pitch = 60;
        e.noteOn.velocity = 1.0f;
        e.noteOn.noteId = -1;
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }
};

template <typename Interface>
Interface* queried (FUnknown* object, const char* name)
{
    void* result = nullptr;
    if (object->queryInterface (Interface::iid, &result) != kResultOk || result == nullptr)
        fail (std::string ("the module's object has no ") + name);
    return static_cast<Interface*> (result);
}

void expectOk (tresult result, const char* call)
{
    MODULE_FUZZ_CHECK (result == kResultOk, std::string (call) + " returned " + std::to_string (result));
}

struct Module
{
    HostApplication host;
    ComponentHandler handler;
    NoteList notes;
    NoChanges noChanges;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    // The component as a host reaches it from the processor interface: the
    // same guarded object, whichever interface a host starts from.
    Vst::IComponent* componentViaProcessor = nullptr;
    std::vector<std::pair<Vst::ParamID, std::string>> parameters; // with their names in a failure
    std::vector<std::vector<float>> channels;
    std::vector<float*> channelPointers;
    NoteDeadline deadline { sampleRate };

    Module()
    {
        runWithoutDisplay();
        auto* library = loadModuleForGood (TONKEL_FUZZ_LIBRARY);
        const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (entryPoint (library, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (entryPoint (library, "GetPluginFactory"));
        if (! moduleEntry (library))
            fail ("ModuleEntry failed");

        auto* factory = getFactory();
        if (factory == nullptr)
            fail ("GetPluginFactory gave no factory");

        component = createComponent (*factory);
        expectOk (component->initialize (&host), "IComponent::initialize");

        TUID controllerId;
        expectOk (component->getControllerClassId (controllerId), "IComponent::getControllerClassId");
        void* object = nullptr;
        expectOk (factory->createInstance (controllerId, Vst::IEditController::iid, &object), "creating the controller");
        controller = static_cast<Vst::IEditController*> (object);
        expectOk (controller->initialize (&host), "IEditController::initialize");
        expectOk (controller->setComponentHandler (&handler), "IEditController::setComponentHandler");

        auto* componentPoint = queried<Vst::IConnectionPoint> (component, "IConnectionPoint");
        auto* controllerPoint = queried<Vst::IConnectionPoint> (controller, "IConnectionPoint");
        expectOk (componentPoint->connect (controllerPoint), "connecting the component");
        expectOk (controllerPoint->connect (componentPoint), "connecting the controller");

        processor = queried<Vst::IAudioProcessor> (component, "IAudioProcessor");
        componentViaProcessor = queried<Vst::IComponent> (processor, "IComponent, from its IAudioProcessor");
        prepare();
        findParameters();
    }

    static Vst::IComponent* createComponent (IPluginFactory& factory)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                void* object = nullptr;
                expectOk (factory.createInstance (info.cid, Vst::IComponent::iid, &object), "creating the component");
                return static_cast<Vst::IComponent*> (object);
            }
        }
        fail ("the factory registers no audio component");
    }

    void prepare()
    {
        Vst::BusInfo output {};
        expectOk (component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, output), "IComponent::getBusInfo");
        channels.assign ((size_t) output.channelCount, std::vector<float> (blockLength));
        for (auto& c : channels)
            channelPointers.push_back (c.data());

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, sampleRate };
        expectOk (processor->setupProcessing (setup), "IAudioProcessor::setupProcessing");
        expectOk (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), "activating the output");
        expectOk (component->activateBus (Vst::kEvent, Vst::kInput, 0, true), "activating the event input");
        expectOk (component->setActive (true), "IComponent::setActive");
        processor->setProcessing (true);
    }

    // The component's state, as a host saves it.
    std::string savedState()
    {
        Stream saved;
        expectOk (component->getState (&saved), "IComponent::getState");
        return saved.content();
    }

    // A state handed back as hosts do: the component's, then the same stream
    // to the controller.
    void restore (const std::string& bytes, Stream::Kind kind, Vst::IComponent* through = nullptr)
    {
        Stream stream (bytes, kind);
        (through != nullptr ? through : component)->setState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&stream);
    }

    // The parameters a host shows and saves: all but those that stand for
    // MIDI controllers (the wrapper makes one for each controller of each
    // channel, over two thousand, which no state reaches).
    void findParameters()
    {
        std::vector<Vst::ParamID> midiControllers;
        void* object = nullptr;
        if (controller->queryInterface (Vst::IMidiMapping::iid, &object) == kResultOk && object != nullptr)
        {
            auto* mapping = static_cast<Vst::IMidiMapping*> (object);
            for (int16 channel = 0; channel < 16; ++channel)
                for (Vst::CtrlNumber number = 0; number < Vst::kCountCtrlNumber; ++number)
                    if (Vst::ParamID id; mapping->getMidiControllerAssignment (0, channel, number, id) == kResultTrue)
                        midiControllers.push_back (id);
        }
        std::sort (midiControllers.begin(), midiControllers.end());

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            expectOk (controller->getParameterInfo (i, info), "IEditController::getParameterInfo");
            if (! std::binary_search (midiControllers.begin(), midiControllers.end(), info.id))
                parameters.emplace_back (info.id, "parameter " + std::to_string (info.id));
        }
        if (parameters.empty())
            fail ("the controller has no parameters but MIDI controllers");
    }

    // Every parameter is normalised, and its value reads back as the text a
    // host shows.
    void checkParameters()
    {
        for (const auto& [id, name] : parameters)
        {
            const auto value = controller->getParamNormalized (id);
            checkInRange (value, 0.0, 1.0, name);

            Vst::String128 text;
            std::fill (std::begin (text), std::end (text), (Vst::TChar) 0xffff);
            controller->getParamStringByValue (id, value, text);
            MODULE_FUZZ_CHECK (std::find (std::begin (text), std::end (text), 0) != std::end (text), name + " has a text without an end");
        }
    }

    void renderBlock (bool withNote)
    {
        notes.withNote = withNote;
        if (withNote)
            deadline.noteOnAt (0);

        for (auto& c : channels)
            std::fill (c.begin(), c.end(), 0.0f);

        Vst::AudioBusBuffers output {};
        output.numChannels = (int32) channels.size();
        output.channelBuffers32 = channelPointers.data();

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockLength;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputEvents = &notes;
        data.inputParameterChanges = &noChanges;
        expectOk (processor->process (data), "IAudioProcessor::process");

        checkFinite (channelPointers.data(), (int) channels.size(), blockLength, "rendered block");
        deadline.checkBlock (channelPointers.data(), (int) channels.size(), blockLength, "rendered block");
    }
};

Module& module()
{
    static auto* m = new Module(); // never deleted, as the library stays loaded
    return *m;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& m = module();
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    // Through the component as created, or as reached from its processor.
    m.restore (bytes, Stream::Kind::sized, routeOf (data, size, 2) == 0 ? m.component : m.componentViaProcessor);

    // The controller's own state: the wrapper keeps none, but a host hands
    // it what it saved along with the component's.
    Stream controllerState (bytes);
    m.controller->setState (&controllerState);
    Stream controllerSaved;
    m.controller->getState (&controllerSaved);

    m.checkParameters();

    const auto saved = m.savedState();
    MODULE_FUZZ_CHECK (isValidPluginState (saved), "saved " + show (saved));

    // What was saved restores to the same bytes, also from a stream that does
    // not tell its size.
    m.restore (saved, Stream::Kind::unsized);
    const auto again = m.savedState();
    MODULE_FUZZ_CHECK (again == saved, show (saved) + " became " + show (again));

    m.renderBlock (blockCarriesNote (data, size));
    return 0;
}
