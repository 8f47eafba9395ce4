// Extracting a pack file into a host folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv::pack {

// The components of a device path (GBK bytes) as host names (UTF-8), or an
// error when the path could leave the target folder or names no file. "/" and
// "\" both separate components, as on the device. Every device path is absolute
// on the device, so one leading separator (an entry at the device root) is
// accepted and the root maps onto the target folder. Refused: an empty, "." or
// ".." component, a path ending in a separator, bytes that are not GBK.
struct SafePath {
    std::vector<std::string> components;
    std::string problem;
};
SafePath safe_device_path(const std::string& device_path);

struct ExtractResult {
    std::string error;        // empty on success, else the reason (UTF-8)
    bool file_exists = false; // the failure is a file that is there already
};

// Extracts every entry of the pack below folder, which is created when missing.
// The whole pack is checked first: each path must be safe and no two entries
// may land on the same file. Existing files are replaced only with overwrite.
// Nothing is written outside folder, and on a failure every file and folder
// made so far is removed again.
ExtractResult extract_pack(const std::string& pack_path, const std::string& folder,
                           bool overwrite = false);

} // namespace orv::pack
