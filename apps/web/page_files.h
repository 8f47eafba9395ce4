// The page's files: installing a pack into the root folder, and packing the root folder
// whole for the download button. The root folder lives in the browser's storage; here
// it is an ordinary folder, so this code runs (and is tested) natively too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orv::web {

struct InstallResult {
    std::string error; // empty on success (UTF-8)
    std::size_t written = 0;
    std::size_t kept = 0; // files already there, left alone (keep_existing)
};

// Installs every file of the pack at pack_path below root_folder, making folders as
// needed. Nothing is written unless the pack is whole and every entry's path is safe
// (below the root); a failed write stops the install where it is. With
// keep_existing a file that is already there stays as it is (an exported page's saved
// scores outlive a reload); without it, the pack's files replace them.
InstallResult install_pack(const std::string& pack_path, const std::string& root_folder,
                           bool keep_existing);

struct RootPackResult {
    std::string error; // empty on success (UTF-8)
    std::size_t packed = 0;
    // Files that cannot go into a pack (a path longer than a pack holds, or a name
    // without a GBK form), relative to the root.
    std::vector<std::string> left_out;
};

// Writes every regular file below root_folder into a pack at target, with its path
// below the root as its device path, in name order.
RootPackResult write_root_pack(const std::string& root_folder, const std::string& target);

} // namespace orv::web
