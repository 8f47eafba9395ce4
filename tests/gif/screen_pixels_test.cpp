// Screen memory unpacked into pixels: rows of 20 bytes, bit 7 leftmost, 1 lit.
#include <gtest/gtest.h>

#include <memory>

#include "lib/gif/screen_pixels.h"
#include "vm/memory_map.h"

namespace orv::gif {
namespace {

TEST(ScreenPixels, BitsBecomeLitPixelsInReadingOrder) {
    struct Case {
        unsigned byte; // offset in screen memory
        uint8_t value;
        int x, y; // the one pixel lit
    };
    for (const Case c :
         {Case{0, 0x80, 0, 0}, Case{0, 0x01, 7, 0}, Case{1, 0x80, 8, 0}, Case{19, 0x01, 159, 0},
          Case{20, 0x40, 1, 1}, Case{1599, 0x01, 159, 79}, Case{1580, 0x80, 0, 79}}) {
        SCOPED_TRACE(testing::Message() << "byte " << c.byte << " = " << int(c.value));
        auto m = std::make_unique<Machine>();
        m->memory[SCREEN_MEMORY + c.byte] = c.value;
        const std::vector<uint8_t> pixels = screen_indices(*m);
        ASSERT_EQ(pixels.size(), std::size_t(SCREEN_WIDTH * SCREEN_HEIGHT));
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                ASSERT_EQ(pixels[y * SCREEN_WIDTH + x], x == c.x && y == c.y ? LIT : UNLIT)
                    << x << "," << y;
    }
    // Memory around the screen is not part of it.
    auto m = std::make_unique<Machine>();
    m->memory[SCREEN_MEMORY - 1] = 0xFF;
    m->memory[SCREEN_MEMORY + PIXEL_REGION_SIZE] = 0xFF;
    for (const uint8_t p : screen_indices(*m)) ASSERT_EQ(p, UNLIT);
    EXPECT_EQ(lcd_palette().at(UNLIT), LCD_UNLIT_COLOUR);
    EXPECT_EQ(lcd_palette().at(LIT), LCD_LIT_COLOUR);
}

} // namespace
} // namespace orv::gif
