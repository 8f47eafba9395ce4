// Unpacking screen memory into one value per pixel.
#include "lib/gif/screen_pixels.h"

#include <array>
#include <cstring>

#include "vm/memory_map.h"

namespace orv::gif {

static_assert(SCREEN_ROW_BYTES * SCREEN_HEIGHT == PIXEL_REGION_SIZE);

namespace {

// The eight pixels of every byte value, bit 7 first.
struct ByteTable {
    std::array<std::array<uint8_t, 8>, 256> pixels{};
    constexpr ByteTable() {
        for (unsigned value = 0; value < 256; ++value)
            for (unsigned bit = 0; bit < 8; ++bit)
                pixels[value][bit] = static_cast<uint8_t>((value >> (7 - bit)) & 1u);
    }
};
constexpr ByteTable BYTES{};

} // namespace

std::vector<Rgb> lcd_palette() { return {LCD_UNLIT_COLOUR, LCD_LIT_COLOUR}; }

void unpack_screen_row(const uint8_t* row, uint8_t* pixels) {
    for (int x = 0; x < SCREEN_ROW_BYTES; ++x)
        std::memcpy(pixels + 8 * x, BYTES.pixels[row[x]].data(), 8);
}

void unpack_screen(const uint8_t* screen, uint8_t* pixels) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        unpack_screen_row(screen + y * SCREEN_ROW_BYTES, pixels + y * SCREEN_WIDTH);
}

std::vector<uint8_t> screen_indices(const Machine& m) {
    std::vector<uint8_t> pixels(SCREEN_WIDTH * SCREEN_HEIGHT);
    unpack_screen(&m.memory[SCREEN_MEMORY], pixels.data());
    return pixels;
}

} // namespace orv::gif
