// The VST3 module at the binary interface: the bundle's library is opened with
// dlopen, entered with ModuleEntry and its factory read as a VST3 host reads it.
#include "RestoreCases.h"
#include "formats/vst3/Vst3MemoryStream.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;

using Uid = std::array<unsigned char, 16>;

// Four 32-bit words, each stored most significant byte first.
constexpr Uid classId (std::uint32_t word1, std::uint32_t word2, const char (&code3)[5], const char (&code4)[5])
{
    // The shift 24 - 8 * i takes the top byte first: word1 0xABCDEF01 gives 0xAB at i = 0 (shift
    // 24) and 0x01 at i = 3 (shift 0). The code arrays have five elements because of the literal's
    // closing zero, which the loop never reaches.
    Uid id {};
    for (int i = 0; i < 4; ++i)
    {
        id[(std::size_t) i] = (unsigned char) (word1 >> (24 - 8 * i));
        id[(std::size_t) (4 + i)] = (unsigned char) (word2 >> (24 - 8 * i));
        id[(std::size_t) (8 + i)] = (unsigned char) code3[i];
        id[(std::size_t) (12 + i)] = (unsigned char) code4[i];
    }
    return id;
}

// A TUID parameter is really a pointer, so the length is taken from the destination array; sizeof
// (tuid) would give the size of a pointer. The copy also makes IDs comparable by value with ==,
// which raw arrays are not.
Uid toUid (const Steinberg::TUID tuid)
{
    Uid id;
    std::memcpy (id.data(), tuid, id.size());
    return id;
}

// Each test opens and enters the module anew and leaves it again, so no module state is carried
// over on the fixture's side. Unlike a suite-wide handle, a failed load is reported by the very
// test it stops. Derived fixtures must run this SetUp before their own work and this TearDown
// after it.
class Vst3Module : public testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the library's symbols at once, so a missing one fails here with
        // dlerror's text and not at some later call. RTLD_LOCAL keeps its symbols from satisfying
        // those of libraries loaded afterwards.
        handle = dlopen (TONKEL_VST3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        // dlsym gives null for a name that is not exported, so all three pointers are checked
        // before the first is called. The exit function is kept in a member because TearDown needs
        // it.
        auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_NE (moduleExit, nullptr);
        ASSERT_NE (getFactory, nullptr);

        ASSERT_TRUE (moduleEntry (handle));
        // Set only once ModuleEntry has returned true. GoogleTest runs TearDown even after a fatal
        // failure in SetUp, and ModuleExit must not be called for an entry that did not succeed.
        entered = true;
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        // The order is the reverse of SetUp: the factory's code lives in the library, so it is
        // released before the exit call, and both come before dlclose unmaps that code. The checks
        // cover a SetUp that stopped halfway.
        if (factory != nullptr)
            factory->release();
        if (entered)
            EXPECT_TRUE (moduleExit());
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// The two class IDs differ only in their second word, bytes 4 to 7. A mix-up of component and
// controller would therefore show in those bytes alone.
const Uid componentId = classId (0xABCDEF01, 0x9182FAEB, "Bwrn", "Tnkl");
const Uid controllerId = classId (0xABCDEF01, 0x1234ABCD, "Bwrn", "Tnkl");

TEST_F (Vst3Module, ClassIdsAreBigEndianWords)
{
    // The SDK's own spelling of a class ID on this platform lays it out the same.
    const Steinberg::TUID sdkComponent = INLINE_UID (0xABCDEF01, 0x9182FAEB, 0x4277726E, 0x546E6B6C);
    EXPECT_EQ (toUid (sdkComponent), componentId);
    // Index 0 holds the highest byte of the first word, and index 8 the first character of the
    // third word. These two pin the layout down without the SDK's macro.
    EXPECT_EQ (componentId[0], 0xAB);
    EXPECT_EQ (componentId[8], 'B');
}

TEST_F (Vst3Module, FactoryInfo)
{
    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "brasswren");
    EXPECT_STREQ (info.url, TONKEL_EXPECTED_URL);
    EXPECT_STREQ (info.email, TONKEL_EXPECTED_EMAIL);
    EXPECT_EQ (info.flags, 16); // unicode class info
}

