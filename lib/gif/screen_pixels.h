// The machine's 160 x 80 one-bit screen memory unpacked into one value per pixel: the
// one place that knows its layout for the runner's screenshots, the simulator's LCD
// picture and GIF recordings.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "lib/gif/gif_recorder.h"
#include "vm/machine.h"

namespace orv::gif {

inline constexpr int SCREEN_WIDTH = 160;
inline constexpr int SCREEN_HEIGHT = 80;
// Screen memory holds a row in SCREEN_ROW_BYTES bytes, eight pixels a byte, bit 7 leftmost.
inline constexpr int SCREEN_ROW_BYTES = SCREEN_WIDTH / 8;

// Palette indices of the LCD: 0 unlit, 1 lit.
inline constexpr uint8_t UNLIT = 0;
inline constexpr uint8_t LIT = 1;
// The LCD's colours for those indices: unlit green, lit black.
inline constexpr Rgb LCD_UNLIT_COLOUR = {0, 192, 0};
inline constexpr Rgb LCD_LIT_COLOUR = {0, 0, 0};
std::vector<Rgb> lcd_palette();

// The eight pixels of every byte value, bit 7 first.
struct ScreenByteTable {
    std::array<std::array<uint8_t, 8>, 256> pixels{};
    constexpr ScreenByteTable() {
        for (unsigned value = 0; value < 256; ++value)
            for (unsigned bit = 0; bit < 8; ++bit)
                pixels[value][bit] = static_cast<uint8_t>((value >> (7 - bit)) & 1u);
    }
};
inline constexpr ScreenByteTable SCREEN_BYTES{};

// One row of screen memory (SCREEN_ROW_BYTES bytes) into SCREEN_WIDTH values, 1 lit.
// Inline, so that a program may unpack without linking the recorder.
inline void unpack_screen_row(const uint8_t* row, uint8_t* pixels) {
    for (int x = 0; x < SCREEN_ROW_BYTES; ++x)
        std::memcpy(pixels + 8 * x, SCREEN_BYTES.pixels[row[x]].data(), 8);
}
// The whole screen (SCREEN_ROW_BYTES * SCREEN_HEIGHT bytes) into SCREEN_WIDTH *
// SCREEN_HEIGHT values, rows top first.
inline void unpack_screen(const uint8_t* screen, uint8_t* pixels) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        unpack_screen_row(screen + y * SCREEN_ROW_BYTES, pixels + y * SCREEN_WIDTH);
}

// The screen memory of a machine as SCREEN_WIDTH * SCREEN_HEIGHT indices (UNLIT, LIT),
// ready for GifRecorder::frame() with lcd_palette().
std::vector<uint8_t> screen_indices(const Machine& m);

} // namespace orv::gif
