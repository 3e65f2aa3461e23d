#include "HostStates.h"

#include "TonkelFormats.h"

namespace hosttest
{

namespace
{
// The LV2 wrapper's state properties, as the framework's plug-in names them.
juce::String lv2Property (const char* name) { return juce::String ("<") + tonkel::formats::lv2Uri + ":" + name + ">"; }

// The headers of a VST2 host's records with an opaque chunk ("CcnK"): the
// bank record's chunk size lies at byte 156 and the chunk follows it; the
// program record's at 56.
constexpr size_t vst2BankHeader = 160;
constexpr size_t vst2ProgramHeader = 60;

juce::MemoryBlock vst2RecordWithChunk (const juce::MemoryBlock& record, size_t header,
                                       const void* bytes, size_t size)
{
    juce::MemoryBlock result (record.getData(), juce::jmin (header, record.getSize()));
    result.setSize (header, true);
    result.append (bytes, size);

    auto* data = static_cast<char*> (result.getData());
    const auto writeBigEndian = [data] (size_t offset, size_t value)
    {
        const auto v = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) value);
        std::memcpy (data + offset, &v, 4);
    };
    writeBigEndian (4, result.getSize() - 8);
    writeBigEndian (header - 4, size);
    return result;
}

// A Turtle string literal holding the bytes, each byte one character (so
// ASCII stays as it is), everything outside printable ASCII escaped. Turtle
// carries no zero character; those are left out.
juce::String turtleString (const void* bytes, size_t size)
{
    juce::String literal ("\"");

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = (int) static_cast<const juce::uint8*> (bytes)[i];
        if (c == 0)
            continue;
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            literal << juce::String::charToString ((juce::juce_wchar) c);
        else
            literal << "\\u" << juce::String::toHexString (c).paddedLeft ('0', 4);
    }

    return literal + "\"";
}

// Whether the bytes are well-formed UTF-8: shortest forms, no surrogates,
// nothing above U+10FFFF, no sequence cut off at the end.
bool isWellFormedUtf8 (const juce::uint8* text, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = text[i];
        const size_t extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1
                           : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 4;
        if (extra == 4 || i + extra >= size)
            return false;

        juce::uint32 c = lead & (0x7fu >> extra);
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (text[i + k] & 0x3fu);
        }

        const juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (c < smallest[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// The framework's VST3 host reads its saved state as XML from the bytes after
// an 8-byte header ("VC2!", then the text's length), taking them as UTF-8
// unchecked; its XML reader then steps over a broken multi-byte sequence past
// the end of the text. That is the host's own fault, not the plug-in's: such
// blobs are not handed to it.
bool isSafeForTheVst3Host (const void* bytes, size_t size)
{
    const auto* text = static_cast<const juce::uint8*> (bytes);
    if (size < 8 || std::memcmp (text, "VC2!", 4) != 0)
        return true;

    const auto declared = (size_t) juce::ByteOrder::littleEndianInt (text + 4);
    return isWellFormedUtf8 (text + 8, juce::jmin (size - 8, declared));
}

// The LV2 state with the state-string statement's predicate and object
// replaced, and without the port values the host saved beside it: a state
// alone, as an LV2 host keeps it for a plug-in without ports, or in a session
// saved before the plug-in had them. (The host's ports are the host's own;
// with them in the state, the host would set them again after each restore.)
juce::MemoryBlock lv2StateWith (const juce::MemoryBlock& hostState, const juce::String& predicate,
                                const juce::String& object)
{
    auto text = juce::String::fromUTF8 (static_cast<const char*> (hostState.getData()), (int) hostState.getSize());
    const auto ports = text.indexOf ("\tlv2:port [");
    const auto state = text.indexOf (juce::jmax (0, ports), "\tstate:state");
    if (ports >= 0 && state > ports)
        text = text.substring (0, ports) + text.substring (state);

    const auto property = lv2Property ("StateString");
    const auto start = text.indexOf (property);
    const auto valueStart = text.indexOf (start + property.length(), "\"");
    const auto valueEnd = text.indexOf (valueStart + 1, "\"");
    jassert (start >= 0 && valueStart > start && valueEnd > valueStart);

    const auto replaced = text.substring (0, start) + predicate + " " + object + text.substring (valueEnd + 1);
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}
} // namespace

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

std::string pluginStateIn (ModuleFormat format, const juce::MemoryBlock& hostState)
{
    switch (format)
    {
        case ModuleFormat::vst3:
            return asText (vst3ComponentState (hostState));

        case ModuleFormat::vst2:
        {
            // An opaque-chunk bank record: "CcnK", size, "FBCh", version, id,
            // plug-in version, programs, 128 reserved bytes, the chunk's size
            // (all big-endian), then the chunk.
            const auto text = asText (hostState);
            if (text.size() < vst2BankHeader || text.compare (0, 4, "CcnK") != 0 || text.compare (8, 4, "FBCh") != 0)
                return {};
            const auto size = (size_t) juce::ByteOrder::bigEndianInt (text.data() + vst2BankHeader - 4);
            return text.substr (vst2BankHeader, size);
        }

        case ModuleFormat::lv2:
        {
            // Turtle: <...:StateString> "base64" ; the value holds no quote.
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (hostState.getData()), (int) hostState.getSize());
            const auto value = text.fromFirstOccurrenceOf (":StateString>", false, false)
                                   .fromFirstOccurrenceOf ("\"", false, false)
                                   .upToFirstOccurrenceOf ("\"", false, false);
            juce::MemoryBlock block;
            block.fromBase64Encoding (value);
            return asText (block);
        }
    }

    return {};
}