TEST_F (Vst3Module, ClassInfo)
{
    // The rows stand in the factory's index order, component at 0 and controller at 1, since the
    // loop below uses one index for both the table and the factory.
    const struct
    {
        Uid cid;
        const char* category;
    } expected[] = {
        { componentId, "Audio Module Class" },
        { controllerId, "Component Controller Class" },
    };

    ASSERT_EQ (factory->countClasses(), 2);

    // The wider class description is reached through a second interface of the same factory. The
    // query hands over a reference of its own, which is released at the end, apart from the one
    // the fixture holds.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].category);
        Steinberg::PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        EXPECT_EQ (toUid (info.cid), expected[i].cid);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "Tonkel");

        // The class ID is compared in both records, so the two descriptions of one index cannot
        // drift apart unnoticed.
        Steinberg::PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), Steinberg::kResultOk);
        EXPECT_EQ (toUid (info2.cid), expected[i].cid);
        EXPECT_EQ (info2.classFlags, 2u);
        EXPECT_STREQ (info2.subCategories, "Instrument|Synth");
        EXPECT_STREQ (info2.vendor, "brasswren");
        EXPECT_STREQ (info2.version, "1.0.0");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.2");
    }

    factory2->release();
}

// However a host reaches the component, it is one object, and a saved state
// reaches it through the check of the wrapper's data: a state whose wrapper
// part declares a size reaching far before its start (which the framework's
// wrapper alone would read from) restores the plug-in's part.
TEST_F (Vst3Module, ComponentIsOneGuardedObjectFromEveryInterface)
{
    using namespace Steinberg;
    // The table is used twice: each of its seven interfaces is asked for at creation, and from
    // each instance all seven are queried, which makes 49 pairs. The IDs are held by reference, as
    // arrays cannot be copied into a member by plain initialisation.
    const struct
    {
        const char* name;
        const TUID& iid;
    } interfaces[] = {
        { "FUnknown", FUnknown::iid },
        { "IPluginBase", IPluginBase::iid },
        { "IComponent", Vst::IComponent::iid },
        { "IAudioProcessor", Vst::IAudioProcessor::iid },
        { "IUnitInfo", Vst::IUnitInfo::iid },
        { "IConnectionPoint", Vst::IConnectionPoint::iid },
        { "IProcessContextRequirements", Vst::IProcessContextRequirements::iid },
    };

    // Gives null when the query fails; otherwise the result carries a reference that the caller
    // must release. The cast from void* relies on every interface here deriving from FUnknown.
    const auto query = [] (FUnknown* object, const TUID iid)
    {
        void* found = nullptr;
        return object->queryInterface (iid, &found) == kResultOk ? static_cast<FUnknown*> (found) : nullptr;
    };

    // The class ID is copied into a TUID so that it can be passed where an interface ID is
    // expected, for the check further down that such a query finds nothing.
    TUID componentClass;
    std::memcpy (componentClass, componentId.data(), sizeof (TUID));

    for (const auto& start : interfaces)
    {
        SCOPED_TRACE (start.name);
        void* created = nullptr;
        // The class ID is passed as 16 raw bytes behind a character pointer. It is not text and
        // has no closing zero.
        ASSERT_EQ (factory->createInstance (reinterpret_cast<FIDString> (componentId.data()), start.iid, &created), kResultOk);
        auto* object = static_cast<FUnknown*> (created);

        // By the rules of the COM model, a query for FUnknown gives the same pointer for the same
        // object, whichever interface it is made from. That makes this pointer the one to compare
        // for identity; pointers to other interfaces may differ.
        auto* identity = query (object, FUnknown::iid);
        auto* component = static_cast<Vst::IComponent*> (query (object, Vst::IComponent::iid));
        ASSERT_NE (identity, nullptr);
        ASSERT_NE (component, nullptr);

        // Every interface answers, and leads back to the same object.
        for (const auto& other : interfaces)
        {
            // Three references are gained on each pass and three released, so the count is back
            // where it was before the next interface is tried.
            auto* reached = query (object, other.iid);
            ASSERT_NE (reached, nullptr) << other.name;
            auto* back = query (reached, FUnknown::iid);
            auto* backComponent = query (reached, Vst::IComponent::iid);
            EXPECT_EQ (back, identity) << other.name;
            EXPECT_EQ (backComponent, component) << other.name;
            back->release();
            backComponent->release();
            reached->release();
        }

        // The framework's object is never handed out by its class ID.
        EXPECT_EQ (query (object, componentClass), nullptr);

        ASSERT_EQ (component->initialize (nullptr), kResultOk);
        // The length 7 is given explicitly because the plug-in's part ends in a zero byte, at
        // which a plain literal would be cut off. The trailer then declares the largest signed
        // 64-bit size, far more than the few bytes present.
        const std::string state = std::string ("3\n7\n0\n\0", 7) + tonkeltest::wrapperTrailer ("", 0x7fffffffffffffff);
        tonkel::Vst3MemoryStream stream (state);
        // The returned code is not tested; what counts is the state read back below, which must
        // show program 7 and limit 0 in place of a new instance's values.
        component->setState (&stream);
        tonkel::Vst3MemoryStream saved;
        ASSERT_EQ (component->getState (&saved), kResultOk);
        // Only the first seven bytes are compared, since the saved state may go on with the
        // wrapper's own part after them.
        EXPECT_EQ (saved.content().substr (0, 7), std::string ("3\n7\n0\n\0", 7));
        component->terminate();

        // One release for each reference still held: the two from the queries and the one from
        // createInstance.
        component->release();
        identity->release();
        object->release();
    }
}

