// Extracting a pack file into a host folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv::pack {

// The components of a device path (GBK bytes) as host names (UTF-8), or an
// error when the path could leave the target folder or names no file: an
// absolute path, a ".." component, an empty name, or bytes that are not GBK.
struct SafePath {
    std::vector<std::string> components;
    std::string problem;
};
SafePath safe_device_path(const std::string& device_path);

// Extracts every entry of the pack below folder, which is created when missing.
// The whole pack is checked first; nothing is written outside folder, and on a
// failure every file and folder made so far is removed again. Returns an empty
// text on success, else the reason (UTF-8).
std::string extract_pack(const std::string& pack_path, const std::string& folder);

} // namespace orv::pack
