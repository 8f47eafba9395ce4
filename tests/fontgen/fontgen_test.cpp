// Tests of the committed font data file against the source fonts it was made
// from, of its reproducibility with the generator, and of the proof sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "generators/fontgen/bitmap_font.h"
#include "generators/fontgen/font_builder.h"
#include "generators/fontgen/gb2312.h"
#include "generators/fontgen/proof_sheet.h"
#include "syslib/fonts.h"

namespace orv::fontgen {
namespace {

// The committed font data file that the FontFile tests read.
const std::string kAsset = ORV_SOURCE_DIR "/assets/mrvsim.dat";

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads every byte; a file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

const std::vector<uint8_t>& asset() {
    // Read once on first use and shared by all tests.
    static const std::vector<uint8_t> bytes = read_all(kAsset);
    return bytes;
}

// True only when all four source fonts exist; the tests that need them skip otherwise.
bool sources_installed() {
    const FontSources s = default_sources();
    for (const std::string& p : {s.small_half, s.large_half, s.small_full, s.large_full})
        if (!std::filesystem::exists(p)) return false;
    return true;
}

// The table bytes of a glyph, as the cell packed from a source font would be.
std::vector<uint8_t> stored(const GlyphTableLayout& t, unsigned glyph) {
    // Glyphs sit back to back after the table's offset, glyph_bytes() each, so glyph 3 starts at
    // offset + 3 * glyph_bytes().
    const auto begin = asset().begin() + ptrdiff_t(t.offset + size_t(glyph) * t.glyph_bytes());
    return {begin, begin + t.glyph_bytes()};
}

// Rows are bytes_per_row apart and each byte holds eight pixels with the leftmost in the high bit:
// x = 10 sets bit 0x20 of byte 1 of its row.
std::vector<uint8_t> packed(const Cell& cell, const GlyphTableLayout& t) {
    std::vector<uint8_t> bytes(t.glyph_bytes(), 0);
    for (int y = 0; y < cell.height; ++y)
        for (int x = 0; x < cell.width; ++x)
            if (cell.at(x, y))
                bytes[size_t(y) * t.bytes_per_row + size_t(x / 8)] |= 0x80 >> (x % 8);
    return bytes;
}

bool blank(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
        if (b) return false;
    return true;
}

TEST(FontFile, HasTheSizeOfTheFourTables) { EXPECT_EQ(asset().size(), FONT_FILE_SIZE); }

TEST(FontFile, GlyphsMatchTheSourceFonts) {
    if (!sources_installed()) GTEST_SKIP() << "source fonts not installed";
    const FontSources s = default_sources();
    // glyph is the index in the file's table, font_code is what the source font is asked for, and
    // baseline is the row passed to render.
    struct Case {
        std::string font;
        const GlyphTableLayout* table;
        unsigned glyph;
        uint32_t font_code; // in the font's own encoding
        int baseline;
    };
    const Case cases[] = {
        {s.small_half, &SMALL_HALF_TABLE, 'A', 'A', 10},
        {s.small_half, &SMALL_HALF_TABLE, 'g', 'g', 10},
        {s.large_half, &LARGE_HALF_TABLE, 'A', 'A', 14},
        {s.large_half, &LARGE_HALF_TABLE, '~', '~', 14},
        // 0xD6D0 (zhong): glyph (0xD6 - 0xA7) * 94 + 0x2F; Unicode U+4E2D, GB 0x5650.
        {s.small_full, &SMALL_FULL_TABLE, 47 * 94 + 0x2F, 0x4E2D, 11},
        {s.large_full, &LARGE_FULL_TABLE, 47 * 94 + 0x2F, 0x5650, 14},
        // 0xA3C1, full-width A: glyph 2 * 94 + 0x20.
        {s.small_full, &SMALL_FULL_TABLE, 2 * 94 + 0x20, 0xFF21, 11},
        {s.large_full, &LARGE_FULL_TABLE, 2 * 94 + 0x20, 0x2341, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.font << " glyph " << c.glyph);
        std::string error;
        const auto font = BitmapFont::open(c.font, error);
        ASSERT_TRUE(font) << error;
        // The cell has the table's width and height, the same grid that packed() lays into the
        // table bytes.
        Cell cell(c.table->width, c.table->height);
        ASSERT_TRUE(font->render(c.font_code, c.baseline, cell));
        // A blank render would pack to zeros and could match a blank stored glyph, so the glyph
        // must show something.
        EXPECT_FALSE(cell.blank());
        EXPECT_EQ(stored(*c.table, c.glyph), packed(cell, *c.table));
    }
}

TEST(FontFile, ControlCodesAndUnassignedCodesAreBlank) {
    // Codes below 0x21, the controls and the space, must hold no pixels in either half-width
    // table.
    for (unsigned code = 0; code < 0x21; ++code) {
        EXPECT_TRUE(blank(stored(SMALL_HALF_TABLE, code))) << code;
        EXPECT_TRUE(blank(stored(LARGE_HALF_TABLE, code))) << code;
    }
    EXPECT_TRUE(blank(stored(LARGE_HALF_TABLE, 0x7F)));
    // GB2312 leaves 0xA2A1 and 0xD7FA (after the last character of row 0xD7) empty.
    for (unsigned glyph : {1u * 94 + 0, 48u * 94 + 0x59}) {
        EXPECT_TRUE(blank(stored(SMALL_FULL_TABLE, glyph))) << glyph;
        EXPECT_TRUE(blank(stored(LARGE_FULL_TABLE, glyph))) << glyph;
    }
    EXPECT_FALSE(blank(stored(LARGE_FULL_TABLE, 846))); // 0xB0A1, the first character
}

TEST(FontFile, GeneratorReproducesTheCommittedFile) {
    if (!sources_installed()) GTEST_SKIP() << "source fonts not installed";
    std::vector<uint8_t> file;
    std::vector<TableSummary> summaries;
    std::string error;
    // Builds the file in memory from the installed sources and compares it byte for byte with the
    // committed one.
    ASSERT_TRUE(build_font_file(default_sources(), file, summaries, error)) << error;
    EXPECT_TRUE(file == asset()) << "regenerate with: ninja fontgen_assets";
    ASSERT_EQ(summaries.size(), 4u);
    // These baselines match the ones given to render above for small half, large half, small full
    // and large full, in that order.
    EXPECT_EQ(summaries[0].baseline, 10);
    EXPECT_EQ(summaries[1].baseline, 14);
    EXPECT_EQ(summaries[2].baseline, 11);
    EXPECT_EQ(summaries[3].baseline, 14);
    EXPECT_EQ(summaries[3].drawn, 7445u); // every GB2312 character
}

TEST(FontFile, MissingSourceFontIsReported) {
    // Only the small full-width source is replaced; the build must fail and name that path in its
    // error.
    FontSources sources = default_sources();
    sources.small_full = "/nonexistent/font.pcf";
    std::vector<uint8_t> file;
    std::vector<TableSummary> summaries;
    std::string error;
    EXPECT_FALSE(build_font_file(sources, file, summaries, error));
    EXPECT_NE(error.find("/nonexistent/font.pcf"), std::string::npos);
}

TEST(Gb2312, GlyphOrderAndConversion) {
    EXPECT_EQ(code_of_glyph(0).high, 0xA1);
    EXPECT_EQ(code_of_glyph(845).high, 0xA9);
    EXPECT_EQ(code_of_glyph(845).low, 0xFE);
    EXPECT_EQ(code_of_glyph(846).high, 0xB0);
    // The last glyph, 7613, is in row 0xF7: (0xF7 - 0xA7) * 94 + 93.
    EXPECT_EQ(code_of_glyph(7613).high, 0xF7);
    // Converting a glyph to its code and back must give the same number for symbols, the first
    // character and the last.
    for (unsigned g : {0u, 500u, 846u, 4000u, 7613u}) {
        const Gb2312Code c = code_of_glyph(g);
        EXPECT_EQ(full_width_glyph_number(c.high, c.low), int(g));
    }
    Gb2312ToUnicode to_unicode;
    ASSERT_TRUE(to_unicode.ready());
    EXPECT_EQ(to_unicode({0xD6, 0xD0}), 0x4E2Du);
    EXPECT_EQ(to_unicode({0xA3, 0xC1}), 0xFF21u);
    // 0xA2A1 is unassigned in GB2312, so no Unicode value comes back.
    EXPECT_FALSE(to_unicode({0xA2, 0xA1}).has_value());
}

TEST(ProofSheet, WritesAPng) {
    auto tables = std::make_unique<FontTables>();
    ASSERT_TRUE(load_font_file(*tables, kAsset));
    const std::string path = testing::TempDir() + "fontgen_proof.png";
    std::string error;
    ASSERT_TRUE(write_proof_sheet(*tables, path, 1, error)) << error;
    const std::vector<uint8_t> png = read_all(path);
    // Bytes 1 to 3 of a PNG signature spell "PNG"; the size check makes sure the file holds more
    // than just the signature.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    std::remove(path.c_str());
    // A folder that does not exist must make the write fail.
    EXPECT_FALSE(write_proof_sheet(*tables, "/nonexistent/dir/sheet.png", 1, error));
}

} // namespace
} // namespace orv::fontgen
