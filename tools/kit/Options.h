// tonkel-kit's command line: the command, its arguments and options, read
// once, and the --help text written from the same rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tonkel::kittool
{
enum class Command
{
    none,
    make,
    list,
    reset
};

struct Options
{
    Command command = Command::none;
    std::optional<int> sound;    // make, reset; none for "reset all"
    std::string recording;       // make
    std::optional<int> root;     // none: found in the recording (--root auto)
    std::string kit;             // --kit, for list
    bool quiet = false;
    bool version = false;
    bool help = false;
};

/** Reads the arguments (without the program's name); throws UsageError. With
    --help or --version the rest need not be complete. */
Options parseOptions (const std::vector<std::string>& args);

/** The lines that say how the tool is called. */
std::string usageText();

/** What --help prints: the commands, every option, the folders and the exit
    statuses. */
std::string helpText();
} // namespace tonkel::kittool
