// Numbers that people type: command-line values and debug launch arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv::util {

// Decimal or 0x-hex digits and nothing else (no sign, no spaces); nullopt when the text
// is not such a number or exceeds max.
std::optional<uint64_t> parse_number(const std::string& text, uint64_t max);

} // namespace orv::util
