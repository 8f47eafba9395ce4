// The first stage of assembly: reads the source file, follows ".include",
// records ".macro" definitions and expands their uses, and gives a flat list of
// the lines that the assembler proper reads, each with its origin.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diagnostic.h"

namespace orv::assembler {

struct SourceLine {
    std::string text;
    std::string file;
    int line = 0;
    std::string context; // where a macro expansion came from, or empty
};

// Reads a whole file; nullopt when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

std::optional<std::string> read_file_from_disk(const std::string& path);

struct PreprocessResult {
    std::vector<SourceLine> lines;
    Diagnostics errors;
    std::vector<std::string> files; // every file read, the main file first
};

// `text` is the content of the main file `name`; included files are looked up
// beside the file that includes them and then in `include_dirs`.
PreprocessResult preprocess(const std::string& text, const std::string& name,
                            const std::vector<std::string>& include_dirs, const FileReader& reader);

} // namespace orv::assembler
