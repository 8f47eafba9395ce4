// The four glyph tables of the font data file "mrvsim.dat" and glyph lookup.
//
// The file is the four tables back to back, no header:
//   small half-width  6 x 12, 128 glyphs of 12 bytes (1 byte a row, bits 7-2 used)
//   large half-width  8 x 16, 128 glyphs of 16 bytes (1 byte a row)
//   small full-width 12 x 12, 7614 glyphs of 24 bytes (2 bytes a row, bits 7-4 of the 2nd)
//   large full-width 16 x 16, 7614 glyphs of 32 bytes (2 bytes a row)
// Rows run top to bottom; bit 7 of a row's first byte is its leftmost pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

enum class FontSize : uint8_t { Small, Large };

inline constexpr unsigned HALF_WIDTH_GLYPHS = 128;
inline constexpr unsigned FULL_WIDTH_GLYPHS = 7614;
inline constexpr unsigned FULL_WIDTH_ROW_LENGTH = 94;

inline constexpr size_t SMALL_HALF_OFFSET = 0x00000;
inline constexpr size_t LARGE_HALF_OFFSET = 0x00600;
inline constexpr size_t SMALL_FULL_OFFSET = 0x00E00;
inline constexpr size_t LARGE_FULL_OFFSET = 0x2D7D0;
inline constexpr size_t FONT_FILE_SIZE = 429968;

// Geometry of one glyph table.
struct GlyphTableLayout {
    size_t offset;         // in the file
    unsigned glyph_count;  // 128 or 7614
    uint8_t width;         // pixels
    uint8_t height;        // pixels
    uint8_t bytes_per_row; // 1 or 2
    constexpr unsigned glyph_bytes() const { return unsigned(height) * bytes_per_row; }
    constexpr size_t size() const { return size_t(glyph_count) * glyph_bytes(); }
};

inline constexpr GlyphTableLayout SMALL_HALF_TABLE{SMALL_HALF_OFFSET, HALF_WIDTH_GLYPHS, 6, 12, 1};
inline constexpr GlyphTableLayout LARGE_HALF_TABLE{LARGE_HALF_OFFSET, HALF_WIDTH_GLYPHS, 8, 16, 1};
inline constexpr GlyphTableLayout SMALL_FULL_TABLE{SMALL_FULL_OFFSET, FULL_WIDTH_GLYPHS, 12, 12, 2};
inline constexpr GlyphTableLayout LARGE_FULL_TABLE{LARGE_FULL_OFFSET, FULL_WIDTH_GLYPHS, 16, 16, 2};

static_assert(SMALL_HALF_TABLE.offset + SMALL_HALF_TABLE.size() == LARGE_HALF_TABLE.offset);
static_assert(LARGE_HALF_TABLE.offset + LARGE_HALF_TABLE.size() == SMALL_FULL_TABLE.offset);
static_assert(SMALL_FULL_TABLE.offset + SMALL_FULL_TABLE.size() == LARGE_FULL_TABLE.offset);
static_assert(LARGE_FULL_TABLE.offset + LARGE_FULL_TABLE.size() == FONT_FILE_SIZE);

inline constexpr const GlyphTableLayout& half_width_layout(FontSize size) {
    return size == FontSize::Small ? SMALL_HALF_TABLE : LARGE_HALF_TABLE;
}
inline constexpr const GlyphTableLayout& full_width_layout(FontSize size) {
    return size == FontSize::Small ? SMALL_FULL_TABLE : LARGE_FULL_TABLE;
}

// Glyph number of the two-byte code (h, l). Rows 0xA1-0xA9 are glyphs 0-845, rows
// 0xB0-0xF7 follow at 846; rows 0xAA-0xAF are not stored. Nothing is range-tested:
// a first byte of 0xAA-0xAF lands six rows on, a stray second byte in a
// neighbouring row, and bytes far outside give numbers outside 0-7613.
constexpr int full_width_glyph_number(uint8_t h, uint8_t l) {
    const int row = h < 0xB0 ? int(h) - 0xA1 : int(h) - 0xA7;
    return row * int(FULL_WIDTH_ROW_LENGTH) + (int(l) - 0xA1);
}

// The font tables, loaded once per process and shared by every machine.
struct FontTables {
    std::array<uint8_t, FONT_FILE_SIZE> bytes{};

    // Bitmap of half-width glyph `code` (0-127).
    const uint8_t* half_width(FontSize size, uint8_t code) const {
        const GlyphTableLayout& t = half_width_layout(size);
        return bytes.data() + t.offset + size_t(code & 0x7F) * t.glyph_bytes();
    }
    // Bitmap of full-width glyph number g, or nullptr when g is outside 0-7613.
    const uint8_t* full_width(FontSize size, int g) const {
        if (g < 0 || g >= int(FULL_WIDTH_GLYPHS)) return nullptr;
        const GlyphTableLayout& t = full_width_layout(size);
        return bytes.data() + t.offset + size_t(g) * t.glyph_bytes();
    }
};

// Reads a font data file into tables (all bytes first set to 0). A file shorter
// than FONT_FILE_SIZE leaves the rest 0; false when the file cannot be opened.
bool load_font_file(FontTables& tables, const std::string& path);

} // namespace orv
