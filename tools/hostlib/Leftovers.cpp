/*
 * Keeps one process-wide set of full path names, guarded by one mutex, and deletes on request
 * whatever is still in it. PrivateFolder enters its folder through makeLeftover() and takes it out
 * when destroyed. The mutex stays locked while make() runs, so make() must not call back into
 * these functions.
 */
#include "Leftovers.h"

#include "util/ErrorText.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace tonkel::host
{
namespace
{
std::mutex leftoverLock;

// Callers hold leftoverLock for as long as they use the set.
std::set<std::string>& leftovers()
{
    static std::set<std::string> paths;
    return paths;
}
} // namespace

juce::File makeLeftover (const std::function<juce::File()>& make)
{
    const std::lock_guard<std::mutex> lock (leftoverLock);
    auto made = make();

    if (made != juce::File())
        leftovers().insert (made.getFullPathName().toStdString());

    return made;
}

void forgetLeftover (const juce::File& path)
{
    const std::lock_guard<std::mutex> lock (leftoverLock);
    leftovers().erase (path.getFullPathName().toStdString());
}

void removeLeftovers()
{
    const std::lock_guard<std::mutex> lock (leftoverLock);

    for (const auto& path : leftovers())
    {
        const juce::File f (path);

        // isDirectory() follows links, so a link to a folder needs its own test: only the link
        // goes.
        if (f.isDirectory() && ! f.isSymbolicLink())
            f.deleteRecursively (false);
        else
            f.deleteFile();
    }

    leftovers().clear();
}

PrivateFolder::PrivateFolder (const char* prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto pattern = base.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    int error = 0;

    folder = makeLeftover ([&pattern, &error]
    {
        // mkdtemp writes the final name over the six X's, so pattern must be modifiable.
        if (mkdtemp (pattern.data()) != nullptr)
            return juce::File (juce::String::fromUTF8 (pattern.c_str()));

        error = errno;
        return juce::File();
    });

    if (folder == juce::File())
        throw std::runtime_error ("cannot make a private folder in " + base.getFullPathName().toStdString()
                                  + ": " + tonkel::util::errorText (error));
}

PrivateFolder::~PrivateFolder()
{
    folder.deleteRecursively (false); // links inside lead to things that stay
    // Forgotten only after the deletion, so a removeLeftovers() in between still finds the folder
    // listed.
    forgetLeftover (folder);
}
} // namespace tonkel::host
