// The text screen and text drawing: glyph drawing through the glyph scratch, the
// text cursor with its wrap and deferred scroll, the refresh of the text buffer in
// both fonts, and the system functions PrintChar, PrintFormatted, SetTextMode,
// RefreshText, DrawText and SetCursor.
#include <charconv>
#include <cstring>

#include "syslib/drawing_primitives.h"
#include "syslib/fonts.h"
#include "syslib/memory_blocks.h"
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

namespace {

constexpr uint8_t BLOCK_COPY = 1;
constexpr uint8_t SHAPE_CLEAR = 0;
constexpr uint8_t LARGE_COLUMNS = 20, LARGE_ROWS = 5;
constexpr uint8_t SMALL_COLUMNS = 26, SMALL_ROWS = 6;

// Copies a glyph (or, without one, a blank) to the glyph scratch and blits it
// from there with the current drawing settings.
void draw_glyph(Machine& m, uint8_t x, uint8_t y, const GlyphTableLayout& layout,
                const uint8_t* glyph) {
    const unsigned bytes = layout.glyph_bytes();
    for (unsigned k = 0; k < bytes; ++k)
        write8(m, static_cast<uint16_t>(GLYPH_SCRATCH + k), glyph ? glyph[k] : 0);
    blit(m, x, y, layout.width, layout.height, GLYPH_SCRATCH);
}

void draw_half_width(Machine& m, uint8_t x, uint8_t y, FontSize size, uint8_t code) {
    const uint8_t* glyph = m.fonts ? m.fonts->half_width(size, code) : nullptr;
    draw_glyph(m, x, y, half_width_layout(size), glyph);
}

// A code whose glyph number falls outside the table draws a blank cell.
void draw_full_width(Machine& m, uint8_t x, uint8_t y, FontSize size, uint8_t h, uint8_t l) {
    const uint8_t* glyph =
        m.fonts ? m.fonts->full_width(size, full_width_glyph_number(h, l)) : nullptr;
    draw_glyph(m, x, y, full_width_layout(size), glyph);
}

uint16_t cell_address(unsigned index) { return static_cast<uint16_t>(TEXT_BUFFER + index); }

void scroll(Machine& m) {
    TextState& t = m.text;
    const unsigned columns = t.columns;
    const unsigned last_row = t.rows - 1u;
    uint8_t* cells = &m.memory[TEXT_BUFFER];
    std::memmove(cells, cells + columns, last_row * columns);
    std::memset(cells + last_row * columns, ' ', columns);
    t.cursor_column = 0;
    t.cursor_row = static_cast<uint8_t>(last_row);
    t.cursor_position = static_cast<uint16_t>(last_row * columns);
}

// The work a scroll counts for in a call's budget: more than a character (it moves the
// whole buffer), yet little enough that thousands of lines still fit in one call.
constexpr uint32_t SCROLL_WORK = 8;

// Puts one byte on the text screen at the cursor. A wrap past the last row only
// moves the cursor below the screen; the scroll waits for the next character.
// Returns the work done: one for the cell, SCROLL_WORK for a scroll.
uint32_t put_char(Machine& m, uint8_t c) {
    TextState& t = m.text;
    uint32_t written = 0;
    if (t.cursor_row >= t.rows) {
        scroll(m);
        written += SCROLL_WORK;
    }
    if (c == '\r') return written;
    if (c == '\n') {
        t.cursor_column = 0;
        ++t.cursor_row;
        if (t.cursor_row < t.rows) {
            t.cursor_position = static_cast<uint16_t>(t.cursor_row * t.columns);
        } else {
            scroll(m);
            written += SCROLL_WORK;
        }
        return written;
    }
    if (c == '\t') c = ' ';
    write8(m, cell_address(t.cursor_position), c);
    ++t.cursor_position;
    if (++t.cursor_column >= t.columns) {
        t.cursor_column = 0;
        ++t.cursor_row;
    }
    return written + 1;
}

// A two-byte character whose first byte has just been read; `next` is the
// address of its second byte. A character never starts in the last column: a
// space goes there first. The second byte is read only after the first is put
// (the puts may move the text buffer it lies in); a 0 there is not put, and
// false is returned. `written` grows by the bytes of the text buffer written.
bool put_two_byte(Machine& m, uint8_t first, uint16_t next, uint32_t& written) {
    if (m.text.cursor_column + 1 >= m.text.columns) written += put_char(m, ' ');
    written += put_char(m, first);
    const uint8_t second = read8(m, next);
    if (second == 0) return false;
    written += put_char(m, second);
    return true;
}

void refresh_large(Machine& m) {
    for (unsigned r = 0; r < LARGE_ROWS; ++r) {
        if (m.text.refresh_mask & (0x80u >> r)) continue;
        const uint8_t y = static_cast<uint8_t>(16 * r);
        for (unsigned i = 0; i < LARGE_COLUMNS; ++i) {
            const unsigned cell = r * LARGE_COLUMNS + i;
            const uint8_t x = static_cast<uint8_t>(8 * i);
            const uint8_t c = read8(m, cell_address(cell));
            if (c < 0x80) {
                draw_half_width(m, x, y, FontSize::Large, c);
            } else {
                draw_full_width(m, x, y, FontSize::Large, c, read8(m, cell_address(cell + 1)));
                ++i;
            }
        }
    }
}

void refresh_small(Machine& m) {
    // Separator rows and the side columns, cleared with shape pixels so that
    // column 0 keeps whatever it holds.
    m.drawing.mode = SHAPE_CLEAR;
    static constexpr uint8_t kSeparatorRows[] = {0, 13, 26, 39, 52, 65, 78, 79};
    for (uint8_t y : kSeparatorRows)
        for (unsigned x = 0; x < 160; ++x) plot_shape_pixel(m, static_cast<uint8_t>(x), y);
    for (unsigned y = 0; y < 80; ++y)
        for (uint8_t x : {uint8_t{1}, uint8_t{158}, uint8_t{159}})
            plot_shape_pixel(m, x, static_cast<uint8_t>(y));

    m.drawing.mode = BLOCK_COPY;
    for (unsigned r = 0; r < SMALL_ROWS; ++r) {
        if (m.text.refresh_mask & (0x80u >> r)) continue;
        const uint8_t y = static_cast<uint8_t>(13 * r + 1);
        for (unsigned i = 0; i < SMALL_COLUMNS; ++i) {
            const unsigned cell = r * SMALL_COLUMNS + i;
            const uint8_t x = static_cast<uint8_t>(6 * i + 2);
            const uint8_t c = read8(m, cell_address(cell));
            if (c < 0x80) {
                draw_half_width(m, x, y, FontSize::Small, c);
            } else {
                draw_full_width(m, x, y, FontSize::Small, c, read8(m, cell_address(cell + 1)));
                ++i;
            }
        }
    }
}

// Redraws the text buffer into screen memory in copy mode, with whatever mirror
// setting the last PutBlock or DrawText left, skipping the rows of the mask.
void refresh(Machine& m) {
    m.drawing.target = DrawTarget::Screen;
    m.drawing.mode = BLOCK_COPY;
    if (m.text.small_font)
        refresh_small(m);
    else
        refresh_large(m);
    m.text.refresh_mask = 0;
}

// The work one PrintFormatted may do: every byte read from the format or a string
// and every character put in the text buffer counts one, a scroll SCROLL_WORK. One
// lap of memory is thousands of lines, far beyond any screenful, and it keeps a
// format of endless strings, numbers or line feeds within a short instruction. Where the budget runs out the call ends
// as if a 0 stood there (a number or two-byte character already begun is put whole),
// and the screen is refreshed as always.
struct Budget {
    uint32_t left = MEMORY_SCAN_LIMIT;
    void spend(uint32_t work) { left = left > work ? left - work : 0; }
    bool spent() const { return left == 0; }
};

// Puts the bytes of a NUL-terminated string, two-byte characters kept whole, until
// its 0 or the end of the call's budget.
void put_string(Machine& m, uint16_t address, Budget& budget) {
    while (!budget.spent()) {
        const uint8_t c = read8(m, address++);
        budget.spend(1);
        if (c == 0) return;
        if (c < 0x80) {
            budget.spend(put_char(m, c));
        } else {
            uint32_t written = 1; // the second byte's read
            const bool whole = put_two_byte(m, c, address, written);
            budget.spend(written);
            if (!whole) return;
            ++address;
        }
    }
}

void put_decimal(Machine& m, int32_t value, Budget& budget) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    for (const char* p = digits; p != result.ptr; ++p)
        budget.spend(put_char(m, static_cast<uint8_t>(*p)));
}

} // namespace

