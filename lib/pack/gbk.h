// Conversion between host text (UTF-8) and device text (GBK bytes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::pack {

// The GBK bytes of a UTF-8 text, or nothing when a character has no GBK form.
std::optional<std::string> utf8_to_gbk(std::string_view text);

// The UTF-8 text of GBK bytes, or nothing when the bytes are not valid GBK.
std::optional<std::string> gbk_to_utf8(std::string_view bytes);

// True for a byte that starts a double-byte GBK character.
inline bool is_gbk_lead_byte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

} // namespace orv::pack
