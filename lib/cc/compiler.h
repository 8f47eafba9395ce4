// The compiler as one call: C source to assembly text and to the bytes of an
// .orv program (the text assembled by the assembler library), with the map of
// function ids and the debug information that -g writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/asm/preprocessor.h"
#include "lib/cc/diagnostics.h"
#include "lib/debuginfo/debug_info.h"

namespace orv::cc {

struct CompileOptions {
    std::vector<std::string> include_dirs;
    std::vector<std::pair<std::string, std::string>> defines;
    bool debug_markers = false; // -g: the markers, the map and the debug information
    bool optimize = true;       // false: -O0
    WarningOptions warnings;    // -w, -Werror, -Wno-NAME
    assembler::FileReader reader = assembler::read_file_from_disk;
};

struct CompileResult {
    bool ok = false;
    std::string assembly;       // the program in orvasm syntax
    std::vector<uint8_t> image; // the .orv file
    std::string map;            // "id name file" per function
    // -g: the program's debug information, its sources by absolute path
    // (assembler::place_debug_info names them from where the file is written).
    std::optional<debuginfo::DebugInfo> debug_info;
    std::string messages; // every error and warning, formatted
    int errors = 0;       // warnings made errors by -Werror included
    int warnings = 0;
    std::vector<std::string> files; // every file read
};

// Compiles `text`, the content of the file `path`.
CompileResult compile(const std::string& text, const std::string& path,
                      const CompileOptions& options = {});

// Reads and compiles a file.
CompileResult compile_file(const std::string& path, const CompileOptions& options = {});

} // namespace orv::cc
