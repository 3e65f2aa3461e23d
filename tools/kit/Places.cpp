#include "Places.h"

#include "Errors.h"
#include "model/OwnSounds.h"
#include "model/TonkelModel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tonkel::kittool
{
namespace
{
// The running program's file: it may have been started through a link or
// by a bare name found on the PATH.
std::string programFolder()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink ("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}
} // namespace

std::string ownFolder()
{
    return model::ownSoundsFolder();
}

void makeOwnFolder (const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories (folder, error);

    if (error || ! std::filesystem::is_directory (folder))
        throw RuntimeError { "cannot make the folder " + folder + (error ? ": " + error.message() : ": a file has its name") };
}

std::string installedKit (const std::string& given)
{
    if (! given.empty())
        return std::filesystem::absolute (given).lexically_normal().string();

    if (const auto* dir = std::getenv ("TONKEL_KIT_DIR"); dir != nullptr && *dir != '\0') // NOLINT(concurrency-mt-unsafe): read once, before any thread starts
        return std::filesystem::absolute (dir).lexically_normal().string();

    const auto folder = programFolder();
    if (folder.empty())
        return {};

    // TONKEL_KIT_FROM_BIN: the kit's place relative to the programs' folder
    // in this build's install layout (packaging/Formats.cmake).
    return (std::filesystem::path (folder) / TONKEL_KIT_FROM_BIN).lexically_normal().string();
}

bool holdsNote (const std::string& folder, int sound, int note)
{
    struct stat st {};
    const auto path = folder + "/" + model::sampleFileName (sound, note);
    return ::stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode);
}
} // namespace tonkel::kittool
