// Text conversion through the C library's iconv, and the GBK text of the machine:
// file names, strings and pack paths are GBK bytes on the device and UTF-8 on the
// host. Every conversion of the tool set goes through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::util {

// One iconv descriptor from one character set to another, closed with the object.
class TextConverter {
public:
    // `to` and `from` are iconv's names of the sets: "GBK", "UTF-8", "GB2312", ...
    TextConverter(const char* to, const char* from);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // False when the C library cannot convert between the two sets.
    bool ready() const;

    // The whole text in the target set, each call from the initial state. nullopt
    // when the converter is not ready or any of the text cannot be converted: a
    // character the target set lacks, bytes that are not text of the source set, or
    // a character cut short at the end.
    std::optional<std::string> convert(std::string_view text);

private:
    void* descriptor_; // an iconv_t; (iconv_t)-1 when not ready
};

// True for a byte that starts a double-byte GBK character (its second byte may be
// any byte from 0x40, the separator "\" = 0x5C included).
inline bool is_gbk_lead_byte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// The GBK bytes of UTF-8 text and back; nullopt when the text cannot be converted
// (or the C library has no GBK). Empty text converts to empty text.
std::optional<std::string> utf8_to_gbk(std::string_view utf8);
std::optional<std::string> gbk_to_utf8(std::string_view gbk);

// The UTF-8 bytes of one code point.
std::string utf8_of(uint32_t code_point);

// Single characters both ways, with both descriptors kept open across calls: the
// assembler, the compiler and the disassembler convert one character at a time.
class GbkConverter {
public:
    // Throws std::runtime_error when the C library cannot convert GBK.
    GbkConverter();

    // The GBK bytes of one code point; nullopt when GBK has no such character.
    // ASCII code points map to themselves.
    std::optional<std::vector<uint8_t>> encode(uint32_t code_point);

    // The UTF-8 text of a two-byte GBK character, only when converting that text
    // back gives exactly the same two bytes; nullopt otherwise.
    std::optional<std::string> decode_pair(uint8_t lead, uint8_t trail);

private:
    TextConverter to_gbk_;
    TextConverter from_gbk_;
};

} // namespace orv::util
