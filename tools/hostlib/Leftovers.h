// Files and folders that must not outlive the process: private folders, and a
// program's output until it is complete. A program that a signal stops calls
// removeLeftovers(), which deletes every one still listed (folders with their
// contents, links not followed). Safe from any thread. Needs juce_core only.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tonkel::host
{
/** Runs make() and lists the path it returns (unless null) under the list's
    lock, so that removeLeftovers() finds the path listed as soon as it exists. */
juce::File makeLeftover (const std::function<juce::File()>& make);

void forgetLeftover (const juce::File& path);

void removeLeftovers();

/** A folder of this process's own below the system's temporary folder
    ($TMPDIR or /tmp), made by mkdtemp (mode 0700, so no other user can
    prepare or read it) and removed with its contents when this is destroyed.
    While it exists it is a leftover. */
class PrivateFolder
{
public:
    /** Throws std::runtime_error if the folder cannot be made. */
    explicit PrivateFolder (const char* prefix);
    ~PrivateFolder();

    PrivateFolder (const PrivateFolder&) = delete;
    PrivateFolder& operator= (const PrivateFolder&) = delete;

    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};
} // namespace tonkel::host