std::string asText (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

const char* toString (StateRoute route)
{
    switch (route)
    {
        case StateRoute::vst3Component:    return "VST3 component";
        case StateRoute::vst3HostBlob:     return "VST3 host blob";
        case StateRoute::vst2BankChunk:    return "VST2 bank chunk";
        case StateRoute::vst2ProgramChunk: return "VST2 program chunk";
        case StateRoute::lv2StateString:   return "LV2 state string";
        case StateRoute::lv2RawString:     return "LV2 raw string";
        case StateRoute::lv2WrongType:     return "LV2 wrong type";
        case StateRoute::lv2EmptyString:   return "LV2 empty string";
        case StateRoute::lv2NoProperty:    return "LV2 no property";
        case StateRoute::lv2Program:       return "LV2 program";
    }
    return "";
}

std::vector<StateRoute> routesOf (ModuleFormat format)
{
    switch (format)
    {
        case ModuleFormat::vst3: return { StateRoute::vst3Component, StateRoute::vst3HostBlob };
        case ModuleFormat::vst2: return { StateRoute::vst2BankChunk, StateRoute::vst2ProgramChunk };
        case ModuleFormat::lv2:
            return { StateRoute::lv2StateString, StateRoute::lv2RawString, StateRoute::lv2WrongType,
                     StateRoute::lv2EmptyString, StateRoute::lv2NoProperty, StateRoute::lv2Program };
    }
    return {};
}

std::vector<StateRoute> exactRoutesOf (ModuleFormat format)
{
    switch (format)
    {
        case ModuleFormat::vst3: return { StateRoute::vst3Component };
        case ModuleFormat::vst2: return { StateRoute::vst2BankChunk, StateRoute::vst2ProgramChunk };
        case ModuleFormat::lv2:  return { StateRoute::lv2StateString };
    }
    return {};
}

HostStateTemplate HostStateTemplate::takeFrom (juce::AudioPluginInstance& plugin, ModuleFormat format)
{
    HostStateTemplate result { format, {}, {} };
    plugin.getStateInformation (result.state);
    plugin.getCurrentProgramStateInformation (result.programState);
    return result;
}

juce::MemoryBlock hostStateCarrying (const HostStateTemplate& host, StateRoute route,
                                     const void* bytes, size_t size)
{
    switch (route)
    {
        case StateRoute::vst3Component:
        {
            // The framework's VST3 host keeps each part's bytes in base64.
            juce::MemoryBlock part (bytes, size);
            juce::XmlElement state ("VST3PluginState");
            state.createNewChildElement ("IComponent")->addTextElement (part.toBase64Encoding());
            state.createNewChildElement ("IEditController")->addTextElement (part.toBase64Encoding());
            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (state, result);
            return result;
        }

        case StateRoute::vst3HostBlob:
            return isSafeForTheVst3Host (bytes, size) ? juce::MemoryBlock (bytes, size) : juce::MemoryBlock();

        case StateRoute::vst2BankChunk:
            return vst2RecordWithChunk (host.state, vst2BankHeader, bytes, size);

        case StateRoute::vst2ProgramChunk:
            return vst2RecordWithChunk (host.programState, vst2ProgramHeader, bytes, size);

        case StateRoute::lv2StateString:
            return lv2StateWith (host.state, lv2Property ("StateString"),
                                 "\"" + juce::MemoryBlock (bytes, size).toBase64Encoding() + "\"");

        case StateRoute::lv2RawString:
            return lv2StateWith (host.state, lv2Property ("StateString"), turtleString (bytes, size));

        case StateRoute::lv2WrongType:
            return lv2StateWith (host.state, lv2Property ("StateString"), juce::String ((int) size));

        case StateRoute::lv2EmptyString:
            return lv2StateWith (host.state, lv2Property ("StateString"), "\"\"");

        case StateRoute::lv2NoProperty:
            return lv2StateWith (host.state, lv2Property ("Unknown"), "\"\"");

        case StateRoute::lv2Program:
        {
            juce::uint8 word[4] {};
            std::memcpy (word, bytes, juce::jmin (size, sizeof (word)));
            const auto program = (juce::int32) juce::ByteOrder::littleEndianInt (word);
            return lv2StateWith (host.state, lv2Property ("Program"),
                                 "\"" + juce::String (program) + "\"^^<http://www.w3.org/2001/XMLSchema#int>");
        }
    }

    return {};
}

void restoreThrough (juce::AudioPluginInstance& plugin, StateRoute route, const juce::MemoryBlock& hostState)
{
    if (route == StateRoute::vst2ProgramChunk)
        plugin.setCurrentProgramStateInformation (hostState.getData(), (int) hostState.getSize());
    else
        plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

} // namespace hosttest
