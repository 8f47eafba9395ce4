// Base64 (RFC 4648, with padding): the bytes of the debug adapter's readMemory and
// writeMemory, and the program, font and pack inside a page orvweb writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::util {

std::string base64_encode(const std::vector<uint8_t>& bytes);
// nullopt on a character outside the alphabet or a length that is not a whole
// number of groups (padding may be left out).
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

} // namespace orv::util
