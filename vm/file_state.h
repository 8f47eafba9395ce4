// State of the file functions: three slots of open host streams with what their
// modes allow, the root folder that machine files are confined to, and the current
// folder.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace orv {

inline constexpr unsigned FILE_SLOT_COUNT = 3;

// Which way a slot's data went last. The C library needs a flush or a seek between
// a write and a read on one stream, or buffered data is lost or lands elsewhere.
enum class FileDirection : uint8_t { None, Reading, Writing };

// What the open mode of a slot allows, and its last direction.
struct FileAccess {
    bool readable = false;
    bool writable = false;
    FileDirection last = FileDirection::None;
};

struct FileState {
    // Slot i is the program's handle 0x80 + i; nullptr = free.
    std::array<std::FILE*, FILE_SLOT_COUNT> slots{};
    // Set with each slot when it is opened; meaningless while the slot is free.
    std::array<FileAccess, FILE_SLOT_COUNT> access{};
    // Absolute host path (UTF-8) ending with '/', set once by the host program.
    // Machine files never leave it; while it is empty no machine file opens.
    std::string root_folder;
    // Where relative machine names resolve: the root folder or a folder below it,
    // ending with '/'. Machine initialisation sets it to the root folder.
    std::string current_folder;
};

} // namespace orv
