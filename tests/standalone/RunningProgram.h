#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace standalonetest
{
// The built program started as a separate process, with its own environment,
// its output going to a file; its top-level window found on the X display
// through the window's _NET_WM_PID. Killed on destruction if still running.
// Its stderr goes to the output file too, or to a file of its own.
class RunningProgram
{
public:
    // argv[0] is looked up on the PATH given in the environment (as a shell
    // would), so a bare name starts the program by name.
    RunningProgram (const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& environment,
                    const juce::File& outputFile,
                    const juce::File& errorFile = {});
    ~RunningProgram();

    bool started() const { return pid > 0; }

    // The screen area of the program's mapped top-level window with this
    // title, once it shows.
    std::optional<juce::Rectangle<int>> window (const std::string& title) const;

    // What a window manager sends when the user closes the window.
    bool requestClose (const std::string& title) const;
    void sendSignal (int signal) const;

    // The exit code, or 128 + the signal that ended the program; nothing if
    // it is still running when the wait gives up.
    std::optional<int> waitForExit (int timeoutMs);

private:
    unsigned long findWindow (const std::string& title) const;

    pid_t pid = -1;
    std::optional<int> exitStatus;
    void* display = nullptr;
};

// The calling process's environment with some variables replaced.
std::map<std::string, std::string> environmentWith (const std::map<std::string, std::string>& changes);
} // namespace standalonetest
