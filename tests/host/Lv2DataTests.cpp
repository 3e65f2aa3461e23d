// The LV2 bundle as the LV2 tools see it: lilv lists the plug-in with its
// ports, presets and UI, its parameters are control ports with their names,
// ranges and named values (and nothing else describes them), the description
// passes the schema check, and the library answers to the URI that the
// description gives.
#include "HostTestSupport.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using namespace hosttest;

constexpr const char* uri = tonkel::formats::lv2Uri;

// The programs' names, which are the sounds' names, in program order.
const juce::StringArray programNames (tonkel::model::soundNames, tonkel::model::numSounds);

class Lv2Data : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! isBuilt (ModuleFormat::lv2))
            GTEST_SKIP() << "the build made no LV2 bundle";

        bundle = builtModule (ModuleFormat::lv2);

        // A private search path: the bundle, and the LV2 specifications that
        // the system has (not any plug-in installed there).
        const auto path = scratch / "lv2";
        path.createDirectory();
        bundle.createSymbolicLink (path.getChildFile (bundle.getFileName()), true);
        for (const auto& schemaBundle : juce::File ("/usr/lib/lv2").findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (schemaBundle.getChildFile ("manifest.ttl").existsAsFile() && ! schemaBundle.getChildFile ("Tonkel.so").exists())
                schemaBundle.createSymbolicLink (path.getChildFile (schemaBundle.getFileName()), true);
        lv2Path = path.getFullPathName();
    }

    ScratchFolder scratch;
    juce::File bundle;
    juce::String lv2Path;
};

TEST_F (Lv2Data, ListedWithPortsPresetsAndUi)
{
    const auto ls = runTool ({ "lv2ls" }, lv2Path);
    EXPECT_EQ (ls.exitCode, 0);
    EXPECT_TRUE (juce::StringArray::fromLines (ls.out).contains (uri)) << ls.out;
    EXPECT_EQ (ls.err, "");

    const auto info = runTool ({ "lv2info", uri }, lv2Path);
    ASSERT_EQ (info.exitCode, 0) << info.err;
    EXPECT_EQ (info.err, "");

    for (const auto* expected : { "Name:              Tonkel",
                                  "Class:             Instrument Plugin",
                                  "Author:            brasswren",
                                  "Author Email:      mailto:support@brasswren.example",
                                  "urn:brasswren:tonkel:UI",
                                  "Class:  http://lv2plug.in/ns/extensions/ui#X11UI",
                                  "Symbol:      audio_out_1",
                                  "Symbol:      audio_out_2",
                                  "Symbol:      in",
                                  "Symbol:      sound",
                                  "Symbol:      limit" })
        EXPECT_TRUE (info.out.contains (expected)) << expected << "\n" << info.out;

    // The presets under the program names, each once.
    const auto presets = info.out.fromFirstOccurrenceOf ("Presets:", false, false).upToFirstOccurrenceOf ("Port 0:", false, false);
    juce::StringArray names;
    names.addTokens (presets, "\n", "");
    names.trim();
    names.removeEmptyStrings();
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "Boat,Car,Cat,Dog,Face,Flower,Heart,Kelpa,Mushroom,Pig,Plane,Pocketa,Star,Swan,Tavio");

    // Two audio outputs, and the event input that takes MIDI.
    int audioOutputs = 0;
    for (auto rest = info.out.fromFirstOccurrenceOf ("\tPort ", false, false); rest.isNotEmpty();
         rest = rest.fromFirstOccurrenceOf ("\tPort ", false, false))
    {
        const auto port = rest.upToFirstOccurrenceOf ("\tPort ", false, false);
        audioOutputs += port.contains ("lv2core#AudioPort") && port.contains ("lv2core#OutputPort") ? 1 : 0;
    }
    EXPECT_EQ (audioOutputs, 2);

    const auto description = scratch / "description.ttl";
    ASSERT_EQ (runTool ({ "lv2info", "-p", description.getFullPathName(), uri }, lv2Path).exitCode, 0);
    const auto ttl = description.loadFileAsString();
    EXPECT_TRUE (ttl.contains ("http://lv2plug.in/ns/ext/midi#MidiEvent") || ttl.contains ("midi:MidiEvent")) << ttl;
}

