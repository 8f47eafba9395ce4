// The LCD image: 377 x 160 colour indices for the LCD area of the window, built from
// screen memory. Each screen pixel becomes a 2 x 2 block; 32 columns of margin lie on
// the left and 25 on the right. With interlacing, only the odd rows are rebuilt and
// the even ones keep whatever they held.
#pragma once

#include <array>
#include <cstdint>

#include "lib/device/device_layout.h"

namespace orv::frontend {

// Rows are padded to a multiple of 4 bytes, so the image can be handed to drawing
// code that wants aligned rows.
inline constexpr int LCD_STRIDE = 380;
inline constexpr int LCD_MARGIN_LEFT = 32;

inline constexpr int SCREEN_WIDTH = 160;
inline constexpr int SCREEN_HEIGHT = 80;
inline constexpr int SCREEN_ROW_BYTES = 20;

// 0xRRGGBB of index 0 (background) and index 1 (lit pixels, interlace lines).
struct ColourTable {
    uint32_t background;
    uint32_t lit;
};
inline constexpr ColourTable NORMAL_COLOURS = {0x00C000, 0x000000};
inline constexpr ColourTable BLACK_AND_WHITE_COLOURS = {0xFFFFFF, 0x000000};

class LcdImage {
public:
    LcdImage();

    // Rebuilds the image from 1,600 bytes of screen memory (80 rows of 20 bytes,
    // bit 7 leftmost, 1 = lit).
    void present(const uint8_t* screen, bool interlaced);
    // Every index becomes value (0 at start-up, 1 when a program starts).
    void fill(uint8_t value);

    uint8_t at(int column, int row) const { return indices_[row * LCD_STRIDE + column]; }
    const uint8_t* row(int row) const { return &indices_[row * LCD_STRIDE]; }

private:
    std::array<uint8_t, LCD_STRIDE * LCD_HEIGHT> indices_{};
};

} // namespace orv::frontend
