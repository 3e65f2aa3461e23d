// The LV2 bundle as the LV2 tools see it: lilv lists the plug-in with its
// ports, presets and UI, its parameters carry their names and ranges, the
// description passes the schema check, and the library answers to the URI
// that the description gives.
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
        if (std::find (builtFormats().begin(), builtFormats().end(), ModuleFormat::lv2) == builtFormats().end())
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
                                  "Symbol:      in" })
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

// The parameters as statements, read from the bundle's own description: the
// model's parameters and no others, each a float range with its numbers
// written as decimals (a host that reads the default in the range's type
// reads "1" as false), and named scale points.
TEST_F (Lv2Data, ParametersCarryNamesAndRanges)
{
    const auto triples = runTool ({ "sordi", "-i", "turtle", "-o", "ntriples",
                                    bundle.getChildFile ("dsp.ttl").getFullPathName() });
    ASSERT_EQ (triples.exitCode, 0) << triples.err;

    const auto has = [&] (const juce::String& subject, const char* predicate, const juce::String& object)
    {
        return triples.out.contains ("<" + subject + "> <" + predicate + "> " + object + " .");
    };

    const juce::String lv2 = "http://lv2plug.in/ns/lv2core#";
    const juce::String atom = "http://lv2plug.in/ns/ext/atom#";
    const auto rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
    const auto rdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";
    const auto decimal = [] (const char* v) { return juce::String ("\"") + v + "\"^^<http://www.w3.org/2001/XMLSchema#decimal>"; };

    struct Row
    {
        const char* symbol;
        const char* label;
        juce::String minimum, maximum;
        const char* fallback;
        juce::StringArray points; // the scale points' labels, for the values 0, 1, ...
    };
    std::vector<Row> rows;
    for (const auto* parameter : tonkel::model::parameters)
    {
        if (parameter->role == tonkel::model::ParameterRole::program)
            rows.push_back ({ parameter->id, parameter->name, "0.0", juce::String (tonkel::model::lastSound) + ".0", "0.0", programNames });
        else
            rows.push_back ({ parameter->id, parameter->name, "0.0", "1.0", "1.0", { "Off", "On" } });
    }

    int described = 0;
    for (const auto& line : juce::StringArray::fromLines (triples.out))
        described += line.endsWith ("<http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#Parameter> .");
    EXPECT_EQ (described, (int) rows.size()) << "parameters in dsp.ttl";

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.symbol);
        const auto subject = juce::String (uri) + ":" + row.symbol;

        EXPECT_TRUE (has (subject, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type", "<" + lv2 + "Parameter>"));
        EXPECT_TRUE (has (subject, rdfsLabel, juce::String ("\"") + row.label + "\""));
        EXPECT_TRUE (has (subject, rdfsRange, "<" + atom + "Float>"));
        EXPECT_TRUE (has (subject, (lv2 + "minimum").toRawUTF8(), decimal (row.minimum.toRawUTF8())));
        EXPECT_TRUE (has (subject, (lv2 + "maximum").toRawUTF8(), decimal (row.maximum.toRawUTF8())));
        EXPECT_TRUE (has (subject, (lv2 + "default").toRawUTF8(), decimal (row.fallback)));
        EXPECT_TRUE (has (uri, "http://lv2plug.in/ns/ext/patch#writable", "<" + subject + ">"));

        // Each scale point is a blank node with a label and a value: the
        // labels in the order of the values 0, 1, ...
        std::map<double, juce::String> labelOfValue;
        for (const auto& line : juce::StringArray::fromLines (triples.out))
        {
            if (! line.startsWith ("<" + subject + "> <" + lv2 + "scalePoint> "))
                continue;
            const auto node = line.fromLastOccurrenceOf ("> ", false, false).upToFirstOccurrenceOf (" ", false, false);
            const auto label = triples.out.fromFirstOccurrenceOf (node + " <" + rdfsLabel + "> \"", false, false)
                                   .upToFirstOccurrenceOf ("\"", false, false);
            const auto value = triples.out.fromFirstOccurrenceOf (node + " <http://www.w3.org/1999/02/22-rdf-syntax-ns#value> \"", false, false)
                                   .upToFirstOccurrenceOf ("\"^^<http://www.w3.org/2001/XMLSchema#decimal>", false, false);
            labelOfValue[value.getDoubleValue()] = label;
        }
        juce::StringArray labels;
        for (const auto& [value, label] : labelOfValue)
            labels.add (juce::String (value) + "=" + label);
        juce::StringArray expected;
        for (int i = 0; i < row.points.size(); ++i)
            expected.add (juce::String (i) + "=" + row.points[i]);
        EXPECT_EQ (labels.joinIntoString (","), expected.joinIntoString (","));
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

// Another LV2 host (jalv, on a JACK server with the dummy driver) loads the
// bundle, finds the kit inside it and plays the notes it is sent.
TEST_F (Lv2Data, PlaysNotesInAnotherHost)
{
    const auto out = scratch / "jalv.wav";
    juce::ChildProcess player;
    ASSERT_TRUE (player.start (juce::StringArray { "bash", TONKEL_PLAY_IN_JALV, bundle.getFullPathName(), uri,
                                                   out.getFullPathName(), "4" }));
    const auto log = player.readAllProcessOutput();
    ASSERT_TRUE (player.waitForProcessToFinish (60000)) << log;
    ASSERT_EQ (player.getExitCode(), 0u) << log;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    const auto rate = (int) reader->sampleRate;
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    ASSERT_GE (audio.getNumSamples(), 4 * rate - rate / 10);

    // A note starts every second; the kit loads in well under the first two.
    for (int second = 2; second < 4; ++second)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto peak = audio.getMagnitude (ch, second * rate - rate / 10, rate);
            EXPECT_GT (peak, 0.01f) << "channel " << ch << " in second " << second;
            EXPECT_LT (peak, 1.0f) << "channel " << ch << " in second " << second;
        }
}

// The messages jalv.gtk3 dumps, one per "## <direction> ##" header: the
// object's class ("patch:Get", "patch:Set"), and for a patch:Set the
// parameter's symbol and its value literal as sratom writes it.
struct DumpedMessage
{
    bool fromPlugin;
    juce::String kind, symbol, value;
};

std::vector<DumpedMessage> readDump (const juce::String& text)
{
    std::vector<DumpedMessage> messages;
    for (auto rest = text.fromFirstOccurrenceOf ("## ", false, false); rest.isNotEmpty();
         rest = rest.fromFirstOccurrenceOf ("\n## ", false, false))
    {
        const auto block = rest.upToFirstOccurrenceOf ("\n## ", false, false);
        if (! block.startsWith ("Plugin => UI") && ! block.startsWith ("UI => Plugin"))
            continue;
        messages.push_back ({ block.startsWith ("Plugin"),
                              block.fromFirstOccurrenceOf ("\ta ", false, false).upToFirstOccurrenceOf (" ", false, false),
                              block.fromFirstOccurrenceOf ("patch:property <", false, false).upToFirstOccurrenceOf (">", false, false)
                                   .fromLastOccurrenceOf (":", false, false),
                              block.fromFirstOccurrenceOf ("patch:value ", false, false).upToFirstOccurrenceOf (" .", false, false) });
    }
    return messages;
}

// jalv.gtk3, with its own controls, started with the Cat preset and the limit
// off: it asks with patch:Get and hears sound 7 and limit off as floats (the
// type that dsp.ttl declares); a preset chosen from its menu is announced, the
// sound once. jalv runs on an X server of its own, where the keys that pick
// the preset reach its window and no other test's.
TEST_F (Lv2Data, TellsAnotherHostItsValues)
{
    const auto out = scratch / "jalv";
    out.createDirectory();
    juce::ChildProcess host;
    ASSERT_TRUE (host.start (juce::StringArray { "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "bash", TONKEL_TALK_IN_JALV, bundle.getFullPathName(), uri,
                                                 juce::String (uri) + ":preset8",
                                                 // jalv names a parameter without lv2:symbol after its URI
                                                 juce::String (uri).replaceCharacter (':', '_').fromFirstOccurrenceOf ("_", false, false)
                                                     + "_limit=0",
                                                 out.getFullPathName() }));
    const auto log = host.readAllProcessOutput();
    ASSERT_TRUE (host.waitForProcessToFinish (90000)) << log;
    ASSERT_EQ (host.getExitCode(), 0u) << log;

    const auto dump = out.getChildFile ("dump.txt").loadFileAsString();
    const auto startBytes = out.getChildFile ("start-bytes").loadFileAsString().trim().getIntValue();
    const auto atStart = readDump (juce::String::fromUTF8 (dump.toRawUTF8(), startBytes));
    const auto afterMenu = readDump (juce::String::fromUTF8 (dump.toRawUTF8() + startBytes));
    const auto chosen = programNames.indexOf (out.getChildFile ("chosen-preset").loadFileAsString().trim());
    ASSERT_GE (chosen, 0) << "jalv's title names no program";

    // jalv sets the limit, then asks for every value; the answer follows.
    auto get = std::find_if (atStart.begin(), atStart.end(), [] (auto& m) { return ! m.fromPlugin && m.kind == "patch:Get"; });
    ASSERT_NE (get, atStart.end()) << dump;
    std::map<juce::String, juce::String> answered;
    for (auto m = get; m != atStart.end(); ++m)
        if (m->fromPlugin && m->kind == "patch:Set")
            answered[m->symbol] = m->value;
    EXPECT_EQ (answered["sound"], "\"7.0\"^^xsd:float") << dump;
    EXPECT_EQ (answered["limit"], "\"0.0\"^^xsd:float") << dump;

    // After the preset from the menu: the new sound once. (jalv asks again
    // after it applies a preset, so the limit may come too, unchanged.)
    std::map<juce::String, juce::StringArray> sets;
    for (const auto& m : afterMenu)
        if (m.fromPlugin && m.kind == "patch:Set")
            sets[m.symbol].add (m.value);
    EXPECT_EQ (sets["sound"].joinIntoString (","), "\"" + juce::String (chosen) + ".0\"^^xsd:float") << dump;
    EXPECT_LE (sets["limit"].size(), 1) << dump;
    if (! sets["limit"].isEmpty())
        EXPECT_EQ (sets["limit"][0], "\"0.0\"^^xsd:float");
    EXPECT_EQ (sets.size(), (size_t) (sets.count ("limit") + 1)) << dump;
}

} // namespace
