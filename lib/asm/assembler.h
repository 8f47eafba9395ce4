// The assembler: turns assembly source into the bytes of an .orv program
// (16-byte header, then code), or into a list of errors with their positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/asm/diagnostic.h"
#include "lib/asm/preprocessor.h"

namespace orv::assembler {

struct AssembleOptions {
    std::vector<std::string> include_dirs;
    FileReader reader = read_file_from_disk;
};

// One source line of the listing with the bytes it produced.
struct ListingEntry {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string file;
    int line = 0;
    std::string source;
    bool instruction = false; // the line holds an instruction (SYS included), not data
    // The position a debugger shows for the line's code: the line and the column of its
    // instruction or directive, or for a line a macro produced, the outermost use.
    std::string origin_file;
    int origin_line = 0;
    int origin_column = 0;
};

// A name that stands for an address: a label ("name:") in the program image, or a
// .space name in the data area.
struct Label {
    std::string name;
    uint32_t address = 0;
    bool code = true; // false: a .space name
};

struct AssemblyResult {
    std::vector<uint8_t> image;        // empty unless assembly succeeded
    Diagnostics errors;                // in source order
    std::vector<std::string> files;    // every file read, for dependency tracking
    std::vector<ListingEntry> listing; // every line, in order
    std::vector<Label> labels;         // the labels in source order, then the .space names
    bool ok() const { return errors.empty(); }
};

// Assembles `text`, the content of the file `name` (used in error positions and
// to find included files).
AssemblyResult assemble(const std::string& text, const std::string& name,
                        const AssembleOptions& options = {});

// Reads and assembles a file; a file that cannot be read is an error at line 0.
AssemblyResult assemble_file(const std::string& path, const AssembleOptions& options = {});

// Offset, bytes and source text of every line, as the --listing option prints it.
std::string format_listing(const AssemblyResult& result);

} // namespace orv::assembler
