// Building the LCD image from screen memory.
#include "apps/pelliard/lcd_image.h"

#include <cstring>

namespace orv::frontend {

namespace {

// For each screen byte, the 16 indices of its eight doubled pixels.
struct DoubledBytes {
    std::array<std::array<uint8_t, 16>, 256> pixels{};
    constexpr DoubledBytes() {
        for (unsigned value = 0; value < 256; ++value)
            for (unsigned bit = 0; bit < 8; ++bit) {
                const uint8_t lit = (value >> (7 - bit)) & 1;
                pixels[value][2 * bit] = lit;
                pixels[value][2 * bit + 1] = lit;
            }
    }
};
constexpr DoubledBytes DOUBLED{};

} // namespace

LcdImage::LcdImage() = default;

void LcdImage::fill(uint8_t value) { indices_.fill(value); }

void LcdImage::present(const uint8_t* screen, bool interlaced) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        uint8_t* odd = &indices_[(2 * y + 1) * LCD_STRIDE];
        std::memset(odd, 0, LCD_MARGIN_LEFT);
        const uint8_t* source = screen + y * SCREEN_ROW_BYTES;
        for (int x = 0; x < SCREEN_ROW_BYTES; ++x)
            std::memcpy(odd + LCD_MARGIN_LEFT + 16 * x, DOUBLED.pixels[source[x]].data(), 16);
        const int right = LCD_MARGIN_LEFT + 2 * SCREEN_WIDTH;
        std::memset(odd + right, 0, LCD_WIDTH - right);
        if (!interlaced) std::memcpy(odd - LCD_STRIDE, odd, LCD_WIDTH);
    }
}

} // namespace orv::frontend