void PrintChar(Machine& m) {
    pop_a(m);
    put_char(m, static_cast<uint8_t>(m.a));
    refresh(m);
}

void PrintFormatted(Machine& m) {
    const uint32_t count = pop(m);
    // The format address lies count slots below the count, the values above it;
    // all of them count as taken.
    m.stack_index = static_cast<uint8_t>(m.stack_index - 4 * count);
    uint8_t slot = m.stack_index;
    uint16_t format = static_cast<uint16_t>(read32(m, static_cast<uint16_t>(STACK_BASE + slot)));
    // The next value: one slot further up the ring, whatever it holds.
    auto next_value = [&m, &slot]() {
        slot = static_cast<uint8_t>(slot + 4);
        return read32(m, static_cast<uint16_t>(STACK_BASE + slot));
    };

    Budget budget;
    while (!budget.spent()) {
        const uint8_t c = read8(m, format++);
        budget.spend(1);
        if (c == 0) break;
        if (c == '%') {
            if (budget.spent()) break;
            const uint8_t conversion = read8(m, format++);
            budget.spend(1);
            if (conversion == 0) break;
            if (conversion == 'd')
                put_decimal(m, static_cast<int32_t>(next_value()), budget);
            else if (conversion == 'c')
                budget.spend(put_char(m, static_cast<uint8_t>(next_value())));
            else if (conversion == 's')
                put_string(m, static_cast<uint16_t>(next_value()), budget);
            else // "%%" and any unknown conversion print the byte
                budget.spend(put_char(m, conversion));
        } else if (c < 0x80) {
            budget.spend(put_char(m, c));
        } else {
            uint32_t written = 1; // the second byte's read
            const bool whole = put_two_byte(m, c, format, written);
            budget.spend(written);
            if (!whole) break;
            ++format;
        }
    }
    refresh(m);
}

