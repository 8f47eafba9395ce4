// System functions of screen memory and the graphics buffer: blocks, points,
// lines, boxes, flood fill, and the whole-buffer operations.
#include <algorithm>
#include <utility>

#include "syslib/drawing_primitives.h"
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

namespace {

constexpr uint8_t SCREEN_WIDTH = 160;
constexpr uint8_t SCREEN_HEIGHT = 80;
constexpr uint8_t ROW_BYTES = 20;
constexpr uint8_t LAST_COLUMN = SCREEN_WIDTH - 1;
constexpr uint8_t LAST_ROW = SCREEN_HEIGHT - 1;

// Bit 6 of the mode argument picks the region. The block, box and fill functions
// take it as "screen"; the point and line functions as "graphics buffer".
DrawTarget screen_when_bit6(uint8_t mode) {
    return (mode & 0x40) ? DrawTarget::Screen : DrawTarget::Graphics;
}
DrawTarget graphics_when_bit6(uint8_t mode) {
    return (mode & 0x40) ? DrawTarget::Graphics : DrawTarget::Screen;
}

void set_shape_settings(Machine& m, DrawTarget target, uint8_t mode) {
    m.drawing.target = target;
    m.drawing.mode = mode & 3;
}

struct Box {
    uint8_t x0, y0, x1, y1;
};

// Pops x0, y0, x1, y1 (pushed in that order).
Box pop_box(Machine& m) {
    Box b{};
    b.y1 = pop_u8(m);
    b.x1 = pop_u8(m);
    b.y0 = pop_u8(m);
    b.x0 = pop_u8(m);
    return b;
}

// Sorts each axis, then clamps to the last column and row (not clipping: a box
// reaching past the right edge gets its right edge in column 159).
Box normalise(Box b) {
    if (b.x1 < b.x0) std::swap(b.x0, b.x1);
    if (b.y1 < b.y0) std::swap(b.y0, b.y1);
    b.x0 = std::min(b.x0, LAST_COLUMN);
    b.x1 = std::min(b.x1, LAST_COLUMN);
    b.y0 = std::min(b.y0, LAST_ROW);
    b.y1 = std::min(b.y1, LAST_ROW);
    return b;
}

void fill_box(Machine& m, Box b) {
    for (unsigned y = b.y0; y <= b.y1; ++y) horizontal_span(m, uint8_t(y), b.x0, b.x1);
}

// Corners are plotted twice, so in invert mode they end unchanged.
void outline_box(Machine& m, Box b) {
    horizontal_span(m, b.y0, b.x0, b.x1);
    vertical_span(m, b.x0, b.y0, b.y1);
    vertical_span(m, b.x1, b.y0, b.y1);
    horizontal_span(m, b.y1, b.x0, b.x1);
}

bool pixel_set(const Machine& m, uint16_t region, uint8_t x, uint8_t y) {
    return read8(m, uint16_t(region + y * ROW_BYTES + x / 8)) & (0x80u >> (x % 8));
}

// Flood-fill scans on row r of the region. Column 0 is never tested.
uint8_t scan_left(const Machine& m, uint16_t region, uint8_t from, uint8_t r) {
    if (from == 0) return 1;
    uint8_t x = uint8_t(from - 1);
    while (x != 0 && !pixel_set(m, region, x, r)) --x;
    return uint8_t(x + 1);
}

uint8_t scan_right(const Machine& m, uint16_t region, uint8_t from, uint8_t r) {
    unsigned x = from + 1u;
    while (x < SCREEN_WIDTH && !pixel_set(m, region, uint8_t(x), r)) ++x;
    return uint8_t(std::min<unsigned>(x - 1, LAST_COLUMN));
}

// The smallest clear column in left .. right of row r, or -1.
int first_clear(const Machine& m, uint16_t region, uint8_t left, uint8_t right, uint8_t r) {
    for (unsigned x = left; x <= right; ++x)
        if (!pixel_set(m, region, uint8_t(x), r)) return int(x);
    return -1;
}

// Fills row r from the run found under [left, right] of the row before; false
// when that row has no clear pixel there.
bool fill_next_row(Machine& m, uint16_t region, uint8_t& left, uint8_t& right, uint8_t r) {
    const int f = first_clear(m, region, left, right, r);
    if (f < 0) return false;
    left = scan_left(m, region, uint8_t(f), r);
    right = scan_right(m, region, left, r);
    horizontal_span(m, r, left, right);
    return true;
}

} // namespace

