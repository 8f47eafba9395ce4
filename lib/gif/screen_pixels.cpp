// Unpacking screen memory into one value per pixel.
#include "lib/gif/screen_pixels.h"

#include "vm/memory_map.h"

namespace orv::gif {

static_assert(SCREEN_ROW_BYTES * SCREEN_HEIGHT == PIXEL_REGION_SIZE);

std::vector<Rgb> lcd_palette() { return {LCD_UNLIT_COLOUR, LCD_LIT_COLOUR}; }

std::vector<uint8_t> screen_indices(const Machine& m) {
    std::vector<uint8_t> pixels(SCREEN_WIDTH * SCREEN_HEIGHT);
    unpack_screen(&m.memory[SCREEN_MEMORY], pixels.data());
    return pixels;
}

} // namespace orv::gif
