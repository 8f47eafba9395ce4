// The two pixel-write rules (shape pixels and block pixels), spans, and block
// drawing, shared by the drawing, circle and text functions.
#include "syslib/drawing_primitives.h"

#include <algorithm>

#include "vm/machine.h"

namespace orv {

namespace {

constexpr unsigned SCREEN_WIDTH = 160;
constexpr unsigned SCREEN_HEIGHT = 80;
constexpr unsigned ROW_BYTES = 20;

// The byte that holds pixel (x, y) of the region at base, and its bit.
uint16_t pixel_address(uint16_t base, unsigned x, unsigned y) {
    return static_cast<uint16_t>(base + y * ROW_BYTES + x / 8);
}
uint8_t pixel_mask(unsigned x) { return static_cast<uint8_t>(0x80u >> (x % 8)); }

// Block pixel rule for an on-screen pixel: source bit s combined by block mode.
void write_block_pixel(Machine& m, unsigned x, unsigned y, bool s) {
    const uint8_t mode = m.drawing.mode & 0x0F;
    const unsigned op = mode & 7u;
    if ((mode & 8u) || op == 2) s = !s;
    const uint16_t address = pixel_address(target_region(m), x, y);
    const uint8_t mask = pixel_mask(x);
    const bool pixel = (read8(m, address) & mask) != 0;
    bool result;
    switch (op) {
    case 3: result = pixel || s; break;
    case 4: result = pixel && s; break;
    case 5: result = pixel != s; break;
    default: result = s; break;
    }
    const uint8_t old = read8(m, address);
    write8(m, address, result ? uint8_t(old | mask) : uint8_t(old & ~mask));
}

} // namespace

uint16_t target_region(const Machine& m) {
    return m.drawing.target == DrawTarget::Screen ? SCREEN_MEMORY : GRAPHICS_BUFFER;
}

void plot_shape_pixel(Machine& m, uint8_t x, uint8_t y) {
    if (x < 1 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return;
    const uint16_t address = pixel_address(target_region(m), x, y);
    const uint8_t mask = pixel_mask(x);
    const uint8_t old = read8(m, address);
    switch (m.drawing.mode & 3) {
    case 0: write8(m, address, uint8_t(old & ~mask)); break;
    case 1: write8(m, address, uint8_t(old | mask)); break;
    case 2: write8(m, address, uint8_t(old ^ mask)); break;
    default: break;
    }
}

void plot_guarded_shape_pixel(Machine& m, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= int32_t(SCREEN_WIDTH) || y >= int32_t(SCREEN_HEIGHT)) return;
    plot_shape_pixel(m, static_cast<uint8_t>(x), static_cast<uint8_t>(y));
}

void horizontal_span(Machine& m, uint8_t y, uint8_t xa, uint8_t xb) {
    const unsigned last = std::max(xa, xb);
    for (unsigned x = std::min(xa, xb); x <= last; ++x) plot_shape_pixel(m, uint8_t(x), y);
}

void vertical_span(Machine& m, uint8_t x, uint8_t ya, uint8_t yb) {
    const unsigned last = std::max(ya, yb);
    for (unsigned y = std::min(ya, yb); y <= last; ++y) plot_shape_pixel(m, x, uint8_t(y));
}

void blit(Machine& m, uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint16_t address) {
    const unsigned bpr = (width + 7u) / 8u;
    const unsigned size = height * bpr;
    uint8_t* image = m.drawing.block_image.data();
    // Copy first: the block may lie in the region it is drawn into. A source that
    // runs past 0xFFFF continues at 0x0000.
    for (unsigned k = 0; k < size; ++k) image[k] = read8(m, static_cast<uint16_t>(address + k));

    if (m.drawing.mirror && width % 8 == 0) {
        const auto& reversal = m.drawing.bit_reversal;
        for (unsigned r = 0; r < height; ++r) {
            uint8_t* row = image + r * bpr;
            std::reverse(row, row + bpr);
            for (unsigned i = 0; i < bpr; ++i) row[i] = reversal[row[i]];
        }
    }

    for (unsigned r = 0; r < height; ++r) {
        const uint8_t yr = static_cast<uint8_t>(y + r);
        if (yr >= SCREEN_HEIGHT) continue;
        const uint8_t* row = image + r * bpr;
        for (unsigned c = 0; c < width; ++c) {
            const uint8_t xc = static_cast<uint8_t>(x + c);
            if (xc >= SCREEN_WIDTH) continue;
            write_block_pixel(m, xc, yr, (row[c / 8] >> (7 - c % 8)) & 1u);
        }
    }
}

} // namespace orv
