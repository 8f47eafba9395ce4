// GB2312 glyph order and conversion to Unicode.
#include "generators/fontgen/gb2312.h"

#include <string_view>

namespace orv::fontgen {

namespace {

constexpr unsigned kRowLength = 94;
constexpr unsigned kSymbolRows = 9; // 0xA1-0xA9

} // namespace

Gb2312Code code_of_glyph(unsigned glyph) {
    const unsigned row = glyph / kRowLength;
    const unsigned column = glyph % kRowLength;
    const unsigned high = row < kSymbolRows ? 0xA1 + row : 0xA7 + row;
    return {static_cast<uint8_t>(high), static_cast<uint8_t>(0xA1 + column)};
}

// UTF-32LE: the code point as four bytes, low byte first, without a byte order mark.
Gb2312ToUnicode::Gb2312ToUnicode() : converter_("UTF-32LE", "GB2312") {}

std::optional<uint32_t> Gb2312ToUnicode::operator()(Gb2312Code code) {
    const char pair[2] = {static_cast<char>(code.high), static_cast<char>(code.low)};
    const std::optional<std::string> text = converter_.convert(std::string_view(pair, 2));
    if (!text || text->size() != 4) return std::nullopt;
    const auto byte = [&](int i) { return uint32_t(static_cast<unsigned char>((*text)[i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

} // namespace orv::fontgen
