// Where the user's own sounds live: files named as the kit's, which every
// format and the program look for first, note by note. Outside every
// install's folders, so that no install, upgrade or removal touches them.
// Plain C++, so that the tools without the framework share the rule.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tonkel::model
{
/** ${XDG_DATA_HOME:-~/.local/share}/tonkel/own. An XDG_DATA_HOME that is
    empty or not absolute is ignored, as the XDG rules say; without HOME the
    account's home folder is taken. */
inline std::string ownSoundsFolder()
{
    // Read where a kit is looked up, never on the audio thread; nothing of
    // this program sets the environment meanwhile.
    const auto* data = std::getenv ("XDG_DATA_HOME"); // NOLINT(concurrency-mt-unsafe): see above
    if (data != nullptr && *data == '/')
        return std::string (data) + "/tonkel/own";

    std::string home;
    if (const auto* variable = std::getenv ("HOME"); variable != nullptr && *variable == '/') // NOLINT(concurrency-mt-unsafe): see above
        home = variable;
    else if (const auto* user = ::getpwuid (::getuid()); user != nullptr && user->pw_dir != nullptr) // NOLINT(concurrency-mt-unsafe): see above
        home = user->pw_dir;
    else
        home = "/";

    return home + "/.local/share/tonkel/own";
}
} // namespace tonkel::model
