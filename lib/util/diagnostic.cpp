// Formatting a diagnostic's position line.
#include "lib/util/diagnostic.h"

namespace orv::util {

std::string diagnostic_line(std::string_view file, int line, int column, Severity severity,
                            std::string_view message) {
    std::string text(file);
    text += ':' + std::to_string(line) + ':' + std::to_string(column) + ": ";
    text += severity == Severity::error ? "error: " : "warning: ";
    text += message;
    return text;
}

} // namespace orv::util
