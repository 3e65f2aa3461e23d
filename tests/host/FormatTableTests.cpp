// The format table (packaging/Formats.cmake, generated as TonkelFormats.h and
// tonkel-formats.sh) against what the build really makes and installs: each
// built module carries the table's name, and in each install layout the
// hosting library finds every module where `cmake --install` put it, with
// its kit, and the scripts' paths name files that exist.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
using namespace hosttest;

TEST (FormatTable, BuiltModulesCarryTheTableNames)
{
    ASSERT_FALSE (builtFormats().empty());

    for (const auto format : builtFormats())
    {
        const auto& info = tonkel::host::infoOf (format);
        SCOPED_TRACE (info.name);
        const auto module = builtModule (format);

        EXPECT_EQ (module.getFileName().toStdString(), info.moduleName);
        EXPECT_EQ (module.isDirectory(), info.isBundle);
        EXPECT_TRUE (tonkel::host::libraryFileOf (module, format).existsAsFile());
    }
}

// One install layout: the build tree that installs in it, and where the
// installed tree's prefix lies for the hosting library.
struct Layout
{
    const char* name;
    juce::File build;
    bool usesDestDir; // installed with DESTDIR below the prefix it was built for
};

class InstallLayout : public testing::TestWithParam<const char*>
{
protected:
    Layout layout() const
    {
        if (juce::String (GetParam()) == "home")
            return { "home", juce::File (TONKEL_BUILD_DIR), false };

        // The package's build (scripts/build-package.sh), in the system layout.
        const auto* env = getenv ("TONKEL_DEB_BUILD");
        return { "system", env != nullptr ? juce::File (env) : juce::File (TONKEL_SOURCE_DIR).getChildFile ("build-deb"), true };
    }

    // The script's path of one format's part (module, library or kit), below the prefix.
    static juce::String scriptPath (const juce::File& build, const char* layoutName, const juce::String& format, const char* part)
    {
        const auto run = runTool ({ "bash", "-c", "source \"$1\" && tonkel_format_path \"$2\" \"$3\" \"$4\"", "bash",
                                    build.getChildFile ("generated/tonkel-formats.sh").getFullPathName(),
                                    layoutName, format, part });
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return run.out.trim();
    }
};

TEST_P (InstallLayout, HostingFindsWhatCmakeInstalls)
{
    const auto l = layout();

    if (! l.build.getChildFile ("cmake_install.cmake").existsAsFile())
        GTEST_SKIP() << "no build in the " << l.name << " layout at " << l.build.getFullPathName()
                     << " (bash scripts/build-package.sh makes it)";

    const auto formatsFile = l.build.getChildFile ("generated/tonkel-formats.sh");
    const auto layoutLine = "TONKEL_BUILD_LAYOUT='" + juce::String (l.name) + "'";
    ASSERT_TRUE (formatsFile.loadFileAsString().contains (layoutLine)) << formatsFile.getFullPathName();

    ScratchFolder scratch;
    const auto destination = scratch / "installed";

    // The system layout is installed for the prefix it was built for (/usr for
    // the package), below DESTDIR; that prefix is one of those hosts search.
    const auto builtPrefix = l.build.getChildFile ("CMakeCache.txt").loadFileAsString()
                                 .fromFirstOccurrenceOf ("\nCMAKE_INSTALL_PREFIX:PATH=", false, false)
                                 .upToFirstOccurrenceOf ("\n", false, false);
    int searched = 0;
    if (l.usesDestDir)
    {
        const auto& prefixes = tonkel::formats::systemPrefixes;
        searched = (int) (std::find (std::begin (prefixes), std::end (prefixes), builtPrefix.toStdString()) - std::begin (prefixes));
        ASSERT_LT (searched, (int) std::size (prefixes)) << "hosts do not search " << builtPrefix << ", the prefix of " << l.build.getFullPathName();
    }

    juce::StringArray command { "env" };
    if (l.usesDestDir)
        command.add ("DESTDIR=" + destination.getFullPathName());
    command.addArray ({ TONKEL_CMAKE, "--install", l.build.getFullPathName() });
    if (! l.usesDestDir)
        command.addArray ({ "--prefix", destination.getFullPathName() });

    for (const auto* component : { "Tonkel", "TonkelData" })
    {
        auto withComponent = command;
        withComponent.addArray ({ "--component", component });
        const auto run = runTool (withComponent);
        ASSERT_EQ (run.exitCode, 0) << run.out << run.err;
    }

    // Where the installed tree's prefix lies, and the home folder the hosting searches.
    const auto prefix = l.usesDestDir ? destination.getChildFile (builtPrefix.substring (1)) : destination;
    const auto home = l.usesDestDir ? scratch / "empty-home" : destination;

    // man finds the programs' manual pages through the PATH that finds the
    // programs (the system layout's are found through man's own map of /usr).
    if (! l.usesDestDir)
    {
        const auto binFolder = runTool ({ "bash", "-c", "source \"$1\" && echo \"$TONKEL_home_BIN_FOLDER\"", "bash",
                                          formatsFile.getFullPathName() }).out.trim();
        const auto path = prefix.getChildFile (binFolder).getFullPathName() + ":/usr/bin:/bin";
        for (const auto* page : { "tonkel", "tonkel-render" })
        {
            const auto found = runTool ({ "env", "-u", "MANPATH", "PATH=" + path, "man", "-w", page });
            EXPECT_EQ (found.exitCode, 0) << page << ": " << found.err;
            EXPECT_TRUE (juce::File (found.out.trim()).isAChildOf (prefix)) << page << " found at " << found.out;
        }
    }

    for (const auto& row : tonkel::formats::all)
    {
        SCOPED_TRACE (row.buildName);

        // The scripts' paths: the module, its library or program, and the kit beside it.
        const auto module = prefix.getChildFile (scriptPath (l.build, l.name, row.buildName, "module"));
        EXPECT_TRUE (module.exists()) << module.getFullPathName();
        EXPECT_TRUE (prefix.getChildFile (scriptPath (l.build, l.name, row.buildName, "library")).existsAsFile());
        EXPECT_TRUE (prefix.getChildFile (scriptPath (l.build, l.name, row.buildName, "kit")).getChildFile ("00_59.wav").existsAsFile());

        if (! row.isPlugin)
            continue;

        // The hosting library's own search, for the layout's place.
        tonkel::host::ModuleFormat format;
        ASSERT_TRUE (tonkel::host::parseFormat (row.buildName, format));
        const auto candidates = tonkel::host::installedModuleCandidates (format, home);
        ASSERT_EQ (candidates.size(), 1 + (int) std::size (tonkel::formats::systemPrefixes));
        const auto expected = l.usesDestDir ? destination.getChildFile (candidates[1 + searched].getFullPathName().substring (1)) : candidates[0];

        EXPECT_EQ (expected.getFullPathName().toStdString(), module.getFullPathName().toStdString());
        EXPECT_TRUE (tonkel::host::libraryFileOf (expected, format).existsAsFile()) << expected.getFullPathName();
        if (! l.usesDestDir)
            EXPECT_EQ (tonkel::host::findInstalledModule (format, home).getFullPathName().toStdString(), module.getFullPathName().toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, InstallLayout, testing::Values ("home", "system"),
                          [] (const auto& info) { return std::string (info.param); });

} // namespace
