// The Options menu's first four items are handled by the framework's window
// by number: read its switch, and check that each number still calls what
// the menu shows under it.
#include <gtest/gtest.h>

#include "standalone/OptionsMenu.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

TEST (OptionsMenu, FrameworkItemsKeepTheFrameworksNumbers)
{
    std::ifstream file (TONKEL_FRAMEWORK_STANDALONE_WINDOW);
    ASSERT_TRUE (file) << TONKEL_FRAMEWORK_STANDALONE_WINDOW;
    std::stringstream text;
    text << file.rdbuf();
    const auto source = text.str();

    const auto start = source.find ("void handleMenuResult (int result)");
    ASSERT_NE (start, std::string::npos) << "the framework's window no longer has handleMenuResult";
    const auto body = source.substr (start, source.find ("default:", start) - start);

    // "case 2:  pluginHolder->askUserToSaveState(); break;" -> 2: askUserToSaveState
    std::map<int, std::string> handled;
    const std::regex caseLine (R"(case\s+(\d+)\s*:\s*(?:[A-Za-z_]\w*\s*->\s*)?([A-Za-z_]\w*)\s*\()");
    for (std::sregex_iterator it (body.begin(), body.end(), caseLine), end; it != end; ++it)
        handled[std::stoi ((*it)[1])] = (*it)[2];

    namespace menu = tonkel::standalone::menu;
    const std::map<int, std::string> expected {
        { menu::audioSettings, "showAudioSettingsDialog" },
        { menu::saveState, "askUserToSaveState" },
        { menu::loadState, "askUserToLoadState" },
        { menu::resetState, "resetToDefaultState" },
    };
    EXPECT_EQ (handled, expected);
    EXPECT_EQ (handled.count (menu::showKeyboard), 0u) << "the framework now handles the keyboard item's number";
}
