/*
 * Looks for a shipped file by reading the executable's path from /proc/self/exe. If that link
 * cannot be read, the bare name is returned.
 */
#include "lib/util/installed_file.h"

#include <filesystem>

namespace orv::util {

std::string installed_file(std::string_view name) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string(name);
    const auto beside = exe.parent_path() / name;
    const auto installed = exe.parent_path().parent_path() / "share/pelliard" / name;
    // A file that exists in both places is taken from beside the executable.
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
        return installed.string();
    return beside.string();
}

} // namespace orv::util
