// State of the file functions: three slots of open host streams with what their
// modes allow and the files they were opened on, the root folder that machine files
// are confined to, and the current folder.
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
    // Set with each slot when it is opened and cleared when it is closed: the file's
    // path below the root folder (UTF-8, '/' between components, as the program's name
    // resolved) and the program's mode string ("w", "rb+", ...). A save state names
    // the files it had open by them.
    std::array<std::string, FILE_SLOT_COUNT> names{};
    std::array<std::string, FILE_SLOT_COUNT> modes{};
    // Absolute host path (UTF-8) ending with '/', set once by the host program.
    // Machine files never leave it; while it is empty no machine file opens.
    std::string root_folder;
    // Where relative machine names resolve: the root folder or a folder below it,
    // ending with '/'. Machine initialisation sets it to the root folder.
    std::string current_folder;
    // Files closed so far (their data has reached the host's files): a front end that
    // keeps the root folder elsewhere, a browser's storage, copies it there when this
    // moves, however briefly a file was open.
    uint64_t closes = 0;
};

struct Machine;

// Opens the free slot `slot` again on the file `name` (a path below the root folder as
// FileState::names holds it) with the access of the program's mode string `mode`, for
// a save state being loaded: the file is never created or truncated ("w" opens it for
// writing as it is, "a" stays appending), it must be a regular file reached below the
// root without a link, and a stream that writes gets the buffer FileOpen gives it.
// Sets the slot's stream, name, mode and access (last direction None). False, with
// errno set, when the name is not a plain path below the root (EACCES), the mode is
// not one FileOpen takes (EINVAL) or the file cannot be opened (ENOENT when it does
// not exist). Defined with the file functions (syslib/files.cpp).
bool reopen_file(Machine& m, unsigned slot, const std::string& name, const std::string& mode);
// Closes a slot that is in use as the program's FileClose does (its buffer written
// out first); a free slot is left alone.
void close_file_slot(Machine& m, unsigned slot);

} // namespace orv