void SetTextMode(Machine& m) {
    pop_a(m);
    TextState& t = m.text;
    t.small_font = static_cast<uint8_t>(m.a) != 0;
    t.columns = t.small_font ? SMALL_COLUMNS : LARGE_COLUMNS;
    t.rows = t.small_font ? SMALL_ROWS : LARGE_ROWS;
    t.cursor_column = 0;
    t.cursor_row = 0;
    t.cursor_position = 0;
    std::memset(&m.memory[TEXT_BUFFER], 0, TEXT_BUFFER_SIZE);
}

void RefreshText(Machine& m) {
    pop_a(m);
    m.text.refresh_mask = static_cast<uint8_t>(m.a);
    refresh(m);
}

void DrawText(Machine& m) {
    const uint8_t mode = static_cast<uint8_t>(pop(m));
    uint16_t address = static_cast<uint16_t>(pop(m));
    const uint8_t y = static_cast<uint8_t>(pop(m));
    unsigned x = static_cast<uint8_t>(pop(m));

    const FontSize size = (mode & 0x80) ? FontSize::Large : FontSize::Small;
    m.drawing.target = (mode & 0x40) ? DrawTarget::Screen : DrawTarget::Graphics;
    m.drawing.mirror = (mode & 0x20) != 0;
    m.drawing.mode = mode & 0x0F;

    const unsigned half_advance = half_width_layout(size).width;
    const unsigned full_advance = full_width_layout(size).width;
    while (x < 160) {
        const uint8_t c = read8(m, address++);
        if (c == 0) break;
        if (c < 0x80) {
            draw_half_width(m, static_cast<uint8_t>(x), y, size, c);
            x += half_advance;
        } else {
            // The second byte is taken whatever it is, a 0 included.
            draw_full_width(m, static_cast<uint8_t>(x), y, size, c, read8(m, address++));
            x += full_advance;
        }
    }
}

void SetCursor(Machine& m) {
    pop_operands(m); // A: row, B: column
    TextState& t = m.text;
    uint8_t row = static_cast<uint8_t>(m.a);
    uint8_t column = static_cast<uint8_t>(m.b);
    if (column >= t.columns) column = static_cast<uint8_t>(t.columns - 1);
    if (row >= t.rows) row = static_cast<uint8_t>(t.rows - 1);
    t.cursor_row = row;
    t.cursor_column = column;
    t.cursor_position = static_cast<uint16_t>(row * t.columns + column);
}

} // namespace orv
