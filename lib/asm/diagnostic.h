// Error reports of the assembler: a position in a source file and a message,
// printed as "file:line:column: message".
#pragma once

#include <string>
#include <vector>

namespace orv::assembler {

struct Diagnostic {
    std::string file;
    int line = 0;   // 1-based; 0 when the error concerns the file as a whole
    int column = 0; // 1-based
    std::string message;
};

inline std::string format_diagnostic(const Diagnostic& d) {
    return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
           d.message;
}

using Diagnostics = std::vector<Diagnostic>;

} // namespace orv::assembler
