// Conversion between Unicode text and the GB2312/GBK bytes of the machine's
// strings, through the C library's iconv ("GBK" charset).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::assembler {

// The UTF-8 bytes of one code point.
std::string utf8_of(uint32_t code_point);

class GbkConverter {
public:
    GbkConverter();
    ~GbkConverter();
    GbkConverter(const GbkConverter&) = delete;
    GbkConverter& operator=(const GbkConverter&) = delete;

    // The GBK bytes of one code point; nullopt when GBK has no such character.
    // ASCII code points map to themselves.
    std::optional<std::vector<uint8_t>> encode(uint32_t code_point);

    // The UTF-8 text of a two-byte GBK character, only when converting that text
    // back gives exactly the same two bytes; nullopt otherwise.
    std::optional<std::string> decode_pair(uint8_t lead, uint8_t trail);

private:
    void* to_gbk_;
    void* from_gbk_;
};

} // namespace orv::assembler
