// Program files and the operations that put a program into the machine, restart it
// and take it out again. Dialogs and message boxes are the front end's: these
// operations return what happened and the front end shows the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "vm/machine.h"

namespace orv {

inline constexpr uint8_t ORV_MAGIC[4] = {'O', 'R', 'V', 0x12};

enum class LoadResult {
    Loaded,
    CannotOpen, // the file cannot be opened
    NotValid,   // shorter than 16 bytes, or not beginning with the magic
};

// Where the program came from; the two differ in the message for a bad header.
enum class LoadOrigin { Dialog, CommandLine };

// The message the front end shows for a failed load (UTF-8); empty for Loaded.
std::string_view load_message(LoadResult result, LoadOrigin origin);

// The header test: at least 16 bytes, beginning with ORV_MAGIC.
bool header_is_valid(const uint8_t* bytes, std::size_t count);

// Opens the file, tests its header and, when it passes, loads and starts it. On a
// failure nothing changes: a running program goes on running.
LoadResult load_program(Machine& m, const std::string& path);

// The same for a program file's bytes held in memory (a program kept inside another
// file): the header test, then the bytes go into the image (up to IMAGE_SIZE of them) as
// load_image puts a file's, and the program starts.
LoadResult load_program(Machine& m, const uint8_t* bytes, std::size_t count);

// Reads the whole file into the image from offset 0 and closes it; first closes a
// running program. A file longer than IMAGE_SIZE is loaded up to IMAGE_SIZE bytes.
// The image is not cleared first.
void load_image(Machine& m, std::FILE* file);

// running, not paused, presentation reset, machine initialised, commands enabled.
void start_program(Machine& m);

// Ends the program and restarts it at offset 16 from the loaded image. Does nothing
// while the image holds no program.
void reset_program(Machine& m);

// Ends the program; no program is running afterwards (running clear, paused set).
void close_program(Machine& m);

} // namespace orv
