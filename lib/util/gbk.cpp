// Conversions with iconv: one descriptor per TextConverter, reset before each text.
#include "lib/util/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace orv::util {

namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// ASCII text is the same in both encodings. Taking it as it stands also serves a C
// library whose iconv reads GBK but cannot write it (the browser build's).
bool is_ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

TextConverter::TextConverter(const char* to, const char* from)
    : descriptor_(static_cast<void*>(iconv_open(to, from))) {}

TextConverter::~TextConverter() {
    if (ready()) iconv_close(static_cast<iconv_t>(descriptor_));
}

bool TextConverter::ready() const { return static_cast<iconv_t>(descriptor_) != kNoDescriptor; }

std::optional<std::string> TextConverter::convert(std::string_view text) {
    if (!ready()) return std::nullopt;
    const auto cd = static_cast<iconv_t>(descriptor_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // the initial shift state
    std::string output;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    // The text in pieces of at most a buffer's worth of output (E2BIG asks for the
    // next piece); any other failure is a character that cannot be converted.
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result == kFailed && errno != E2BIG) return std::nullopt; // EILSEQ, EINVAL
    }
    // Then the return to the initial state, which a stateless set writes as nothing.
    for (;;) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t result = iconv(cd, nullptr, nullptr, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != kFailed) return output;
        if (errno != E2BIG) return std::nullopt;
    }
}

std::optional<std::string> utf8_to_gbk(std::string_view utf8) {
    if (is_ascii(utf8)) return std::string(utf8);
    return TextConverter("GBK", "UTF-8").convert(utf8);
}

std::optional<std::string> gbk_to_utf8(std::string_view gbk) {
    if (is_ascii(gbk)) return std::string(gbk);
    return TextConverter("UTF-8", "GBK").convert(gbk);
}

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

GbkConverter::GbkConverter() : to_gbk_("GBK", "UTF-8"), from_gbk_("UTF-8", "GBK") {
    if (!to_gbk_.ready()) throw std::runtime_error("iconv cannot convert from UTF-8 to GBK");
    if (!from_gbk_.ready()) throw std::runtime_error("iconv cannot convert from GBK to UTF-8");
}

std::optional<std::vector<uint8_t>> GbkConverter::encode(uint32_t code_point) {
    if (code_point < 0x80) return std::vector<uint8_t>{static_cast<uint8_t>(code_point)};
    const auto bytes = to_gbk_.convert(utf8_of(code_point));
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::string> GbkConverter::decode_pair(uint8_t lead, uint8_t trail) {
    const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
    const auto text = from_gbk_.convert(pair);
    if (!text || text->empty()) return std::nullopt;
    const auto back = to_gbk_.convert(*text);
    if (!back || *back != pair) return std::nullopt;
    return text;
}

} // namespace orv::util
