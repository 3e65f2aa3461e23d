// The VST3 library's entry point. It hands out the framework's factory with
// one difference: the component it makes reads a saved state before the
// framework's wrapper does.
//
// The wrapper keeps data of its own (its bypass switch) at the end of every
// state it saves: a zero word, the data, the data's size as a 64-bit word and
// the marker "JUCEPrivateData". On restore it trusts that size: one larger
// than the state makes it read far outside the host's buffer (a crash of the
// host), and data of the right size but other content is parsed by a reader
// that allocates and loops as the bytes say. So a state that ends with the
// marker reaches the wrapper whole only when its private part is exactly one
// the wrapper writes. Otherwise the marker's last byte is left off, so that
// the wrapper hands the whole state to the plug-in: the plug-in restores its
// own part (which ends at its zero byte, long before), the bypass switch
// stays as it was, and the debug log says so.
//
// The framework's GetPluginFactory is compiled under another name (see
// CMakeLists.txt); everything else of its wrapper is unchanged.
#include "engine/PluginProcessor.h"
#include "formats/vst3/Vst3MemoryStream.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>

extern "C" Steinberg::IPluginFactory* PLUGIN_API juce_GetPluginFactory();

namespace
{
using namespace Steinberg;

const std::string privateDataMarker = "JUCEPrivateData";

// The private parts the wrapper writes for a plug-in without a bypass
// parameter of its own: the switch off or on.
bool isPrivatePartTheWrapperWrites (const char* data, size_t size)
{
    static const auto forms = []
    {
        std::array<juce::MemoryBlock, 2> result;
        for (const bool bypassed : { false, true })
        {
            juce::ValueTree privateData (privateDataMarker.c_str());
            privateData.setProperty ("Bypass", bypassed, nullptr);
            juce::MemoryOutputStream out (result[bypassed ? 1 : 0], false);
            privateData.writeToStream (out);
        }
        return result;
    }();

    for (const auto& form : forms)
        if (form.getSize() == size && std::memcmp (form.getData(), data, size) == 0)
            return true;
    return false;
}

// Whether a state ends with the wrapper's marker behind a private part that
// the wrapper cannot read safely.
bool hasDamagedPrivatePart (const std::string& state)
{
    const auto markerSize = privateDataMarker.size();
    const auto wordSize = sizeof (uint64);
    if (state.size() < markerSize + wordSize || state.compare (state.size() - markerSize, markerSize, privateDataMarker) != 0)
        return false;

    uint64 privateSize = 0;
    std::memcpy (&privateSize, state.data() + state.size() - markerSize - wordSize, wordSize);
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

    // The zero word, the private part, its size and the marker.
    const auto framing = wordSize + wordSize + markerSize;
    if (state.size() < framing || privateSize > state.size() - framing)
        return true;

    const auto privateStart = state.size() - markerSize - wordSize - (size_t) privateSize;
    return ! isPrivatePartTheWrapperWrites (state.data() + privateStart, (size_t) privateSize);
}

// The state's bytes, read the way the wrapper reads them: as many as a
// stream that tells its size says (when that is plausible), or else until
// the stream ends.
std::optional<std::string> readState (IBStream& stream)
{
    if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return std::nullopt;

    std::string bytes;
    void* sizeable = nullptr;
    int64 size = 0;
    if (stream.queryInterface (ISizeableStream::iid, &sizeable) == kResultOk && sizeable != nullptr)
    {
        const auto told = static_cast<ISizeableStream*> (sizeable)->getStreamSize (size) == kResultOk;
        static_cast<ISizeableStream*> (sizeable)->release();

        if (told && size > 0 && size < (juce::int64) 100 * 1024 * 1024)
        {
            bytes.resize ((size_t) size);
            int32 read = 1;
            size_t length = 0;
            while (read > 0 && length < bytes.size()
                   && stream.read (bytes.data() + length, (int32) (bytes.size() - length), &read) == kResultOk)
                length += (size_t) std::max (read, 0);
            bytes.resize (length);
            if (! bytes.empty())
                return bytes;
        }
    }

    char buffer[4096];
    for (;;)
    {
        int32 read = 0;
        const auto status = stream.read (buffer, (int32) sizeof (buffer), &read);
        if (read <= 0 || status != kResultTrue)
            break;
        bytes.append (buffer, (size_t) read);
        if (bytes.size() >= 0x7fffffff)
            return std::nullopt;
    }
    return bytes.empty() ? std::nullopt : std::optional<std::string> (bytes);
}

// The framework's component, as the host sees it: every interface the
// framework's component offers a host is answered by this object, and each
// call is passed on, so that whichever interface a host starts from, the
// component it reaches is this one, and its state goes through the check
// above. It has one identity: each of its interfaces answers FUnknown with
// the same pointer. Other queries go to the framework's object (its wrapper's
// controller finds the processor that way), except for the component's own
// class ID, which would hand out the unguarded object.
class GuardedComponent final : public Vst::IComponent,
                               public Vst::IAudioProcessor,
                               public Vst::IUnitInfo,
                               public Vst::IConnectionPoint,
                               public Vst::IProcessContextRequirements
{
public:
    // Takes over the reference that comes with the framework's component.
    GuardedComponent (Vst::IComponent* frameworkComponent, FIDString classId, TonkelAudioProcessor* p)
        : inner (frameworkComponent), processor (p)
    {
        std::memcpy (ownClassId, classId, sizeof (TUID));
        audio = interfaceOfInner<Vst::IAudioProcessor>();
        units = interfaceOfInner<Vst::IUnitInfo>();
        connection = interfaceOfInner<Vst::IConnectionPoint>();
        requirements = interfaceOfInner<Vst::IProcessContextRequirements>();
    }

    // Whether the framework's component offers everything passed on here.
    bool complete() const { return audio != nullptr && units != nullptr && connection != nullptr && requirements != nullptr; }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        const auto is = [&wanted] (const TUID iid) { return FUnknownPrivate::iidEqual (wanted, iid); };
        void* answer = nullptr;

        if (is (FUnknown::iid) || is (IPluginBase::iid) || is (Vst::IComponent::iid))
            answer = static_cast<Vst::IComponent*> (this);
        else if (is (Vst::IAudioProcessor::iid))
            answer = static_cast<Vst::IAudioProcessor*> (this);
        else if (is (Vst::IUnitInfo::iid))
            answer = static_cast<Vst::IUnitInfo*> (this);
        else if (is (Vst::IConnectionPoint::iid))
            answer = static_cast<Vst::IConnectionPoint*> (this);
        else if (is (Vst::IProcessContextRequirements::iid))
            answer = static_cast<Vst::IProcessContextRequirements*> (this);
        else if (is (ownClassId))
        {
            *obj = nullptr;
            return kNoInterface;
        }
        else
            return inner->queryInterface (wanted, obj);

        *obj = answer;
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    // IComponent
    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return inner->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return inner->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return inner->getBusCount (type, dir); }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return inner->getBusInfo (type, dir, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override
    {
        return inner->getRoutingInfo (inInfo, outInfo);
    }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return inner->activateBus (type, dir, index, state);
    }

