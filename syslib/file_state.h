// State of the file functions: three slots and the current folder.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace orv {

inline constexpr unsigned FILE_SLOT_COUNT = 3;

struct FileState {
    std::array<std::FILE*, FILE_SLOT_COUNT> slots{}; // nullptr = free
    std::string root_folder;    // machine files never leave it; ends with '/'
    std::string current_folder; // where relative names resolve; ends with '/'
};

} // namespace orv
