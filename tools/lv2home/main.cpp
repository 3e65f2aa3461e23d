// tonkel-lv2-home BUNDLE COMMAND [ARGUMENT...]
//
// Runs COMMAND with HOME and TMPDIR set to a private folder whose .lv2 holds
// a link to BUNDLE, so that a host that finds LV2 plug-ins by URI (pluginval,
// jalv) loads this bundle and no installed copy. An argument "{uri}" is
// replaced by the bundle's plug-in URI. Exits with the command's status; the
// folder is removed afterwards.

#include "Lv2Bundle.h"
#include "util/ErrorText.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
volatile sig_atomic_t child = 0;

// A stop asked of this program goes to the command, which then ends and lets
// the folder be removed.
void passOn (int signal)
{
    if (child > 0)
        kill (child, signal);
}

int usage()
{
    std::cerr << "usage: tonkel-lv2-home BUNDLE COMMAND [ARGUMENT...]\n"
                 "Runs COMMAND with HOME set to a private folder whose .lv2 holds BUNDLE;\n"
                 "an argument {uri} is replaced by the bundle's plug-in URI.\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage();

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    try
    {
        const tonkel::host::Lv2Home home (bundle);
        const auto homePath = home.folder().getFullPathName().toStdString();

        std::vector<std::string> arguments;
        for (int i = 2; i < argc; ++i)
            arguments.emplace_back (std::string (argv[i]) == "{uri}" ? home.uri().toStdString() : argv[i]);

        std::vector<char*> args;
        args.reserve (arguments.size() + 1);
        for (auto& a : arguments)
            args.push_back (a.data());
        args.push_back (nullptr);

        // The command's environment: this one's, with HOME and TMPDIR in the
        // private folder. This process's own stays as it is.
        std::vector<std::string> variables { "HOME=" + homePath, "TMPDIR=" + homePath };
        for (auto** v = environ; *v != nullptr; ++v)
            if (std::strncmp (*v, "HOME=", 5) != 0 && std::strncmp (*v, "TMPDIR=", 7) != 0)
                variables.emplace_back (*v);

        std::vector<char*> environment;
        environment.reserve (variables.size() + 1);
        for (auto& v : variables)
            environment.push_back (v.data());
        environment.push_back (nullptr);

        for (auto s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
            signal (s, passOn);

        pid_t pid = 0;
        if (const auto error = posix_spawnp (&pid, args[0], nullptr, nullptr, args.data(), environment.data()); error != 0)
        {
            std::cerr << "tonkel-lv2-home: cannot run " << args[0] << ": " << tonkel::util::errorText (error) << "\n";
            return 127;
        }
        child = pid;

        int status = 0;
        while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

        if (WIFEXITED (status))
            return WEXITSTATUS (status);
        return 128 + WTERMSIG (status);
    }
    catch (const std::runtime_error& e)
    {
        std::cerr << "tonkel-lv2-home: " << e.what() << "\n";
        return 1;
    }
}