//==============================================================================
// A VST3 instance as a host makes one: the component and its controller,
// initialised, connected, the component's state handed to the controller,
// and the processing set up. The host's side records the edits the
// controller reports, from whichever thread it reports them.
class Vst3Host : public Vst3Module
{
protected:
    using ParamID = Steinberg::Vst::ParamID;

    // The handler is a member of the fixture, not a counted object: addRef and release answer 1
    // and free nothing. It stays valid because TearDown releases the controller before the
    // fixture's members are destroyed.
    struct Handler : Steinberg::Vst::IComponentHandler
    {
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            // Only the handler's own interface and FUnknown are offered. For anything else the
            // result is set to null as well, so a caller that ignores the code does not keep a
            // stale pointer.
            if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IComponentHandler::iid)
                || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
            {
                *obj = this;
                return Steinberg::kResultOk;
            }
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::tresult PLUGIN_API beginEdit (ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API endEdit (ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

        // A later edit of the same parameter replaces the earlier one. The lock is needed because
        // the test's thread may read the map while the controller reports from another.
        Steinberg::tresult PLUGIN_API performEdit (ParamID id, Steinberg::Vst::ParamValue value) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            edits[id] = value;
            return Steinberg::kResultOk;
        }

        // Empty when no edit of this parameter was ever reported, which keeps "not told" apart
        // from a reported value of 0.0. The value is copied out under the lock.
        std::optional<double> lastEdit (ParamID id)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            const auto found = edits.find (id);
            return found != edits.end() ? std::optional<double> (found->second) : std::nullopt;
        }