    tresult PLUGIN_API setActive (TBool state) override { return inner->setActive (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }

    tresult PLUGIN_API setState (IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;

        auto bytes = readState (*state);
        if (! bytes.has_value())
            return kResultFalse; // nothing to read, as the wrapper would find

        if (hasDamagedPrivatePart (*bytes))
        {
            bytes->pop_back();
            if (processor != nullptr)
                processor->logger.debug ("Error loading saved data: the VST3 wrapper's part of it is damaged; the bypass switch stays as it was", true);
        }

        // What was read and checked is what the wrapper reads.
        tonkel::Vst3MemoryStream stream (std::move (*bytes));
        return inner->setState (&stream);
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return audio->setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        return audio->getBusArrangement (dir, index, arrangement);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return audio->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return audio->getLatencySamples(); }
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override { return audio->setupProcessing (setup); }
    tresult PLUGIN_API setProcessing (TBool state) override { return audio->setProcessing (state); }
    tresult PLUGIN_API process (Vst::ProcessData& data) override { return audio->process (data); }
    uint32 PLUGIN_API getTailSamples() override { return audio->getTailSamples(); }

    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override { return units->getUnitCount(); }
    tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override { return units->getUnitInfo (index, info); }
    int32 PLUGIN_API getProgramListCount() override { return units->getProgramListCount(); }

    tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override
    {
        return units->getProgramListInfo (index, info);
    }

    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) override
    {
        return units->getProgramName (list, index, name);
    }

    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID list, int32 index, Vst::CString attribute, Vst::String128 value) override
    {
        return units->getProgramInfo (list, index, attribute, value);
    }

    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID list, int32 index) override
    {
        return units->hasProgramPitchNames (list, index);
    }

    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID list, int32 index, int16 pitch, Vst::String128 name) override
    {
        return units->getProgramPitchName (list, index, pitch, name);
    }

    Vst::UnitID PLUGIN_API getSelectedUnit() override { return units->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit (Vst::UnitID unit) override { return units->selectUnit (unit); }

    tresult PLUGIN_API getUnitByBus (Vst::MediaType type, Vst::BusDirection dir, int32 bus, int32 channel, Vst::UnitID& unit) override
    {
        return units->getUnitByBus (type, dir, bus, channel, unit);
    }

    tresult PLUGIN_API setUnitProgramData (int32 listOrUnit, int32 index, IBStream* data) override
    {
        return units->setUnitProgramData (listOrUnit, index, data);
    }

    // IConnectionPoint
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override { return connection->connect (other); }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override { return connection->disconnect (other); }
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return connection->notify (message); }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override { return requirements->getProcessContextRequirements(); }