// The parameters as lv2info shows their ports: after the framework's own
// ports (two audio outputs, the control input and output, latency; its free
// wheeling and enabled ports are taken out, so that the parameters' ports are
// the first control inputs) in the model's order, each with the parameter's
// identifier as its symbol, its name, range and default, and its named
// values; the program parameter an integer enumeration of the programs, a
// switch toggled. Nothing describes them as patch properties too.
TEST_F (Lv2Data, ParametersArePortsWithNamesRangesAndPoints)
{
    const auto info = runTool ({ "lv2info", uri }, lv2Path);
    ASSERT_EQ (info.exitCode, 0) << info.err;

    const juce::String lv2 = "http://lv2plug.in/ns/lv2core#";
    int index = 5;
    for (const auto* parameter : tonkel::model::parameters)
    {
        SCOPED_TRACE (parameter->id);
        const auto port = info.out.fromFirstOccurrenceOf ("\tPort " + juce::String (index++) + ":\n", false, false)
                              .upToFirstOccurrenceOf ("\tPort ", false, false);
        const auto field = [&port] (const char* name)
        {
            return port.fromFirstOccurrenceOf (juce::String ("\t\t") + name + ":", false, false)
                       .upToFirstOccurrenceOf ("\n", false, false).trim();
        };
        // Further values of a field are on lines of their own, indented.
        const auto values = [&port] (const char* name)
        {
            auto lines = juce::StringArray::fromLines (port.fromFirstOccurrenceOf (juce::String ("\t\t") + name + ":", false, false));
            juce::StringArray result { lines[0].trim() };
            for (int i = 1; i < lines.size() && lines[i].startsWith ("\t\t    "); ++i)
                result.add (lines[i].trim());
            result.sort (false);
            return result.joinIntoString (" ");
        };

        const bool program = parameter->role == tonkel::model::ParameterRole::program;
        EXPECT_EQ (field ("Symbol"), parameter->id);
        EXPECT_EQ (field ("Name"), parameter->name);
        EXPECT_EQ (values ("Type"), lv2 + "ControlPort " + lv2 + "InputPort");
        EXPECT_EQ (field ("Minimum"), "0.000000");
        EXPECT_EQ (field ("Maximum"), program ? juce::String (tonkel::model::lastSound) + ".000000" : "1.000000");
        EXPECT_EQ (field ("Default"), program ? "0.000000" : "1.000000");
        EXPECT_EQ (values ("Properties"), program ? lv2 + "enumeration " + lv2 + "integer" : lv2 + "toggled");

        // The named values, "value = \"name\"" one a line, in an order of lilv's own.
        std::map<double, juce::String> named;
        for (const auto& line : juce::StringArray::fromLines (port.fromFirstOccurrenceOf ("Scale Points:\n", false, false)))
            if (line.contains (" = \""))
                named[line.upToFirstOccurrenceOf (" = ", false, false).trim().getDoubleValue()] = line.fromFirstOccurrenceOf ("\"", false, false).dropLastCharacters (1);
        juce::StringArray got, expected;
        for (const auto& [value, name] : named)
            got.add (juce::String (value) + "=" + name);
        const auto names = program ? programNames : juce::StringArray { "Off", "On" };
        for (int i = 0; i < names.size(); ++i)
            expected.add (juce::String (i) + "=" + names[i]);
        EXPECT_EQ (got.joinIntoString (","), expected.joinIntoString (","));
    }

    EXPECT_FALSE (info.out.contains ("\tPort " + juce::String (index) + ":\n")) << "a port after the parameters'";

    const auto triples = runTool ({ "sordi", "-i", "turtle", "-o", "ntriples",
                                    bundle.getChildFile ("dsp.ttl").getFullPathName() });
    ASSERT_EQ (triples.exitCode, 0) << triples.err;
    for (const auto* absent : { "<http://lv2plug.in/ns/lv2core#Parameter>", "<http://lv2plug.in/ns/ext/patch#writable>",
                                "<http://lv2plug.in/ns/ext/patch#readable>", "<http://lv2plug.in/ns/ext/patch#Message>",
                                "<http://lv2plug.in/ns/lv2core#freeWheeling>", "<http://lv2plug.in/ns/lv2core#enabled>" })
        EXPECT_FALSE (triples.out.contains (absent)) << absent;
}

