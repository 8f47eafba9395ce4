// Error reports of the assembler: a position in a source file and a message,
// printed as "file:line:column: error: message", the form the compiler prints too.
#pragma once

#include <string>
#include <vector>

#include "lib/util/diagnostic.h"

namespace orv::assembler {

struct Diagnostic {
    std::string file;
    int line = 0;   // 1-based; 0 when the error concerns the file as a whole
    int column = 0; // 1-based
    std::string message;
};

inline std::string format_diagnostic(const Diagnostic& d) {
    return util::diagnostic_line(d.file, d.line, d.column, util::Severity::error, d.message);
}

using Diagnostics = std::vector<Diagnostic>;

} // namespace orv::assembler
