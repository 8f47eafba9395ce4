// GB2312 glyph order and conversion to Unicode with iconv.
#include "generators/fontgen/gb2312.h"

#include <iconv.h>

namespace orv::fontgen {

namespace {

constexpr unsigned kRowLength = 94;
constexpr unsigned kSymbolRows = 9; // 0xA1-0xA9

iconv_t handle(void* p) { return static_cast<iconv_t>(p); }

} // namespace

Gb2312Code code_of_glyph(unsigned glyph) {
    const unsigned row = glyph / kRowLength;
    const unsigned column = glyph % kRowLength;
    const unsigned high = row < kSymbolRows ? 0xA1 + row : 0xA7 + row;
    return {static_cast<uint8_t>(high), static_cast<uint8_t>(0xA1 + column)};
}

Gb2312ToUnicode::Gb2312ToUnicode()
    : converter_(static_cast<void*>(iconv_open("UTF-32LE", "GB2312"))) {}

Gb2312ToUnicode::~Gb2312ToUnicode() {
    if (ready()) iconv_close(handle(converter_));
}

bool Gb2312ToUnicode::ready() const { return handle(converter_) != reinterpret_cast<iconv_t>(-1); }

std::optional<uint32_t> Gb2312ToUnicode::operator()(Gb2312Code code) {
    if (!ready()) return std::nullopt;
    char in[2] = {static_cast<char>(code.high), static_cast<char>(code.low)};
    unsigned char out[8] = {};
    char* in_pointer = in;
    char* out_pointer = reinterpret_cast<char*>(out);
    size_t in_left = sizeof in;
    size_t out_left = sizeof out;
    iconv(handle(converter_), nullptr, nullptr, nullptr, nullptr); // reset the state
    const size_t result = iconv(handle(converter_), &in_pointer, &in_left, &out_pointer, &out_left);
    if (result == static_cast<size_t>(-1) || in_left != 0 || sizeof out - out_left != 4)
        return std::nullopt;
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 |
           uint32_t(out[3]) << 24;
}

} // namespace orv::fontgen