        std::mutex mutex;
        std::map<ParamID, double> edits;
    };

    // One change of a parameter, at the block's start.
    struct OneChange : Steinberg::Vst::IParameterChanges, Steinberg::Vst::IParamValueQueue
    {
        // One object serves as both the list of changes and the queue for its single parameter.
        // With count at 0 the list is empty; with 1 it holds one point. It lives on the test's
        // stack, so it must outlast the process call that reads it.
        ParamID id = 0;
        double value = 0.0;
        int count = 0;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::int32 PLUGIN_API getParameterCount() override { return count; }
        // Index 0 hands out this same object as its queue, but only while count says there is a
        // change; other indexes get null.
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 i) override { return i == 0 && count > 0 ? this : nullptr; }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const ParamID&, Steinberg::int32&) override { return nullptr; }
        ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        // The index is ignored, as getPointCount reports a single point. Offset 0 places it at the
        // block's first sample.
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32, Steinberg::int32& offset, Steinberg::Vst::ParamValue& v) override
        {
            offset = 0;
            v = value;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override { return Steinberg::kResultFalse; }
    };

    void SetUp() override
    {
        Vst3Module::SetUp();
        using namespace Steinberg;
        // This one variable receives every created or queried pointer, so each result must be cast
        // and stored in its member before the next call overwrites it.
        void* made = nullptr;
        ASSERT_EQ (factory->createInstance (reinterpret_cast<FIDString> (componentId.data()), Vst::IComponent::iid, &made), kResultOk);
        component = static_cast<Vst::IComponent*> (made);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);
        ASSERT_EQ (factory->createInstance (reinterpret_cast<FIDString> (controllerId.data()), Vst::IEditController::iid, &made), kResultOk);
        controller = static_cast<Vst::IEditController*> (made);
        ASSERT_EQ (controller->initialize (nullptr), kResultOk);
        // The handler is set before the two halves are connected, so that an edit reported from
        // then on has somewhere to go.
        controller->setComponentHandler (&handler);

        ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint::iid, &made), kResultOk);
        componentPoint = static_cast<Vst::IConnectionPoint*> (made);
        ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint::iid, &made), kResultOk);
        controllerPoint = static_cast<Vst::IConnectionPoint*> (made);
        // Each side is given the other, since a connection point sends its messages only to the
        // peer it was told of. Without both calls one direction would be missing.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, &made), kResultOk);
        processor = static_cast<Vst::IAudioProcessor*> (made);
        // Realtime, 32-bit samples, at most 256 per block, at 44100 Hz. processWith sends blocks
        // of exactly 256, so the two numbers must change together. VST3 wants this setup made
        // before the component is active.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 44100.0 };
        processor->setupProcessing (setup);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            std::string title;
            // The title is UTF-16 in a field of 128 units. The loop stops at its zero or at the
            // field's end, and the cast to char keeps plain ASCII titles intact, which is what the
            // lookups by name use.
            for (int c = 0; c < 128 && info.title[c] != 0; ++c)
                title += (char) info.title[c];
            parameters.push_back ({ title, info });
        }
    }

    void TearDown() override
    {
        // The processor is the last pointer SetUp fetches, so when it is set the component is
        // known to be there too. Processing stops before deactivation, the reverse of how it was
        // started.
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }
        if (componentPoint != nullptr)
        {
            // The halves are taken apart before either is terminated, so neither is left pointing
            // at a peer that has already shut down.
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
            componentPoint->release();
            controllerPoint->release();
        }
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        // Comes last, since it closes the library that holds the code of all the objects released
        // above.
        Vst3Module::TearDown();
    }

    // The component's state handed to the controller, as hosts do after
    // making an instance and after restoring one.
    void handStateToController()
    {
        // The state is written to one stream and read from a fresh one over the same bytes, so
        // reading does not depend on where writing left the position.
        tonkel::Vst3MemoryStream saved;
        ASSERT_EQ (component->getState (&saved), Steinberg::kResultOk);
        tonkel::Vst3MemoryStream stream (saved.content());
        controller->setComponentState (&stream);
    }

    const Steinberg::Vst::ParameterInfo* parameter (const std::string& title) const
    {
        // The pointer returned leads into the fixture's vector. It stays valid for the whole test
        // because nothing is added after SetUp; an unknown title gives null.
        for (const auto& [t, info] : parameters)
            if (t == title)
                return &info;
        return nullptr;
    }

    const Steinberg::Vst::ParameterInfo* programParameter() const
    {
        // Found by its program-change flag and not by a title, so the test does not depend on what
        // the wrapper calls it.
        for (const auto& [t, info] : parameters)
            if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
                return &info;
        return nullptr;
    }

    void processWith (Steinberg::Vst::IParameterChanges* changes)
    {
        // The buffers only give the plug-in somewhere to write; the sound itself is not looked at.
        // Null for changes means a block without any, and the zeroed data leaves inputs and events
        // absent.
        std::vector<float> left (256), right (256);
        float* channels[] = { left.data(), right.data() };
        Steinberg::Vst::AudioBusBuffers output {};
        output.numChannels = 2;
        output.channelBuffers32 = channels;
        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = 256;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputParameterChanges = changes;
        processor->process (data);
    }

    Handler handler;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::vector<std::pair<std::string, Steinberg::Vst::ParameterInfo>> parameters;
};

