// Tests of the text screen and text drawing: cursor, wrap and scroll rules,
// PrintFormatted, SetCursor, glyph lookup, the refresh in both fonts and DrawText.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "syslib/fonts.h"
#include "tests/syslib/drawing_picture.h"

namespace orv::test {
namespace {

// Glyph tables filled with a fixed pseudo-random pattern: every glyph differs
// from every other and none is symmetric.
const FontTables& pattern_fonts() {
    // Built once, on the first call, by the lambda; every later call returns the same tables, so
    // each test's glyph pictures come from identical bytes.
    static const std::unique_ptr<FontTables> fonts = [] {
        auto f = std::make_unique<FontTables>();
        uint32_t state = 12345;
        for (uint8_t& b : f->bytes) {
            // A linear congruential step from the fixed seed 12345, taking bits 16 to 23 of the
            // state as each byte, so every run fills the tables the same way.
            state = state * 1103515245u + 12345u;
            b = static_cast<uint8_t>(state >> 16);
        }
        return f;
    }();
    return *fonts;
}

struct TextMachine : TestMachine {
    TextMachine() {
        // The machine reads glyphs through this pointer, so it is set to the pattern tables before
        // the machine starts on a program that only exits.
        m.fonts = &pattern_fonts();
        start(Code().op(Opcode::EXIT));
    }
    // Each byte goes through PrintChar on its own, so the cursor, wrap and scroll rules apply byte
    // by byte, with none of PrintFormatted's two-byte handling.
    void print(uint8_t c) { call(m, PrintChar, {c}); }
    void print(const std::string& s) {
        for (char c : s) print(static_cast<uint8_t>(c));
    }
    // Puts a NUL-terminated string at address.
    void put_string(uint16_t address, const std::string& s) {
        // Copies s.size() + 1 bytes with no wrap at 0xFFFF, so address plus the string and its
        // terminator must fit inside memory.
        std::memcpy(&m.memory[address], s.c_str(), s.size() + 1);
    }
    // The format always sits at 0x3000, so a "%s" string has to lie elsewhere (the tests use
    // 0x3100). The count pushed last includes the format: "%d,%c" with {7, 'q'} pushes 0x3000, 7,
    // 'q' and then 3.
    void print_formatted(const std::string& format, std::initializer_list<uint32_t> values) {
        put_string(0x3000, format);
        push(m, 0x3000);
        for (uint32_t v : values) push(m, v);
        push(m, uint32_t(values.size() + 1));
        PrintFormatted(m);
    }
    // Reads a row's cells raw, zeros included, so an unwritten cell shows as '\0'; in the large
    // font row 2 is cells 40 to 59.
    std::string row_text(unsigned row) const {
        const unsigned columns = m.text.columns;
        return std::string(reinterpret_cast<const char*>(&m.memory[TEXT_BUFFER + row * columns]),
                           columns);
    }
    uint8_t cell(unsigned index) const { return m.memory[TEXT_BUFFER + index]; }
    // The position is checked on its own rather than derived, since the handlers keep it in a
    // separate field that must agree with row and column.
    void cursor_is(unsigned row, unsigned column, unsigned position) const {
        EXPECT_EQ(m.text.cursor_row, row);
        EXPECT_EQ(m.text.cursor_column, column);
        EXPECT_EQ(m.text.cursor_position, position);
    }
};

// The pixels a glyph's bytes describe, as '#' and '.' rows, optionally mirrored.
Picture glyph_picture(const uint8_t* glyph, unsigned width, unsigned height,
                      bool mirrored = false) {
    // Bytes per glyph row, rounded up: width 6 gives 1 byte and width 16 gives 2. Pixel x is bit
    // 0x80 >> (x % 8) of byte x / 8, the leftmost pixel in the high bit.
    const unsigned bpr = (width + 7) / 8;
    Picture rows;
    for (unsigned y = 0; y < height; ++y) {
        std::string row;
        for (unsigned x = 0; x < width; ++x) {
            // When mirrored, output column 0 shows source pixel width - 1, so each row reads right
            // to left.
            const unsigned sx = mirrored ? width - 1 - x : x;
            row += (glyph[y * bpr + sx / 8] & (0x80u >> (sx % 8))) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

Picture half_glyph(FontSize size, uint8_t code, bool mirrored = false) {
    const GlyphTableLayout& t = half_width_layout(size);
    // Uses the half-width table layout for the size, so the picture is one cell wide: 8 columns in
    // the large font and 6 in the small.
    return glyph_picture(pattern_fonts().half_width(size, code), t.width, t.height, mirrored);
}

Picture full_glyph(FontSize size, uint8_t h, uint8_t l, bool mirrored = false) {
    const GlyphTableLayout& t = full_width_layout(size);
    // The two bytes are first turned into a glyph number, the same lookup the handlers use, before
    // the glyph bytes are fetched.
    return glyph_picture(pattern_fonts().full_width(size, full_width_glyph_number(h, l)), t.width,
                         t.height, mirrored);
}

// The left `width` columns of each row.
Picture left_part(const Picture& p, unsigned width) {
    // Used where a two-byte character is cut at the right edge of the screen and only its left
    // columns are drawn.
    Picture out;
    for (const std::string& row : p) out.push_back(row.substr(0, width));
    return out;
}

TEST(TextGlyphs, GlyphNumbersFollowTheStoredRows) {
    // Rows 0xA1 to 0xA9 hold 9 x 94 = 846 glyphs, so 0xA9FE is 845 and 0xB0A1 follows at 846. Rows
    // 0xB0 to 0xF7 add 72 x 94 = 6768, ending at 7613.
    EXPECT_EQ(full_width_glyph_number(0xA1, 0xA1), 0);
    EXPECT_EQ(full_width_glyph_number(0xA9, 0xFE), 845);
    EXPECT_EQ(full_width_glyph_number(0xB0, 0xA1), 846);
    EXPECT_EQ(full_width_glyph_number(0xF7, 0xFE), 7613);
    // Rows 0xAA-0xAF land six rows on; stray second bytes in a neighbouring row.
    EXPECT_EQ(full_width_glyph_number(0xAA, 0xA1), full_width_glyph_number(0xB0, 0xA1));
    // The second byte is used as l - 0xA1 with no range check, so 0x00 lies 0xA1 glyphs before
    // 0xB0A1.
    EXPECT_EQ(full_width_glyph_number(0xB0, 0x00), 846 - 0xA1);
    // 0xFF is 94 past 0xA1, one whole row on, so it lands on the next row's first glyph.
    EXPECT_EQ(full_width_glyph_number(0xB0, 0xFF), full_width_glyph_number(0xB1, 0xA1));
    // Glyph numbers outside 0 to 7613 give no glyph.
    EXPECT_EQ(pattern_fonts().full_width(FontSize::Large, -1), nullptr);
    EXPECT_EQ(pattern_fonts().full_width(FontSize::Large, 7614), nullptr);
}

TEST(TextGlyphs, CodeWithFirstByteAaDrawsTheGlyphOfB0) {
    TextMachine t;
    t.put_string(0x3000, "\xAA\xA1");
    // 0xC1 draws to the screen in the large font; the 0x80 bit picks the large font, as the 0x41
    // and 0x01 cases elsewhere draw small cells.
    call(t.m, DrawText, {0, 0, 0x3000, 0xC1});
    EXPECT_EQ(picture(t.m, 0, 0, 16, 16), full_glyph(FontSize::Large, 0xB0, 0xA1));
}

TEST(TextGlyphs, CodeOutsideTheTablesDrawsABlankCell) {
    TextMachine t;
    std::memset(&t.m.memory[SCREEN_MEMORY], 0xFF, PIXEL_REGION_SIZE);
    t.put_string(0x3000, "\x80\x41"); // glyph number below 0
    // Only the 16 x 16 cell at x = 8 is cleared; the lit pixels to its left show that nothing else
    // is touched.
    call(t.m, DrawText, {8, 0, 0x3000, 0xC1});
    EXPECT_EQ(picture(t.m, 8, 0, 16, 16), Picture(16, std::string(16, '.')));
    EXPECT_EQ(picture(t.m, 0, 0, 8, 1), Picture{"########"});
}

TEST(TextGlyphs, GlyphBytesStayInTheScratch) {
    TextMachine t;
    t.put_string(0x3000, "AB\xB0\xA1");
    call(t.m, DrawText, {0, 0, 0x3000, 0x41}); // small font
    // The scratch keeps the last glyph drawn, here 0xB0A1 in the small font: 12 rows of 2 bytes
    // for its 12 columns, 24 bytes in all.
    const uint8_t* last = pattern_fonts().full_width(FontSize::Small, 846);
    EXPECT_EQ(0, std::memcmp(&t.m.memory[GLYPH_SCRATCH], last, 24));
}

TEST(TextCursor, TwentyCharactersWrapAndTheHundredAndFirstScrolls) {
    // The large font has 20 x 5 = 100 cells. After the 100th character the cursor stands on row 5,
    // one past the last, and the scroll waits for the next byte.
    TextMachine t;
    t.print(std::string(20, 'a'));
    t.cursor_is(1, 0, 20);
    t.print(std::string(79, 'b'));
    t.print('c'); // the 100th character
    t.cursor_is(5, 0, 100);
    EXPECT_EQ(t.row_text(0), std::string(20, 'a'));
    // 'd' first scrolls every row up one and fills row 4 with spaces, then lands in cell 80,
    // leaving the position at 81.
    t.print('d');
    t.cursor_is(4, 1, 81);
    EXPECT_EQ(t.row_text(0), std::string(20, 'b'));
    EXPECT_EQ(t.row_text(3), std::string(19, 'b') + "c");
    EXPECT_EQ(t.row_text(4), "d" + std::string(19, ' '));
    EXPECT_EQ(t.cell(100), 0); // the large font scrolls only the first 100 cells
}

TEST(TextCursor, LineFeedCarriageReturnAndTab) {
    TextMachine t;
    // Carriage return moves nothing: the cursor stays at column 2 after "ab".
    t.print("ab\r");
    t.cursor_is(0, 2, 2);
    // The tab writes one space cell, then line feed moves to the start of row 1.
    t.print("\tc\n");
    EXPECT_EQ(t.row_text(0).substr(0, 4), "ab c");
    t.cursor_is(1, 0, 20);
    call(t.m, SetCursor, {4, 3});
    t.print('x');
    t.print('\n'); // on the last row: scrolls at once
    t.cursor_is(4, 0, 80);
    // Row 4 moved up to row 3 with its first three cells still 0, as SetCursor skipped them.
    EXPECT_EQ(t.row_text(3).substr(0, 4), std::string("\0\0\0x", 4));
    EXPECT_EQ(t.row_text(4), std::string(20, ' '));
}

TEST(TextCursor, SmallFontScrollsAllSixRows) {
    // The small font has 26 x 6 = 156 cells; the 157th byte scrolls, lands in cell 130 and leaves
    // the position at 131.
    TextMachine t;
    call(t.m, SetTextMode, {1});
    t.print(std::string(26 * 6, 'a'));
    t.cursor_is(6, 0, 156);
    t.print('z');
    EXPECT_EQ(t.row_text(4), std::string(26, 'a'));
    EXPECT_EQ(t.row_text(5), "z" + std::string(25, ' '));
    t.cursor_is(5, 1, 131);
}

TEST(TextCursor, SetCursorClampsToTheScreen) {
    struct Case {
        uint32_t font, row, column;
        unsigned want_row, want_column;
    };
    const Case cases[] = {
        {0, 9, 30, 4, 19},        {0, 2, 5, 2, 5},         {1, 9, 30, 5, 25},
        {1, 0xFFFFFFFF, 0, 5, 0}, {0, 0x100, 0x103, 0, 3}, // low bytes only
    };
    for (const Case& c : cases) {
        TextMachine t;
        call(t.m, SetTextMode, {c.font});
        call(t.m, SetCursor, {c.row, c.column});
        SCOPED_TRACE(testing::Message() << c.row << ", " << c.column);
        t.cursor_is(c.want_row, c.want_column, c.want_row * t.m.text.columns + c.want_column);
    }
}

TEST(TextCursor, SetTextModeResetsCursorAndBufferButNotTheScreen) {
    TextMachine t;
    t.print("hello");
    std::memset(&t.m.memory[SCREEN_MEMORY], 0xAA, PIXEL_REGION_SIZE);
    // Only the low byte is read, so 0x100 chooses the large font.
    call(t.m, SetTextMode, {0x100}); // low byte 0: large font
    EXPECT_FALSE(t.m.text.small_font);
    call(t.m, SetTextMode, {2});
    EXPECT_TRUE(t.m.text.small_font);
    EXPECT_EQ(t.m.text.columns, 26);
    EXPECT_EQ(t.m.text.rows, 6);
    t.cursor_is(0, 0, 0);
    // Every cell of the buffer is 0 again, while the screen pixels keep the 0xAA pattern.
    for (unsigned i = 0; i < TEXT_BUFFER_SIZE; ++i) ASSERT_EQ(t.cell(i), 0) << i;
    EXPECT_EQ(t.m.memory[SCREEN_MEMORY + 700], 0xAA);
}

TEST(TextFormatted, Conversions) {
    struct Case {
        const char* name;
        std::string format;
        std::initializer_list<uint32_t> values;
        std::string printed;
    };
    const Case cases[] = {
        {"negative", "%d", {uint32_t(-5)}, "-5"},
        {"most negative", "%d", {uint32_t(INT_MIN)}, "-2147483648"},
        {"positive", "n=%d.", {1234}, "n=1234."},
        {"character", "<%c>", {0x141}, "<A>"},
        {"string", "[%s]", {0x00103100}, "[str]"},
        {"percent", "100%%", {}, "100%"},
        {"lone percent", "ab%", {}, "ab"},
        {"unknown conversion", "%5d|%x", {}, "5d|x"},
        {"two values", "%d,%c", {7, 'q'}, "7,q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextMachine t;
        t.put_string(0x3100, "str");
        const uint8_t before = t.m.stack_index;
        t.print_formatted(c.format, c.values);
        EXPECT_EQ(t.row_text(0).substr(0, c.printed.size()), c.printed);
        // The cell after the text is still 0, so nothing beyond the expected text was written.
        EXPECT_EQ(t.cell(c.printed.size()), 0);
        // The call pops the format, the values and the count, leaving the stack as it was before
        // print_formatted pushed.
        EXPECT_EQ(t.m.stack_index, before);
    }
}

TEST(TextFormatted, ConversionsBeyondTheValuesReadTheFollowingSlots) {
    TextMachine t;
    t.put_string(0x3000, "%d %d %d");
    push(t.m, 0x3000);
    push(t.m, 11);
    push(t.m, 2); // count: the format and one value
    // Above the count slot lies an old value.
    write32(t.m, uint16_t(STACK_BASE + t.m.stack_index), 99);
    // Conversions read successive slots past the format whatever the count is: 11, then the count
    // slot (2), then the 99 above it. Only count + 1 slots are popped.
    PrintFormatted(t.m);
    EXPECT_EQ(t.row_text(0).substr(0, 7), "11 2 99");
    EXPECT_EQ(t.m.stack_index, 0);
}

TEST(TextFormatted, TwoByteCharacterNeverStartsInTheLastColumn) {
    TextMachine t;
    call(t.m, SetCursor, {0, 19});
    t.print_formatted("\xB0\xA1", {});
    // PrintFormatted fills the last column with a space so that both bytes go to the next row,
    // leaving the cursor at cell 22.
    EXPECT_EQ(t.cell(19), ' ');
    EXPECT_EQ(t.cell(20), 0xB0);
    EXPECT_EQ(t.cell(21), 0xA1);
    t.cursor_is(1, 2, 22);

    // PrintChar of the same two bytes splits them over the rows.
    TextMachine split;
    call(split.m, SetCursor, {0, 19});
    split.print(0xB0);
    split.print(0xA1);
    EXPECT_EQ(split.cell(19), 0xB0);
    EXPECT_EQ(split.cell(20), 0xA1);
}

TEST(TextFormatted, ZeroAfterAFirstByteEndsFormatOrString) {
    TextMachine t;
    t.put_string(0x3100, "a\xB0");
    // The "\xB1" at the end of the format is followed by the terminator, so it is printed alone
    // and the 0 ends the format.
    t.print_formatted("%s|\xB1", {0x3100});
    EXPECT_EQ(t.row_text(0).substr(0, 4), "a\xB0|\xB1");
    EXPECT_EQ(t.cell(4), 0);
    t.cursor_is(0, 4, 4);
}

TEST(TextFormatted, SecondByteIsReadAfterTheFirstIsPut) {
    // The format lies in row 1 of the text buffer and a scroll is pending: putting
    // the first byte scrolls row 2 up under the format, so the second byte read
    // afterwards is the 0 that was in row 2, which ends the format.
    TextMachine t;
    // 100 characters fill the screen and leave the cursor on row 5, so the next byte printed
    // scrolls first.
    t.print(std::string(100, '.'));
    const uint8_t row1[] = {0xB0, 'X', 0};
    std::memcpy(&t.m.memory[TEXT_BUFFER + 20], row1, sizeof row1);
    const uint8_t row2[] = {'Q', 0, 0};
    std::memcpy(&t.m.memory[TEXT_BUFFER + 40], row2, sizeof row2);
    push(t.m, TEXT_BUFFER + 20);
    push(t.m, 1);
    PrintFormatted(t.m);
    // 0xB0 lands alone in cell 80 and cell 81 keeps the space from the scroll, so the cursor ends
    // at (4, 1, 81) and 'X' never prints.
    EXPECT_EQ(t.cell(80), 0xB0);
    EXPECT_EQ(t.cell(81), ' ');
    t.cursor_is(4, 1, 81);
}

TEST(TextFormatted, FormatAndStringsWithoutATerminatorEnd) {
    // Memory with no 0 byte anywhere, the stack slots included: the format (and
    // each string of "%s") ends after one lap of memory instead of running on
    // for ever.
    for (const char* pattern : {"a", "\xB0\xA1", "%s"}) {
        SCOPED_TRACE(pattern);
        TextMachine t;
        const size_t n = std::strlen(pattern);
        for (unsigned i = 0; i < MEMORY_SIZE; ++i) t.m.memory[i] = uint8_t(pattern[i % n]);
        t.m.stack_index = 0;
        // Every byte of memory repeats the pattern, so the format, and any "%s" string, has no
        // terminator.
        push(t.m, 0x41414142); // the format, at 0x4142
        push(t.m, 0x01010101); // the count: the stack index drops by 4
        PrintFormatted(t.m);
        // The call pops 4 + 4 x 0x01010101 = 0x04040408 bytes. The stack index is 8 bits, so that
        // is 8, the two pushes, and it returns to 0.
        EXPECT_EQ(t.m.stack_index, 0);
        // The last cell was written, so printing went on until the screen was full.
        EXPECT_NE(t.cell(99), 0);
    }
}

TEST(TextRefresh, LargeFontTilesTheScreen) {
    TextMachine t;
    t.print("A\xB0\xA1");
    // Cells are 8 x 16 pixels with no margin. The two-byte character takes the next two cells, 16
    // pixels from x = 8.
    EXPECT_EQ(picture(t.m, 0, 0, 8, 16), half_glyph(FontSize::Large, 'A'));
    EXPECT_EQ(picture(t.m, 8, 0, 16, 16), full_glyph(FontSize::Large, 0xB0, 0xA1));
    // An empty cell (code 0) is drawn as glyph 0 rather than skipped; the last cell (4, 19) lies
    // at x = 152, y = 64.
    EXPECT_EQ(picture(t.m, 152, 64, 8, 16), half_glyph(FontSize::Large, 0));
    // The refresh leaves the drawing target on the screen.
    EXPECT_EQ(t.m.drawing.target, DrawTarget::Screen);
}

TEST(TextRefresh, MaskedRowsAreSkippedOnce) {
    TextMachine t;
    std::memset(&t.m.memory[SCREEN_MEMORY], 0xFF, PIXEL_REGION_SIZE);
    t.m.memory[TEXT_BUFFER] = 'Q';
    t.m.memory[TEXT_BUFFER + 20] = 'R';
    // Mask bit 0x80 >> row skips that row: 0x80 keeps row 0's lit pixels while row 1 is drawn, and
    // the mask is cleared afterwards.
    call(t.m, RefreshText, {0x80});
    EXPECT_EQ(picture(t.m, 0, 0, 160, 16), Picture(16, std::string(160, '#')));
    EXPECT_EQ(picture(t.m, 0, 16, 8, 16), half_glyph(FontSize::Large, 'R'));
    EXPECT_EQ(picture(t.m, 152, 64, 8, 16), half_glyph(FontSize::Large, 0));
    EXPECT_EQ(t.m.text.refresh_mask, 0);
    // Only the low byte counts: 0x48 masks rows 1 and 4, so row 0 is drawn this time.
    call(t.m, RefreshText, {0x100 | 0x48}); // rows 1 and 4
    EXPECT_EQ(picture(t.m, 0, 0, 8, 16), half_glyph(FontSize::Large, 'Q'));
    EXPECT_EQ(t.m.text.refresh_mask, 0);
}

TEST(TextRefresh, SmallFontGeometry) {
    TextMachine t;
    std::memset(&t.m.memory[SCREEN_MEMORY], 0xFF, PIXEL_REGION_SIZE);
    call(t.m, SetTextMode, {1});
    t.print('A');
    // Small cells are 6 x 12 pixels from x = 2 and y = 1, with a row pitch of 13; cell (5, 25) is
    // at x = 2 + 25 x 6 = 152 and y = 1 + 5 x 13 = 66.
    EXPECT_EQ(picture(t.m, 2, 1, 6, 12), half_glyph(FontSize::Small, 'A'));
    EXPECT_EQ(picture(t.m, 8, 1, 6, 12), half_glyph(FontSize::Small, 0));
    EXPECT_EQ(picture(t.m, 152, 66, 6, 12), half_glyph(FontSize::Small, 0)); // cell (5, 25)
    // The separator rows between text rows and the bottom rows 78 and 79 are cleared in every
    // column except 0.
    for (unsigned y : {0u, 13u, 26u, 39u, 52u, 65u, 78u, 79u})
        EXPECT_EQ(picture(t.m, 0, y, 160, 1), Picture{"#" + std::string(159, '.')}) << y;
    for (unsigned y = 0; y < 80; ++y) {
        EXPECT_TRUE(lit(t.m, SCREEN_MEMORY, 0, y)) << y; // column 0 keeps its content
        EXPECT_EQ(picture(t.m, 1, y, 1, 1), Picture{"."});
        // Columns 1, 158 and 159 lie outside the 156 pixels of cells from x = 2, so they are
        // cleared.
        EXPECT_EQ(picture(t.m, 158, y, 2, 1), Picture{".."});
    }
}

TEST(TextRefresh, SmallFontClearsSeparatorsEvenInMaskedRows) {
    TextMachine t;
    call(t.m, SetTextMode, {1});
    std::memset(&t.m.memory[SCREEN_MEMORY], 0xFF, PIXEL_REGION_SIZE);
    // 0xFC sets the six mask bits 0x80 to 0x04, one for each small-font row.
    call(t.m, RefreshText, {0xFC}); // every row masked
    EXPECT_EQ(picture(t.m, 0, 13, 160, 1), Picture{"#" + std::string(159, '.')});
    // The cell pixels inside masked rows keep their old content; only the separators were cleared.
    EXPECT_EQ(picture(t.m, 2, 1, 6, 12), Picture(12, std::string(6, '#')));
}

TEST(TextRefresh, TwoByteCharacterInTheLastCellIsCut) {
    for (bool small : {false, true}) {
        SCOPED_TRACE(small ? "small" : "large");
        TextMachine t;
        call(t.m, SetTextMode, {small ? 1u : 0u});
        const unsigned columns = t.m.text.columns;
        t.m.memory[TEXT_BUFFER + columns - 1] = 0xB0;
        t.m.memory[TEXT_BUFFER + columns] = 0xC0; // first cell of row 1
        const FontSize size = small ? FontSize::Small : FontSize::Large;
        const unsigned x = 152, y1 = small ? 14 : 16;
        const unsigned height = small ? 12 : 16, y0 = small ? 1 : 0;
        call(t.m, RefreshText, {0});
        // The first byte in the last column pairs with the first cell of the next row. The glyph,
        // 16 columns in the large font and 12 in the small, is cut to the 8 columns left on the
        // screen.
        EXPECT_EQ(picture(t.m, x, y0, 8, height), left_part(full_glyph(size, 0xB0, 0xC0), 8));
        // Row 1 still draws its first cell on its own: 0xC0 starts a two-byte
        // character with the next cell (0).
        const unsigned cx = small ? 2 : 0;
        const unsigned cw = small ? 6 : 8;
        // Row 1 still starts with 0xC0, which pairs with its own next cell (0) and fills two cells
        // there.
        EXPECT_EQ(picture(t.m, cx, y1, cw * 2, height), full_glyph(size, 0xC0, 0));
    }
}

TEST(TextRefresh, TwoByteCharacterInTheVeryLastCellReadsPastTheBuffer) {
    for (bool small : {false, true}) {
        TextMachine t;
        call(t.m, SetTextMode, {small ? 1u : 0u});
        const unsigned cells = small ? 156 : 100;
        t.m.memory[TEXT_BUFFER + cells - 1] = 0xB5;
        // This byte lies just past the font's cells, and the last cell's character takes its
        // second byte from there.
        t.m.memory[TEXT_BUFFER + cells] = 0xB6; // 0x0224 or 0x025C
        call(t.m, RefreshText, {0});
        const FontSize size = small ? FontSize::Small : FontSize::Large;
        const unsigned y = small ? 66 : 64, height = small ? 12 : 16;
        EXPECT_EQ(picture(t.m, 152, y, 8, height), left_part(full_glyph(size, 0xB5, 0xB6), 8));
    }
}

TEST(TextRefresh, UsesTheStandingMirrorSetting) {
    TextMachine t;
    t.m.drawing.mirror = true;
    t.print("A");
    // The refresh draws with the mirror setting already in place and leaves it set.
    EXPECT_EQ(picture(t.m, 0, 0, 8, 16), half_glyph(FontSize::Large, 'A', true));
    EXPECT_TRUE(t.m.drawing.mirror);
}

TEST(TextDraw, LargeFontMirrorsEachGlyphInItsCell) {
    TextMachine t;
    t.put_string(0x3000, "A\xB0\xA1Z");
    // 0x20 is the mirror bit. Each glyph is mirrored inside its own cell, while the cells still
    // advance left to right by 8, 16 and 8.
    call(t.m, DrawText, {4, 10, 0x3000, 0x80 | 0x40 | 0x20 | 1});
    EXPECT_EQ(picture(t.m, 4, 10, 8, 16), half_glyph(FontSize::Large, 'A', true));
    EXPECT_EQ(picture(t.m, 12, 10, 16, 16), full_glyph(FontSize::Large, 0xB0, 0xA1, true));
    EXPECT_EQ(picture(t.m, 28, 10, 8, 16), half_glyph(FontSize::Large, 'Z', true));
    // The mirror bit of DrawText stays in the drawing state after the call.
    EXPECT_TRUE(t.m.drawing.mirror);
}

TEST(TextDraw, SmallFontIgnoresTheMirrorBit) {
    TextMachine t;
    t.put_string(0x3000, "A\xB0\xA1");
    call(t.m, DrawText, {0, 0, 0x3000, 0x40 | 0x20 | 1});
    EXPECT_EQ(picture(t.m, 0, 0, 6, 12), half_glyph(FontSize::Small, 'A'));
    // Small cells advance by 6 and 12 pixels, and the 0x20 bit leaves the glyphs unmirrored.
    EXPECT_EQ(picture(t.m, 6, 0, 12, 12), full_glyph(FontSize::Small, 0xB0, 0xA1));
}

TEST(TextDraw, LoneFirstByteTakesTheZeroAndGoesOn) {
    TextMachine t;
    const uint8_t text[] = {0xB0, 0, 'A', 0};
    std::memcpy(&t.m.memory[0x3000], text, sizeof text);
    call(t.m, DrawText, {0, 0, 0x3000, 0xC1});
    // DrawText pairs 0xB0 with the 0 as its second byte and goes on to 'A' at x = 16, whereas
    // PrintFormatted stops at such a 0.
    EXPECT_EQ(picture(t.m, 0, 0, 16, 16), full_glyph(FontSize::Large, 0xB0, 0));
    EXPECT_EQ(picture(t.m, 16, 0, 8, 16), half_glyph(FontSize::Large, 'A'));
}

TEST(TextDraw, TargetModeAndRightEdge) {
    TextMachine t;
    t.put_string(0x3000, std::string(30, 'W'));
    // Without 0x40 the glyphs go to the graphics buffer. From x = 150 the first 'W' fits its 6
    // columns, the second shows 4, and the rest lie beyond the edge.
    call(t.m, DrawText, {150, 0, 0x3000, 0x01}); // graphics buffer, small font
    EXPECT_EQ(picture(t.m, 150, 0, 6, 12, GRAPHICS_BUFFER), half_glyph(FontSize::Small, 'W'));
    EXPECT_EQ(picture(t.m, 156, 0, 4, 12, GRAPHICS_BUFFER),
              left_part(half_glyph(FontSize::Small, 'W'), 4));
    EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 0u);
    // DrawText leaves the text cursor and the text buffer untouched.
    EXPECT_EQ(t.m.text.cursor_position, 0);
    EXPECT_EQ(t.cell(0), 0);

    TextMachine off;
    off.put_string(0x3000, "W");
    // At x = 160 nothing is visible, and the scratch stays 0, so no glyph was fetched.
    call(off.m, DrawText, {160, 0, 0x3000, 0xC1});
    EXPECT_EQ(lit_count(off.m, SCREEN_MEMORY), 0u);
    EXPECT_EQ(off.m.memory[GLYPH_SCRATCH], 0);
}

TEST(TextDraw, CombiningBlockModeAndWrappedY) {
    TextMachine t;
    std::memset(&t.m.memory[SCREEN_MEMORY], 0xFF, PIXEL_REGION_SIZE);
    t.put_string(0x3000, "A");
    // Low bits 5 combine by XOR, so on an all-lit screen the glyph appears inverted.
    call(t.m, DrawText, {0, 0, 0x3000, 0xC0 | 5}); // XOR
    Picture want = half_glyph(FontSize::Large, 'A');
    for (std::string& row : want)
        for (char& c : row) c = c == '#' ? '.' : '#';
    EXPECT_EQ(picture(t.m, 0, 0, 8, 16), want);

    TextMachine top;
    top.put_string(0x3000, "A");
    // The y argument 250 acts as 250 - 256 = -6, so glyph rows 6 to 15 show at screen rows 0 to 9.
    call(top.m, DrawText, {0, 250, 0x3000, 0xC1}); // y = -6: the lower ten rows show
    const Picture glyph = half_glyph(FontSize::Large, 'A');
    EXPECT_EQ(picture(top.m, 0, 0, 8, 10), Picture(glyph.begin() + 6, glyph.end()));
}

// ---- The text screen against a plain model of its cursor rules.

// Cells, cursor and deferred scroll written out step by step as the rules read.
struct ScreenModel {
    // Starts in the large font's 20 x 5 geometry; the test switches it to 26 x 6 for small-font
    // runs.
    unsigned columns = 20, rows = 5, column = 0, row = 0, position = 0;
    std::array<uint8_t, TEXT_BUFFER_SIZE> cells{};

    // Moves every row up one, fills the last row with spaces and puts the cursor at its start.
    void scroll() {
        for (unsigned i = 0; i < (rows - 1) * columns; ++i) cells[i] = cells[i + columns];
        for (unsigned i = 0; i < columns; ++i) cells[(rows - 1) * columns + i] = ' ';
        column = 0;
        row = rows - 1;
        position = row * columns;
    }
    void put(uint8_t c) {
        // A wrap leaves row equal to rows, and the scroll waits for the next byte of any kind, a
        // carriage return included.
        if (row >= rows) scroll();
        if (c == 13) return;
        // A line feed on the last row scrolls at once instead of waiting.
        if (c == 10) {
            column = 0;
            row = row + 1;
            if (row < rows)
                position = row * columns;
            else
                scroll();
            return;
        }
        // Tab stores a space; every other byte, 0 and lone first bytes included, takes one cell as
        // it is.
        cells[position] = c == 9 ? ' ' : c;
        position = position + 1;
        column = column + 1;
        // Position needs no reset here: having advanced once per byte, it already equals (row + 1)
        // x columns.
        if (column == columns) {
            column = 0;
            row = row + 1;
        }
    }
};

TEST(TextCursor, RandomPrintsMatchTheModel) {
    std::mt19937 rng(77);
    for (unsigned run = 0; run < 6; ++run) {
        TextMachine t;
        ScreenModel model;
        // Odd runs use the small font, so three runs cover each font.
        if (run % 2) {
            call(t.m, SetTextMode, {1});
            model.columns = 26;
            model.rows = 6;
        }
        for (unsigned k = 0; k < 300; ++k) {
            // About one step in 50 moves the cursor; the model clamps the same way SetCursor does.
            if (rng() % 50 == 0) {
                const unsigned r = rng() % 8, c = rng() % 30;
                call(t.m, SetCursor, {r, c});
                model.row = std::min(r, model.rows - 1);
                model.column = std::min(c, model.columns - 1);
                model.position = model.row * model.columns + model.column;
                continue;
            }
            const uint8_t choices[] = {'a', 'b', 9, 10, 13, 0xB0, 0};
            // Two thirds of the bytes come from the list of special and plain bytes, the rest are
            // random.
            const uint8_t c = rng() % 3 ? choices[rng() % std::size(choices)] : uint8_t(rng());
            t.print(c);
            model.put(c);
            ASSERT_EQ(t.m.text.cursor_row, model.row) << run << ' ' << k;
            ASSERT_EQ(t.m.text.cursor_column, model.column) << run << ' ' << k;
            ASSERT_EQ(t.m.text.cursor_position, model.position) << run << ' ' << k;
            // The whole buffer is compared after every byte, so a wrong cell is caught at the step
            // that wrote it.
            ASSERT_EQ(0,
                      std::memcmp(&t.m.memory[TEXT_BUFFER], model.cells.data(), TEXT_BUFFER_SIZE))
                << run << ' ' << k;
        }
    }
}

// ---- Hostile arguments: every handler, many times, on random memory.

TEST(TextHostile, RandomArgumentsStayInsideMemoryAndKeepTheCursorSane) {
    struct Handler {
        SystemFunction function;
        // Slots each handler pops; PrintFormatted's own count is read from the top slot.
        unsigned fixed_slots; // popped; PrintFormatted pops its count and more
    };
    const Handler handlers[] = {{PrintChar, 1},   {PrintFormatted, 1}, {SetTextMode, 1},
                                {RefreshText, 1}, {DrawText, 4},       {SetCursor, 2}};
    const uint32_t edges[] = {0, 0xFF, 0xFFFF, 0xFFFE, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFF};
    std::mt19937 rng(2024);
    TextMachine t;
    for (unsigned i = 0; i < MEMORY_SIZE; ++i)
        t.m.memory[i] = (rng() % 4 == 0) ? 0 : static_cast<uint8_t>(rng());
    auto value = [&] {
        switch (rng() % 4) {
        case 0: return edges[rng() % std::size(edges)];
        case 1: return static_cast<uint32_t>(rng() % 8);
        default: return static_cast<uint32_t>(rng());
        }
    };
    for (unsigned round = 0; round < 4000; ++round) {
        const Handler& h = handlers[rng() % std::size(handlers)];
        // Six values cover DrawText's four arguments, and any fewer a handler needs are taken from
        // the top.
        for (unsigned k = 0; k < 6; ++k) push(t.m, value());
        const uint8_t before = t.m.stack_index;
        // The top slot before the call, read with the 8-bit index wrapping, which is
        // PrintFormatted's count.
        const uint32_t count = read32(t.m, uint16_t(STACK_BASE + uint8_t(before - 4)));
        h.function(t.m);
        const uint8_t popped =
            h.function == PrintFormatted ? uint8_t(4 + 4 * count) : uint8_t(4 * h.fixed_slots);
        ASSERT_EQ(t.m.stack_index, uint8_t(before - popped)) << round;
        const TextState& s = t.m.text;
        ASSERT_EQ(s.columns, s.small_font ? 26 : 20);
        ASSERT_EQ(s.rows, s.small_font ? 6 : 5);
        ASSERT_LT(s.cursor_column, s.columns);
        // The row may equal rows while a scroll is pending.
        ASSERT_LE(s.cursor_row, s.rows);
        ASSERT_EQ(s.cursor_position, s.cursor_row * s.columns + s.cursor_column) << round;
        // Every handler leaves the refresh mask at 0.
        ASSERT_EQ(s.refresh_mask, 0);
    }
}

// ---- Golden screenshots drawn with the real font file. Each golden is a binary
// PBM (P4) picture of screen memory, whose rows have the same layout. Run with
// ORV_UPDATE_GOLDEN=1 to rewrite them after an intended change.

const FontTables* real_fonts() {
    static const std::unique_ptr<FontTables> fonts = [] {
        auto f = std::make_unique<FontTables>();
        // If the font file cannot be loaded the pointer is reset to null, which makes the golden
        // test skip.
        if (!load_font_file(*f, ORV_TEST_DIR "/../assets/mrvsim.dat")) f.reset();
        return f;
    }();
    return fonts.get();
}

std::string screen_as_pbm(const Machine& m) {
    std::string pbm = "P4\n160 80\n";
    // The header gives 160 x 80 pixels, and the pixels follow as screen memory holds them.
    pbm.append(reinterpret_cast<const char*>(&m.memory[SCREEN_MEMORY]), PIXEL_REGION_SIZE);
    return pbm;
}

void expect_golden(const Machine& m, const std::string& name) {
    const std::string path = ORV_TEST_DIR "/golden/text/" + name + ".pbm";
    const std::string actual = screen_as_pbm(m);
    // With the variable set, the golden is rewritten and nothing is compared.
    if (std::getenv("ORV_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden " << path;
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    // The whole file, header included, must match byte for byte.
    EXPECT_TRUE(expected == actual) << name << " differs from " << path;
}

struct GoldenScreen {
    const char* name;
    uint32_t font; // SetTextMode argument
    const char* format;
    std::initializer_list<uint32_t> values;
    // Stored at 0x3100 because print_formatted puts the format at 0x3000.
    const char* string_value; // at 0x3100, the value of "%s"
};

TEST(TextGolden, TextScreensWithTheRealFont) {
    if (!real_fonts()) GTEST_SKIP() << "assets/mrvsim.dat not found";
    const GoldenScreen screens[] = {
        {"ascii_large",
         0,
         "Hello, world!\nScore: %d\tName: %s\nLast cell wraps.%c%%",
         {uint32_t(-42), 0x3100, 'Z'},
         "Ann"},
        {"ascii_small",
         1,
         "The quick brown fox jumps over the lazy dog. 0123456789\n"
         "!\"#$%%&'()*+,-./:;<=>?@[\\]^_`{|}~\n%s %d",
         {0x3100, uint32_t(INT32_MIN)},
         "Small font"},
        // Hello, world! / Chinese characters display test / mixed text, with a
        // two-byte character that would start in the last column.
        {"chinese_large",
         0,
         "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA3\xA1\n%s\nABC\xD6\xD0\xCE\xC4%d"
         "\xBB\xEC\xC5\xC5\n1234567890123456789\xB4\xF3\xD7\xD6",
         {0x3100, 123},
         "\xBA\xBA\xD7\xD6\xCF\xD4\xCA\xBE\xB2\xE2\xCA\xD4"},
        {"chinese_small",
         1,
         "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA3\xA1\n%s\nABC\xD6\xD0\xCE\xC4%d"
         "\xBB\xEC\xC5\xC5\n\xD0\xA1\xD7\xD6\xCC\xE5\xA3\xBA\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4"
         "\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE",
         {0x3100, 123},
         "\xBA\xBA\xD7\xD6\xCF\xD4\xCA\xBE\xB2\xE2\xCA\xD4"},
    };
    for (const GoldenScreen& s : screens) {
        SCOPED_TRACE(s.name);
        TextMachine t;
        // The real font replaces the pattern tables before the mode is set and anything is
        // printed.
        t.m.fonts = real_fonts();
        call(t.m, SetTextMode, {s.font});
        t.put_string(0x3100, s.string_value);
        t.print_formatted(s.format, s.values);
        expect_golden(t.m, s.name);
    }
}

} // namespace
} // namespace orv::test