void PutBlock(Machine& m) {
    const uint16_t address = pop_address(m);
    const uint8_t mode = pop_u8(m);
    const uint8_t height = pop_u8(m);
    const uint8_t width = pop_u8(m);
    const uint8_t y = pop_u8(m);
    const uint8_t x = pop_u8(m);
    m.drawing.target = screen_when_bit6(mode);
    m.drawing.mirror = (mode & 0x20) != 0;
    m.drawing.mode = mode & 0x0F;
    blit(m, x, y, width, height, address);
}

void ShowGraphics(Machine& m) {
    std::copy_n(m.memory.begin() + GRAPHICS_BUFFER, PIXEL_REGION_SIZE,
                m.memory.begin() + SCREEN_MEMORY);
}

void FillBox(Machine& m) {
    const uint8_t mode = pop_u8(m);
    const Box box = pop_box(m);
    set_shape_settings(m, screen_when_bit6(mode), mode);
    fill_box(m, normalise(box));
}

void DrawBox(Machine& m) {
    const uint8_t mode = pop_u8(m);
    const Box box = pop_box(m);
    set_shape_settings(m, screen_when_bit6(mode), mode);
    outline_box(m, normalise(box));
}

void ClearGraphics(Machine& m) {
    std::fill_n(m.memory.begin() + GRAPHICS_BUFFER, PIXEL_REGION_SIZE, uint8_t{0});
}

void DrawPoint(Machine& m) {
    const uint8_t mode = pop_u8(m);
    const uint8_t y = pop_u8(m);
    const uint8_t x = pop_u8(m);
    set_shape_settings(m, graphics_when_bit6(mode), mode);
    plot_shape_pixel(m, x, y);
}

// Reads screen memory with no bounds test: coordinates past the screen read the
// memory that the address formula reaches.
void GetPoint(Machine& m) {
    const uint8_t y = pop_u8(m);
    const uint8_t x = pop_u8(m);
    const uint16_t address = static_cast<uint16_t>(SCREEN_MEMORY + x / 8 + y * ROW_BYTES);
    m.a = read8(m, address) & (0x80u >> (x % 8));
    push_a(m);
}

// All stepping quantities are 8-bit and wrap; off-screen pixels are skipped by the
// shape pixel rule.
void DrawLine(Machine& m) {
    const uint8_t mode = pop_u8(m);
    uint8_t y1 = pop_u8(m);
    uint8_t x1 = pop_u8(m);
    uint8_t y0 = pop_u8(m);
    uint8_t x0 = pop_u8(m);
    set_shape_settings(m, graphics_when_bit6(mode), mode);
    if (x0 == x1) {
        vertical_span(m, x0, y0, y1);
        return;
    }
    if (y0 == y1) {
        horizontal_span(m, y0, x0, x1);
        return;
    }
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const uint8_t dx = uint8_t(x1 - x0);
    const uint8_t dy = y0 < y1 ? uint8_t(y1 - y0) : uint8_t(y0 - y1);
    const uint8_t sy = y0 < y1 ? 1 : 0xFF;
    const uint8_t n = std::max(dx, dy);
    uint8_t ex = 0, ey = 0, x = x0, y = y0;
    for (unsigned k = 0; k <= n; ++k) {
        plot_shape_pixel(m, x, y);
        ex = uint8_t(ex + dx);
        ey = uint8_t(ey + dy);
        if (ex >= n) {
            ex = uint8_t(ex - n);
            x = uint8_t(x + 1);
        }
        if (ey >= n) {
            ey = uint8_t(ey - n);
            y = uint8_t(y + sy);
        }
    }
}

void DrawRect(Machine& m) {
    const uint8_t mode = pop_u8(m);
    const uint8_t fill = pop_u8(m);
    const Box box = normalise(pop_box(m));
    set_shape_settings(m, DrawTarget::Screen, mode);
    if (fill != 0)
        fill_box(m, box);
    else
        outline_box(m, box);
}

