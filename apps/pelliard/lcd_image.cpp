// Building the LCD image from screen memory.
#include "apps/pelliard/lcd_image.h"

#include <cstring>

#include "lib/gif/screen_pixels.h"

namespace orv::frontend {

LcdImage::LcdImage() = default;

void LcdImage::fill(uint8_t value) { indices_.fill(value); }

// Each screen pixel becomes two LCD pixels side by side in row 2y+1, and the left and right
// margins are zeroed. With interlacing, row 2y keeps whatever it held before (for example the fill
// value).
void LcdImage::present(const uint8_t* screen, bool interlaced) {
    static_assert(SCREEN_WIDTH == gif::SCREEN_WIDTH && SCREEN_ROW_BYTES == gif::SCREEN_ROW_BYTES);
    std::array<uint8_t, SCREEN_WIDTH> pixels;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        uint8_t* odd = &indices_[(2 * y + 1) * LCD_STRIDE];
        std::memset(odd, 0, LCD_MARGIN_LEFT);
        gif::unpack_screen_row(screen + y * SCREEN_ROW_BYTES, pixels.data());
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            odd[LCD_MARGIN_LEFT + 2 * x] = odd[LCD_MARGIN_LEFT + 2 * x + 1] = pixels[x];
        const int right = LCD_MARGIN_LEFT + 2 * SCREEN_WIDTH;
        std::memset(odd + right, 0, LCD_WIDTH - right);
        // Without interlacing, odd - LCD_STRIDE is row 2y, so every pixel becomes a 2×2 block.
        if (!interlaced) std::memcpy(odd - LCD_STRIDE, odd, LCD_WIDTH);
    }
}

} // namespace orv::frontend
