// GB2312 codes: the glyph-number order of the full-width tables and the mapping of
// a code to Unicode through the C library's iconv (lib/util).
#pragma once

#include <cstdint>
#include <optional>

#include "lib/util/gbk.h"

namespace orv::fontgen {

struct Gb2312Code {
    uint8_t high;
    uint8_t low;
};

// The code stored as full-width glyph g (0-7613): rows 0xA1-0xA9, then 0xB0-0xF7,
// 94 columns from 0xA1 each.
Gb2312Code code_of_glyph(unsigned glyph);

// Converts GB2312 codes to Unicode code points. GB2312, not GBK: GBK assigns
// characters to codes that GB2312 leaves empty (0xA2A1 is one), and those glyphs stay
// blank in the font file.
class Gb2312ToUnicode {
public:
    Gb2312ToUnicode();

    bool ready() const { return converter_.ready(); }
    // The code point of the character with this code, or nullopt when GB2312
    // assigns no character to it.
    std::optional<uint32_t> operator()(Gb2312Code code);

private:
    util::TextConverter converter_;
};

} // namespace orv::fontgen