void ShiftGraphics(Machine& m) {
    const uint8_t operation = pop_u8(m);
    uint8_t* buffer = m.memory.data() + GRAPHICS_BUFFER;
    const auto& reversal = m.drawing.bit_reversal;
    switch (operation) {
    case 0: // one pixel left, row by row
        for (unsigned r = 0; r < SCREEN_HEIGHT; ++r) {
            uint8_t* row = buffer + r * ROW_BYTES;
            for (unsigned i = 0; i < ROW_BYTES; ++i) {
                const uint8_t carry = i + 1 < ROW_BYTES ? uint8_t(row[i + 1] >> 7) : 0;
                row[i] = uint8_t((row[i] << 1) | carry);
            }
        }
        break;
    case 1: // one pixel right, row by row
        for (unsigned r = 0; r < SCREEN_HEIGHT; ++r) {
            uint8_t* row = buffer + r * ROW_BYTES;
            for (unsigned i = ROW_BYTES; i-- > 0;) {
                const uint8_t carry = i > 0 ? uint8_t(row[i - 1] << 7) : 0;
                row[i] = uint8_t((row[i] >> 1) | carry);
            }
        }
        break;
    case 4: // left-right mirror
        for (unsigned r = 0; r < SCREEN_HEIGHT; ++r) {
            uint8_t* row = buffer + r * ROW_BYTES;
            for (unsigned i = 0; i < ROW_BYTES / 2; ++i) {
                const uint8_t left = row[i];
                row[i] = reversal[row[ROW_BYTES - 1 - i]];
                row[ROW_BYTES - 1 - i] = reversal[left];
            }
        }
        break;
    case 5: // top-bottom mirror
        for (unsigned r = 0; r < SCREEN_HEIGHT / 2; ++r)
            std::swap_ranges(buffer + r * ROW_BYTES, buffer + (r + 1) * ROW_BYTES,
                             buffer + (LAST_ROW - r) * ROW_BYTES);
        break;
    default: break;
    }
}

// Copies whole bytes with no clipping: rows past the region continue into the
// memory after it; every address wraps at 0x10000. A height of 0 copies 256 rows.
void GetBlock(Machine& m) {
    const uint16_t address = pop_address(m);
    const uint8_t mode = pop_u8(m);
    uint8_t rows = pop_u8(m);
    const uint8_t width = pop_u8(m);
    const uint8_t y = pop_u8(m);
    const uint8_t x = pop_u8(m);
    const uint16_t region =
        screen_when_bit6(mode) == DrawTarget::Screen ? SCREEN_MEMORY : GRAPHICS_BUFFER;
    const unsigned bpr = width / 8u;
    uint16_t src = static_cast<uint16_t>(region + x / 8 + y * ROW_BYTES);
    uint16_t dst = address;
    do {
        for (unsigned k = 0; k < bpr; ++k)
            write8(m, uint16_t(dst + k), read8(m, uint16_t(src + k)));
        src = static_cast<uint16_t>(src + ROW_BYTES);
        dst = static_cast<uint16_t>(dst + bpr);
        rows = uint8_t(rows - 1);
    } while (rows != 0);
}

// Fills the run of clear pixels around (x, y), then row by row upward and downward
// one run per row, each found from the run of the row before: an area that widens
// past an obstacle is filled only along that single run.
void FloodFill(Machine& m) {
    const uint8_t mode = pop_u8(m);
    const uint8_t y = pop_u8(m);
    const uint8_t x = pop_u8(m);
    set_shape_settings(m, screen_when_bit6(mode), 1);
    if (x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return;
    const uint16_t region = target_region(m);

    const uint8_t left0 = scan_left(m, region, x, y);
    const uint8_t right0 = scan_right(m, region, left0, y);
    horizontal_span(m, y, left0, right0);

    uint8_t left = left0, right = right0;
    for (uint8_t r = y; r > 0;)
        if (!fill_next_row(m, region, left, right, --r)) break;

    left = left0;
    right = right0;
    for (uint8_t r = uint8_t(y + 1); r < SCREEN_HEIGHT; ++r)
        if (!fill_next_row(m, region, left, right, r)) break;
}

} // namespace orv