// Each preset selects its program through the state and sets the program
// parameter's port to it; no other port.
TEST_F (Lv2Data, PresetsCarryTheSoundPort)
{
    const auto triples = runTool ({ "sordi", "-i", "turtle", "-o", "ntriples",
                                    bundle.getChildFile ("manifest.ttl").getFullPathName() });
    ASSERT_EQ (triples.exitCode, 0) << triples.err;

    const auto objectOf = [&] (const juce::String& subject, const juce::String& predicate)
    {
        return triples.out.fromFirstOccurrenceOf (subject + " <" + predicate + "> ", false, false).upToFirstOccurrenceOf (" .\n", false, false);
    };
    const juce::String pset = "http://lv2plug.in/ns/ext/presets#";
    for (int program = 0; program < tonkel::model::numSounds; ++program)
    {
        SCOPED_TRACE (program);
        const auto preset = "<" + juce::String (uri) + ":preset" + juce::String (program + 1) + ">";
        EXPECT_EQ (objectOf (preset, "http://www.w3.org/2000/01/rdf-schema#label"), "\"" + programNames[program] + "\"");
        const auto port = objectOf (preset, "http://lv2plug.in/ns/lv2core#port");
        EXPECT_EQ (objectOf (port, "http://lv2plug.in/ns/lv2core#symbol"), juce::String ("\"") + tonkel::model::sound.id + "\"");
        EXPECT_EQ (objectOf (port, pset + "value"), "\"" + juce::String (program) + ".0\"^^<http://www.w3.org/2001/XMLSchema#decimal>");
        EXPECT_EQ (triples.out.indexOf (preset + " <http://lv2plug.in/ns/lv2core#port> "),
                   triples.out.lastIndexOf (preset + " <http://lv2plug.in/ns/lv2core#port> ")) << "one port";
    }
}

TEST_F (Lv2Data, DescriptionPassesTheSchemaCheck)
{
    juce::StringArray command { "sord_validate" };
    juce::Array<juce::File> schemas;
    for (const auto& schemaBundle : juce::File ("/usr/lib/lv2").findChildFiles (juce::File::findDirectories, false, "*.lv2"))
        if (! schemaBundle.getChildFile ("Tonkel.so").exists())
            schemas.addArray (schemaBundle.findChildFiles (juce::File::findFiles, false, "*.ttl"));
    ASSERT_FALSE (schemas.isEmpty()) << "no LV2 schemas in /usr/lib/lv2";
    for (const auto& f : schemas)
        command.add (f.getFullPathName());
    for (const auto& f : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        command.add (f.getFullPathName());

    const auto run = runTool (command);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.err.contains ("Found 0 errors") || run.out.contains ("Found 0 errors")) << run.err.substring (0, 4000);
    EXPECT_FALSE (run.err.contains ("error:")) << run.err.substring (0, 4000);
}

TEST_F (Lv2Data, LibraryAnswersToItsUri)
{
    // Both descriptors begin with the URI.
    struct Descriptor
    {
        const char* uri;
    };

    auto* handle = dlopen (tonkel::host::libraryFileOf (bundle, ModuleFormat::lv2).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    using GetDescriptor = const Descriptor* (*) (uint32_t);
    auto plugin = reinterpret_cast<GetDescriptor> (dlsym (handle, "lv2_descriptor"));
    auto ui = reinterpret_cast<GetDescriptor> (dlsym (handle, "lv2ui_descriptor"));
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (ui, nullptr);
    ASSERT_NE (plugin (0), nullptr);
    EXPECT_STREQ (plugin (0)->uri, uri);
    EXPECT_EQ (plugin (1), nullptr);
    ASSERT_NE (ui (0), nullptr);
    EXPECT_EQ (juce::String (ui (0)->uri), juce::String (uri) + ":UI");

    EXPECT_EQ (tonkel::host::lv2PluginUri (bundle), uri);
    dlclose (handle);
}

} // namespace
