// State of the file functions: three slots of open host streams, the root folder
// that machine files are confined to, and the current folder.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace orv {

inline constexpr unsigned FILE_SLOT_COUNT = 3;

struct FileState {
    // Slot i is the program's handle 0x80 + i; nullptr = free.
    std::array<std::FILE*, FILE_SLOT_COUNT> slots{};
    // Absolute host path (UTF-8) ending with '/', set once by the host program.
    // Machine files never leave it; while it is empty no machine file opens.
    std::string root_folder;
    // Where relative machine names resolve: the root folder or a folder below it,
    // ending with '/'. Machine initialisation sets it to the root folder.
    std::string current_folder;
};

} // namespace orv
