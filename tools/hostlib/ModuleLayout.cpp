/*
 * Ties each ModuleFormat to its row of the generated format table through the build name, and
 * derives folders, bundle paths and library paths from that row. infoOf does the lookup that the
 * other functions build on. bundleOf walks up a path to its bundle folder, and guessFormat,
 * moduleRoot, libraryFileOf and copyModule all rest on it. Most functions work on path names
 * alone; only findInstalledModule and copyModule look at the disk.
 */
#include "ModuleLayout.h"

#include <cstring>
#include <string_view>

namespace tonkel::host
{
namespace
{
// The table's name for each format the hosting loads.
struct HostedFormat
{
    const char* buildName;
    ModuleFormat format;
};

constexpr HostedFormat hostedFormats[] { { "VST3", ModuleFormat::vst3 }, { "VST", ModuleFormat::vst2 }, { "LV2", ModuleFormat::lv2 } };

// Null means that no hosted format has this build name. It is constexpr so that the static_assert
// below can call it while compiling.
constexpr const HostedFormat* hostedFormatOf (std::string_view buildName)
{
    for (const auto& hosted : hostedFormats)
        if (buildName == hosted.buildName)
            return &hosted;
    return nullptr;
}

constexpr bool everyPluginFormatIsHosted()
{
    for (const auto& format : formats::all)
        if (format.isPlugin && hostedFormatOf (format.buildName) == nullptr)
            return false;
    return true;
}

static_assert (everyPluginFormatIsHosted(),
               "a plug-in format of packaging/Formats.cmake has no ModuleFormat in hostedFormats");

// The bundle that a path names or lies inside, for a bundle format.
juce::File bundleOf (const juce::File& module, ModuleFormat format)
{
    if (! infoOf (format).isBundle)
        return {};

    // The walk starts at the path itself, so the innermost matching folder wins:
    // /x/Tonkel.vst3/Contents/x86_64-linux/Tonkel.so gives /x/Tonkel.vst3. The isRoot test ends
    // it, since the root's parent is the root again.
    for (auto f = module; f != juce::File() && ! f.isRoot(); f = f.getParentDirectory())
        if (f.hasFileExtension (bundleExtension (format)))
            return f;

    return {};
}
} // namespace

const std::vector<ModuleFormat>& allFormats()
{
    // Built once, on the first call, so the reference handed out stays valid for the rest of the
    // program.
    static const auto plugins = []
    {
        std::vector<ModuleFormat> result;
        for (const auto& row : formats::all)
            if (row.isPlugin)
                result.push_back (hostedFormatOf (row.buildName)->format); // there is one: see the static_assert
        return result;
    }();

    return plugins;
}

const formats::Format& infoOf (ModuleFormat format)
{
    // Two steps: the enum value gives the build name, and the build name gives the table row.
    for (const auto& hosted : hostedFormats)
        if (hosted.format == format)
            for (const auto& row : formats::all)
                if (std::string_view (row.buildName) == hosted.buildName)
                    return row;

    jassertfalse;
    return formats::all[0];
}

juce::String toString (ModuleFormat format)
{
    return infoOf (format).name;
}

juce::StringArray systemFolders (ModuleFormat format)
{
    juce::StringArray folders;

    for (const auto* prefix : formats::systemPrefixes)
        folders.add (juce::File (prefix).getChildFile (infoOf (format).systemFolder).getFullPathName());

    return folders;
}

juce::Array<juce::File> installedModuleCandidates (ModuleFormat format, const juce::File& home)
{
    const auto& info = infoOf (format);
    // The copy below home comes first, so findInstalledModule prefers it to a system-wide one.
    juce::Array<juce::File> candidates { home.getChildFile (info.homeFolder).getChildFile (info.moduleName) };

    for (const auto& folder : systemFolders (format))
        candidates.add (juce::File (folder).getChildFile (info.moduleName));

    return candidates;
}

juce::File findInstalledModule (ModuleFormat format, const juce::File& home)
{
    // exists() follows links, so a dangling link is passed over.
    for (const auto& candidate : installedModuleCandidates (format, home))
        if (candidate.exists())
            return candidate;

    return {};
}

bool parseFormat (const juce::String& text, ModuleFormat& format)
{
    const auto t = text.trim();

    for (const auto candidate : allFormats())
    {
        // Both "vst2" and "VST" give ModuleFormat::vst2. When nothing matches, the caller's format
        // is left as it was.
        if (t.equalsIgnoreCase (infoOf (candidate).option) || t.equalsIgnoreCase (infoOf (candidate).buildName))
        {
            format = candidate;
            return true;
        }
    }

    return false;
}

ModuleFormat guessFormat (const juce::File& module)
{
    // Bundles are tested before the .so extension because a bundle's library ends in .so too:
    // Tonkel.vst3/Contents/x86_64-linux/Tonkel.so must give VST3, not VST2.
    for (const auto format : allFormats())
        if (bundleOf (module, format) != juce::File())
            return format;

    return module.hasFileExtension (".so") ? ModuleFormat::vst2 : ModuleFormat::vst3;
}

juce::String bundleExtension (ModuleFormat format)
{
    const auto& info = infoOf (format);
    // Taken from the last dot of the module name, dot included: "Tonkel.vst3" gives ".vst3".
    return info.isBundle ? juce::String (std::strrchr (info.moduleName, '.')) : juce::String();
}

juce::File moduleRoot (const juce::File& module, ModuleFormat format)
{
    const auto bundle = bundleOf (module, format);
    return bundle != juce::File() ? bundle : module;
}

juce::File libraryFileOf (const juce::File& module, ModuleFormat format)
{
    const auto& info = infoOf (format);

    if (! info.isBundle)
        return module;

    // The table names the bundle's own folder ".".
    const auto bundle = moduleRoot (module, format);
    // The library is named after the bundle folder, so renaming the folder alone makes this path
    // point to a file that isn't there.
    return bundle.getChildFile (info.bundleLibraryDir).getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::File copyModule (const juce::File& module, ModuleFormat format, const juce::File& dir)
{
    dir.createDirectory();
    // A path to the library inside a bundle still copies the bundle, under the bundle's own name.
    const auto root = moduleRoot (module, format);
    auto copy = dir.getChildFile (root.getFileName());

    if (! infoOf (format).isBundle)
    {
        root.copyFileTo (copy);
        return copy;
    }

    // The library, and the description files that lie beside it (LV2's .ttl).
    const auto library = libraryFileOf (root, format);
    // The copy need not exist yet: its name keeps the bundle extension, so the same layout is
    // worked out below dir.
    const auto libraryCopy = libraryFileOf (copy, format);
    libraryCopy.getParentDirectory().createDirectory();
    library.copyFileTo (libraryCopy);

    for (const auto& ttl : library.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.ttl"))
        ttl.copyFileTo (libraryCopy.getParentDirectory().getChildFile (ttl.getFileName()));

    return copy;
}
} // namespace tonkel::host
