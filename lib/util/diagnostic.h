// The one-line form of an error or warning at a place in a source file, as editors
// and build logs read it: "file:line:column: error: message".
#pragma once

#include <string>
#include <string_view>

namespace orv::util {

enum class Severity { error, warning };

// "FILE:LINE:COLUMN: error: MESSAGE" (or "warning: "), without a newline. Line and
// column count from 1; 0 stands for the file as a whole.
std::string diagnostic_line(std::string_view file, int line, int column, Severity severity,
                            std::string_view message);

} // namespace orv::util
