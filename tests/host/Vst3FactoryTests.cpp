// The VST3 module at the binary interface: the bundle's library is opened with
// dlopen, entered with ModuleEntry and its factory read as a VST3 host reads it.
#include "RestoreCases.h"
#include "Vst3MemoryStream.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>

namespace
{

using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;

using Uid = std::array<unsigned char, 16>;

// Four 32-bit words, each stored most significant byte first.
constexpr Uid classId (std::uint32_t word1, std::uint32_t word2, const char (&code3)[5], const char (&code4)[5])
{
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

Uid toUid (const Steinberg::TUID tuid)
{
    Uid id;
    std::memcpy (id.data(), tuid, id.size());
    return id;
}

class Vst3Module : public testing::Test
{
protected:
    void SetUp() override
    {
        handle = dlopen (TONKEL_VST3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_NE (moduleExit, nullptr);
        ASSERT_NE (getFactory, nullptr);

        ASSERT_TRUE (moduleEntry (handle));
        entered = true;
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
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

const Uid componentId = classId (0xABCDEF01, 0x9182FAEB, "Bwrn", "Tnkl");
const Uid controllerId = classId (0xABCDEF01, 0x1234ABCD, "Bwrn", "Tnkl");

TEST_F (Vst3Module, ClassIdsAreBigEndianWords)
{
    // The SDK's own spelling of a class ID on this platform lays it out the same.
    const Steinberg::TUID sdkComponent = INLINE_UID (0xABCDEF01, 0x9182FAEB, 0x4277726E, 0x546E6B6C);
    EXPECT_EQ (toUid (sdkComponent), componentId);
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
    const struct
    {
        Uid cid;
        const char* category;
    } expected[] = {
        { componentId, "Audio Module Class" },
        { controllerId, "Component Controller Class" },
    };

    ASSERT_EQ (factory->countClasses(), 2);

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

    const auto query = [] (FUnknown* object, const TUID iid)
    {
        void* found = nullptr;
        return object->queryInterface (iid, &found) == kResultOk ? static_cast<FUnknown*> (found) : nullptr;
    };

    TUID componentClass;
    std::memcpy (componentClass, componentId.data(), sizeof (TUID));

    for (const auto& start : interfaces)
    {
        SCOPED_TRACE (start.name);
        void* created = nullptr;
        ASSERT_EQ (factory->createInstance (reinterpret_cast<FIDString> (componentId.data()), start.iid, &created), kResultOk);
        auto* object = static_cast<FUnknown*> (created);

        auto* identity = query (object, FUnknown::iid);
        auto* component = static_cast<Vst::IComponent*> (query (object, Vst::IComponent::iid));
        ASSERT_NE (identity, nullptr);
        ASSERT_NE (component, nullptr);

        // Every interface answers, and leads back to the same object.
        for (const auto& other : interfaces)
        {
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
        const std::string state = std::string ("3\n7\n0\n\0", 7) + tonkeltest::wrapperTrailer ("", 0x7fffffffffffffff);
        tonkel::Vst3MemoryStream stream (state);
        component->setState (&stream);
        tonkel::Vst3MemoryStream saved;
        ASSERT_EQ (component->getState (&saved), kResultOk);
        EXPECT_EQ (saved.content().substr (0, 7), std::string ("3\n7\n0\n\0", 7));
        component->terminate();

        component->release();
        identity->release();
        object->release();
    }
}

} // namespace
