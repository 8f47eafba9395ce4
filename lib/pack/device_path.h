// Device paths: where an entry's file lands on the device.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::pack {

// Size of the device path field of a pack entry; a path may fill it completely.
inline constexpr size_t PACK_PATH_FIELD = 60;

// Splits GBK bytes at the device's separators "/" and "\". A backslash that is
// the second byte of a double-byte character belongs to that character.
std::vector<std::string> split_device_text(std::string_view gbk);

// Joins a device folder and a file name, both GBK bytes: backslashes become
// slashes (never the second byte of a double-byte character), one leading
// slash is dropped, and a slash separates folder and name.
std::string build_device_path(std::string_view folder_gbk, std::string_view name_gbk);

// Why a row's device path cannot go into a pack.
enum class PathProblem {
    none,
    not_gbk,                // the folder or the name has a character without a GBK form
    too_long,               // the path is longer than PACK_PATH_FIELD bytes
    folder_empty_component, // two separators in a row, e.g. "\\" or "A//B"
    folder_dot_component,   // a "." or ".." component, e.g. "../../.."
    name_has_separator,     // a "\" in the file name would split it on the device
};

// The folder's problem, if any. The folder may start and end with one separator;
// an empty folder and a lone separator mean the device root.
PathProblem check_device_folder(std::string_view folder_gbk);

// What the problem is, in English, naming the limit that was broken.
std::string path_problem_reason(PathProblem problem);

struct DevicePathList {
    std::vector<std::string> paths;   // GBK bytes, one per row up to a failing row
    std::optional<size_t> failed_row; // row that stopped the list
    PathProblem problem = PathProblem::none;
    std::string message; // the pack builder's message for the failing row (UTF-8)
};

// Builds and checks the device paths of rows given as (folder, file name) in
// UTF-8. Stops at the first row whose folder or name cannot be converted to
// GBK, whose folder has an empty, "." or ".." component, whose name holds a
// separator, or whose path is longer than PACK_PATH_FIELD bytes.
DevicePathList
build_device_paths(const std::vector<std::pair<std::string, std::string>>& folders_and_names);

// For each path that an earlier row already has, the pair (earlier row, row).
std::vector<std::pair<size_t, size_t>>
duplicate_device_paths(const std::vector<std::string>& paths);

} // namespace orv::pack
