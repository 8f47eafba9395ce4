// Builds the four glyph tables of the font data file from bitmap fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "syslib/fonts.h"

namespace orv::fontgen {

// The source font of each table.
struct FontSources {
    std::string small_half; // 6 x 12, ASCII
    std::string large_half; // 8 x 16, ASCII
    std::string small_full; // 12 x 12, GB2312 characters
    std::string large_full; // 16 x 16, GB2312 characters
};

// The fonts that Debian's xfonts-base and xfonts-wqy install.
FontSources default_sources();

// What was made of one table.
struct TableSummary {
    std::string font;
    int baseline = 0;         // cell row just below the baseline
    unsigned drawn = 0;       // glyphs taken from the font
    unsigned not_in_font = 0; // characters the font lacks (left blank)
};

// The whole font data file (FONT_FILE_SIZE bytes). False with a message in
// `error` when a font cannot be used.
bool build_font_file(const FontSources& sources, std::vector<uint8_t>& file,
                     std::vector<TableSummary>& summaries, std::string& error);

} // namespace orv::fontgen
