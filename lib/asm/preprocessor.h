// The first stage of assembly: reads the source file, follows ".include",
// records ".macro" definitions and expands their uses, and gives a flat list of
// the lines that the assembler proper reads, each with its origin.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/asm/diagnostic.h"

namespace orv::assembler {

struct SourceLine {
    std::string text;
    std::string file;
    int line = 0;
    std::string context; // where a macro expansion came from, or empty
    // A line a macro produced: where the outermost macro use stands (use_line 0 for
    // any other line).
    std::string use_file;
    int use_line = 0;
    int use_column = 0;
};

// Reads a whole file; nullopt when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

std::optional<std::string> read_file_from_disk(const std::string& path);

// Bounds of the text that macro uses may produce in one run. Macros that each use
// the next one twice stay within the nesting limit yet double the text at every
// level; past either bound the run stops with an error at the outermost use.
inline constexpr size_t kMaxExpandedLines = 1'000'000;
inline constexpr size_t kMaxExpandedBytes = size_t{64} << 20; // text and macro context

struct PreprocessResult {
    std::vector<SourceLine> lines;
    Diagnostics errors;
    std::vector<std::string> files;       // every file read, the main file first
    std::vector<std::string> macro_names; // every macro defined, in no particular order
    bool stopped = false; // the expansion bound was reached: `lines` is cleared, not complete
};

// `text` is the content of the main file `name`; included files are looked up
// beside the file that includes them and then in `include_dirs`.
PreprocessResult preprocess(const std::string& text, const std::string& name,
                            const std::vector<std::string>& include_dirs, const FileReader& reader);

} // namespace orv::assembler
