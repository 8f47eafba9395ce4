// GBK conversion with iconv, one character at a time.
#include "lib/asm/gbk.h"

#include <iconv.h>

#include <stdexcept>

namespace orv::assembler {

namespace {

// Opens one iconv direction and throws std::runtime_error naming both encodings when iconv_open
// reports that it cannot convert between them.
iconv_t open_converter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    return cd;
}

// Converts `in` completely; nullopt when any of it cannot be converted.
std::optional<std::string> convert(void* handle, const std::string& in) {
    auto cd = static_cast<iconv_t>(handle);
    // Calling iconv with a null input resets the descriptor's shift state, so nothing left over
    // from an earlier conversion on the same handle affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const char** input pointer, so the input is first copied into a string the
    // function can modify.
    std::string input = in;
    char out[16];
    char* in_ptr = input.data();
    size_t in_left = input.size();
    char* out_ptr = out;
    size_t out_left = sizeof out;
    // A conversion error, or input that is only partly consumed (in_left not zero), makes the
    // whole result nullopt rather than a partial string.
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1) ||
        in_left != 0)
        return std::nullopt;
    // The second call, with no input, flushes any closing shift sequence into the output before
    // the output length is measured.
    if (iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<size_t>(-1))
        return std::nullopt;
    return std::string(out, static_cast<size_t>(out_ptr - out));
}

} // namespace

// Standard UTF-8 encoding with 1 to 4 bytes chosen by range; for example 0x4E2D gives E4 B8 AD
// (0xE0|0x4, 0x80|0x38, 0x80|0x2D).
std::string utf8_of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

GbkConverter::GbkConverter()
    : to_gbk_(open_converter("GBK", "UTF-8")), from_gbk_(open_converter("UTF-8", "GBK")) {}

GbkConverter::~GbkConverter() {
    iconv_close(static_cast<iconv_t>(to_gbk_));
    iconv_close(static_cast<iconv_t>(from_gbk_));
}

std::optional<std::vector<uint8_t>> GbkConverter::encode(uint32_t code_point) {
    // ASCII code points are returned as a single byte without calling iconv.
    if (code_point < 0x80) return std::vector<uint8_t>{static_cast<uint8_t>(code_point)};
    const auto bytes = convert(to_gbk_, utf8_of(code_point));
    // An empty conversion result is treated the same way as a failed one.
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::string> GbkConverter::decode_pair(uint8_t lead, uint8_t trail) {
    const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
    const auto text = convert(from_gbk_, pair);
    if (!text || text->empty()) return std::nullopt;
    // The decoded text is converted back to GBK, and the pair is accepted only if that gives
    // exactly the same two bytes.
    const auto back = convert(to_gbk_, *text);
    if (!back || *back != pair) return std::nullopt;
    return text;
}

} // namespace orv::assembler
