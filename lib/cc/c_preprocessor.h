// The preprocessor of the C language: #include, #define (object-like and
// function-like, with # and ##), #undef, the conditional directives with
// `defined`, #error and #warning. It turns the tokens of a file into the tokens
// the parser reads.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lib/asm/preprocessor.h" // FileReader of the assembler library
#include "lib/cc/token.h"

namespace orv::cc {

struct PreprocessOptions {
    std::vector<std::string> include_dirs;
    std::vector<std::pair<std::string, std::string>> defines; // -D NAME=VALUE
    assembler::FileReader reader = assembler::read_file_from_disk;
};

struct PreprocessResult {
    Tokens tokens;                  // ends with End
    std::vector<std::string> files; // every file read, the main one first
};

// Preprocesses the file `path`, whose text is `text`.
PreprocessResult preprocess(const std::string& path, const std::string& text,
                            const PreprocessOptions& options, Diagnostics& diagnostics);

} // namespace orv::cc