private:
    ~GuardedComponent()
    {
        for (FUnknown* held : std::initializer_list<FUnknown*> { audio, units, connection, requirements })
            if (held != nullptr)
                held->release();
        inner->release();
    }

    template <typename Interface>
    Interface* interfaceOfInner()
    {
        void* found = nullptr;
        return inner->queryInterface (Interface::iid, &found) == kResultOk ? static_cast<Interface*> (found) : nullptr;
    }

    Vst::IComponent* inner;
    Vst::IAudioProcessor* audio = nullptr;
    Vst::IUnitInfo* units = nullptr;
    Vst::IConnectionPoint* connection = nullptr;
    Vst::IProcessContextRequirements* requirements = nullptr;
    TUID ownClassId {};
    TonkelAudioProcessor* processor;
    std::atomic<uint32> references { 1 };
};

// The framework's factory, making guarded components.
class GuardedFactory final : public IPluginFactory3
{
public:
    // Takes over the reference that comes with the framework's factory.
    explicit GuardedFactory (IPluginFactory3* frameworkFactory) : inner (frameworkFactory) {}

    // The factory the host holds, if any. Hosts load and release from
    // several threads: `current` is read and written, and the last
    // reference dropped, only under this lock.
    static inline GuardedFactory* current = nullptr;

    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, IPluginFactory3::iid) || FUnknownPrivate::iidEqual (wanted, IPluginFactory2::iid)
            || FUnknownPrivate::iidEqual (wanted, IPluginFactory::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
        {
            *obj = static_cast<IPluginFactory3*> (this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const std::lock_guard<std::mutex> held (lock());
        const auto left = --references;
        if (left == 0)
        {
            if (current == this)
                current = nullptr;
            inner->release();
            delete this;
        }
        return left;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override { return inner->getClassInfo2 (index, info); }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override { return inner->getClassInfoUnicode (index, info); }
    tresult PLUGIN_API setHostContext (FUnknown* context) override { return inner->setHostContext (context); }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString wanted, void** obj) override
    {
        if (! isComponentClass (cid))
            return inner->createInstance (cid, wanted, obj);

        *obj = nullptr;
        void* created = nullptr;
        takeLastCreatedProcessor();
        const auto result = inner->createInstance (cid, Vst::IComponent::iid, &created);
        auto* processor = dynamic_cast<TonkelAudioProcessor*> (takeLastCreatedProcessor());
        if (result != kResultOk || created == nullptr)
            return result;

        auto* guarded = new GuardedComponent (static_cast<Vst::IComponent*> (created), cid, processor);
        if (! guarded->complete())
        {
            guarded->release();
            return kNoInterface;
        }
        const auto answer = guarded->queryInterface (wanted, obj);
        guarded->release();
        return answer;
    }

private:
    bool isComponentClass (FIDString cid)
    {
        for (int32 i = 0; cid != nullptr && i < inner->countClasses(); ++i)
        {
            PClassInfo info {};
            if (inner->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0
                && std::memcmp (info.cid, cid, sizeof (TUID)) == 0)
                return true;
        }
        return false;
    }

    IPluginFactory3* inner;
    std::atomic<uint32> references { 1 };
};
} // namespace

// One guarded factory while the host holds it, as the framework keeps one.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    const std::lock_guard<std::mutex> held (GuardedFactory::lock());

    auto* framework = juce_GetPluginFactory();
    if (framework == nullptr)
        return nullptr;

    if (GuardedFactory::current != nullptr)
    {
        framework->release();
        GuardedFactory::current->addRef();
        return GuardedFactory::current;
    }

    void* factory3 = nullptr;
    const auto found = framework->queryInterface (IPluginFactory3::iid, &factory3) == kResultOk && factory3 != nullptr;
    framework->release();
    if (! found)
        return nullptr;

    GuardedFactory::current = new GuardedFactory (static_cast<IPluginFactory3*> (factory3));
    return GuardedFactory::current;
}
