// Reading the user's lines: with line editing and history on a terminal, plain lines
// from a pipe or file.
#pragma once

#include <optional>
#include <string>

namespace orv::debugger {

// The next line, without its end; nothing at the end of input.
std::optional<std::string> read_line(const char* prompt);

} // namespace orv::debugger
