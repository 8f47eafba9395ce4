// Pixel sets of circles and ellipses, outlined and filled, including the pixels
// that invert mode cancels because they are plotted an even number of times.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "syslib/system_functions.h"
#include "tests/support/test_machine.h"
#include "tests/syslib/drawing_picture.h"

namespace orv::test {
namespace {

class Circles : public ::testing::Test {
protected:
    TestMachine tm;
    Machine& m = tm.m;
};

TEST_F(Circles, SmallCirclePixelSets) {
    const struct {
        uint32_t radius, fill, mode;
        Picture expected; // columns cx-4 .. cx+4, rows cy-4 .. cy+4
    } cases[] = {
        {0,
         0,
         1,
         {".........", ".........", ".........", "....#....", "...###...", "....#....", ".........",
          ".........", "........."}},
        {0,
         1,
         1,
         {".........", ".........", ".........", "....#....", "...###...", "....#....", ".........",
          ".........", "........."}},
        {1,
         0,
         1,
         {".........", ".........", ".........", "...###...", "...#.#...", "...###...", ".........",
          ".........", "........."}},
        {3,
         0,
         1,
         {".........", "..#####..", ".##...##.", ".#.....#.", ".#.....#.", ".#.....#.", ".##...##.",
          "..#####..", "........."}},
        {3,
         9,
         1,
         {".........", "..#####..", ".#######.", ".#######.", ".#######.", ".#######.", ".#######.",
          "..#####..", "........."}},
        // Every pixel of these is plotted an even number of times.
        {0,
         0,
         2,
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          ".........", "........."}},
        {0,
         1,
         2,
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          ".........", "........."}},
        {1,
         0,
         2,
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          ".........", "........."}},
    };
    for (const auto& c : cases) {
        TestMachine t;
        call(t.m, DrawCircle, {20, 10, c.radius, c.fill, c.mode});
        EXPECT_EQ(picture(t.m, 16, 6, 9, 9), c.expected)
            << "radius " << c.radius << " fill " << c.fill << " mode " << c.mode;
        EXPECT_EQ(t.depth(), 0u);
    }
}

TEST_F(Circles, EllipseSixByThree) {
    call(m, DrawEllipse, {20, 10, 6, 3, 0, 1});
    EXPECT_EQ(picture(m, 13, 6, 15, 9), (Picture{
                                            "...............",
                                            "....#######....",
                                            ".###.......###.",
                                            ".#...........#.",
                                            ".#...........#.",
                                            ".#...........#.",
                                            ".###.......###.",
                                            "....#######....",
                                            "...............",
                                        }));
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 7u * 2 + 6 * 2 + 2 * 3);
    EXPECT_EQ(tm.depth(), 0u);
}

TEST_F(Circles, FilledEllipseCoversTheOutline) {
    call(m, DrawEllipse, {20, 10, 6, 3, 1, 1});
    EXPECT_EQ(picture(m, 13, 6, 15, 9), (Picture{
                                            "...............",
                                            "....#######....",
                                            ".#############.",
                                            ".#############.",
                                            ".#############.",
                                            ".#############.",
                                            ".#############.",
                                            "....#######....",
                                            "...............",
                                        }));
}

// The pixels lit by a circle, relative to its centre.
std::set<std::pair<int, int>> circle_pixels(uint32_t cx, uint32_t cy, uint32_t r, uint32_t fill) {
    TestMachine t;
    call(t.m, DrawCircle, {cx, cy, r, fill, 1});
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x)
            if (lit(t.m, SCREEN_MEMORY, unsigned(x), unsigned(y)))
                pixels.emplace(x - int(cx), y - int(cy));
    return pixels;
}

TEST_F(Circles, CircleClippedAtTheTopLeft) {
    for (uint32_t fill : {0u, 1u}) {
        const auto whole = circle_pixels(40, 40, 10, fill);
        const auto clipped = circle_pixels(5, 5, 10, fill);
        std::set<std::pair<int, int>> expected;
        for (const auto& [dx, dy] : whole)
            if (5 + dx >= 1 && 5 + dy >= 0) expected.emplace(dx, dy);
        EXPECT_EQ(clipped, expected) << "fill " << fill;
        EXPECT_FALSE(expected.empty());
    }
}

TEST_F(Circles, AlwaysDrawnOnTheScreen) {
    call(m, DrawCircle, {30, 30, 5, 0, 0x41});
    call(m, DrawEllipse, {80, 30, 9, 4, 1, 0x41});
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 0u);
    EXPECT_GT(lit_count(m, SCREEN_MEMORY), 0u);
    EXPECT_TRUE(lit(m, SCREEN_MEMORY, 30, 25));
    EXPECT_TRUE(lit(m, SCREEN_MEMORY, 80, 30));
}

TEST_F(Circles, ShapeModeZeroClears) {
    call(m, FillBox, {0, 0, 159, 79, 0x41});
    call(m, DrawCircle, {20, 10, 3, 1, 0x40});
    EXPECT_EQ(picture(m, 16, 6, 9, 9), (Picture{
                                           "#########",
                                           "##.....##",
                                           "#.......#",
                                           "#.......#",
                                           "#.......#",
                                           "#.......#",
                                           "#.......#",
                                           "##.....##",
                                           "#########",
                                       }));
}

TEST_F(Circles, LargestSizesStayInRange) {
    // Far off-screen points are skipped; nothing wraps back onto the screen.
    call(m, DrawEllipse, {255, 255, 255, 255, 1, 1});
    call(m, DrawEllipse, {0, 0, 255, 1, 0, 2});
    call(m, DrawEllipse, {200, 40, 255, 0, 1, 1});
    EXPECT_EQ(tm.depth(), 0u);
    EXPECT_TRUE(lit(m, SCREEN_MEMORY, 159, 79)); // inside the first, filled ellipse
}

} // namespace
} // namespace orv::test
