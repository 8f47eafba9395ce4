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

// Joins a device folder and a file name, both GBK bytes: backslashes become
// slashes (never the second byte of a double-byte character), one leading
// slash is dropped, and a slash separates folder and name.
std::string build_device_path(std::string_view folder_gbk, std::string_view name_gbk);

struct DevicePathList {
    std::vector<std::string> paths;   // GBK bytes, one per row up to a failing row
    std::optional<size_t> failed_row; // row that stopped the list
    std::string message;              // UTF-8 message for the failing row
};

// Builds and checks the device paths of rows given as (folder, file name) in
// UTF-8. Stops at the first row whose path cannot be converted to GBK or is
// longer than PACK_PATH_FIELD bytes.
DevicePathList
build_device_paths(const std::vector<std::pair<std::string, std::string>>& folders_and_names);

} // namespace orv::pack