// What a host shows of a new instance, before and after the component's state
// reaches the controller: the plug-in's two parameters with their defaults
// and values (Sound at Tavio, Limit Voices on), the program parameter at the
// first program, and no parameters standing for MIDI controllers.
TEST_F (Vst3Host, NewInstanceShowsTheFirstSoundWithLimitOn)
{
    // These pointers are fetched once and serve both passes below; the default values are thus
    // those read in SetUp, while the current values are asked of the controller each time.
    const auto* sound = parameter ("Sound");
    const auto* limit = parameter ("Limit Voices");
    const auto* program = programParameter();
    ASSERT_NE (sound, nullptr);
    ASSERT_NE (limit, nullptr);
    ASSERT_NE (program, nullptr);

    EXPECT_LE (parameters.size(), 4u) << "parameters beyond Sound, Limit Voices, the program and bypass";

    for (const auto* when : { "new", "after the component's state" })
    {
        SCOPED_TRACE (when);
        // Converted to a string so that the text is compared and not the pointer. The first pass
        // sees the controller before it has been given any state.
        if (std::string (when) != "new")
            handStateToController();

        EXPECT_EQ (sound->defaultNormalizedValue, 0.0);
        EXPECT_EQ (controller->getParamNormalized (sound->id), 0.0);
        EXPECT_EQ (limit->defaultNormalizedValue, 1.0);
        EXPECT_EQ (controller->getParamNormalized (limit->id), 1.0);
        EXPECT_EQ (controller->getParamNormalized (program->id), 0.0);
    }
}

// The host's program box follows the sound: a change of the Sound parameter
// by the host (on the audio thread) or a restored state moves the program
// parameter to the same sound.
TEST_F (Vst3Host, ProgramFollowsEveryChangeOfSound)
{
    const auto* sound = parameter ("Sound");
    const auto* program = programParameter();
    ASSERT_NE (sound, nullptr);
    ASSERT_NE (program, nullptr);
    handStateToController();

    // Fifteen programs span 14 steps, so 9 / 14, about 0.643, times 14 gives 9 again. Rounding
    // absorbs the small error of a value that has been through the parameter's conversions.
    const auto programOf = [] (double normalised) { return (int) std::lround (normalised * 14.0); };
    // The program may follow a moment later and from another thread, so the controller is asked
    // every 10 ms, for at most 3 seconds. Returning at the first match keeps a passing test short.
    const auto waitForProgram = [&] (int wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (programOf (controller->getParamNormalized (program->id)) == wanted)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    };

    // The host sets Sound to Swan (9) in a block, as its control or an
    // automation lane does.
    OneChange change;
    // The value is the normalised form of program 9 on the same 14 steps that programOf undoes.
    change.id = sound->id;
    change.value = 9.0 / 14.0;
    change.count = 1;
    // The change arrives in the first block, and a second block without changes follows, as in a
    // running host. The join comes before the wait, so the audio thread is done with the captured
    // change.
    std::thread audio ([&] { processWith (&change); processWith (nullptr); });
    audio.join();
    EXPECT_TRUE (waitForProgram (9)) << "program " << programOf (controller->getParamNormalized (program->id));
    // The controller's own value is not enough: the host's display moves only if the edit was
    // reported, so the handler must have received the same program.
    const auto edit = handler.lastEdit (program->id);
    ASSERT_TRUE (edit.has_value()) << "the host was not told of the program";
    EXPECT_EQ (programOf (*edit), 9);

    // A restored state, the component's then the controller's.
    const std::string state ("3\n11\n1\n\0", 8);
    tonkel::Vst3MemoryStream stream (state);
    component->setState (&stream);
    // The component has read from this stream, so it is wound back to the start; otherwise the
    // controller would begin where the component left off.
    stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (&stream);
    // Program 11 differs from the 9 set above, so a value left over from the first half cannot
    // satisfy this wait.
    EXPECT_TRUE (waitForProgram (11)) << "program " << programOf (controller->getParamNormalized (program->id));
}

} // namespace
