// Pixel sets of circles and ellipses, outlined and filled, including the pixels
// that invert mode cancels because they are plotted an even number of times.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "syslib/system_functions.h"
#include "lib/testing/test_machine.h"
#include "tests/syslib/drawing_picture.h"

namespace orv::test {
namespace {

class Circles : public ::testing::Test {
protected:
    TestMachine tm;
    // m is a reference into tm's machine, so it must stay declared after tm: members are
    // initialised in declaration order.
    Machine& m = tm.m;
};

// Each case draws at centre (20, 10), pushing cx, cy, radius, fill and mode in that order. A
// radius of 0 still lights a five-pixel plus, and a fill of 9 counts as filled just as 1 does. In
// mode 2 the radius 0 and 1 shapes vanish: every pixel is toggled twice.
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
    // Each case gets its own machine, so no pixels from an earlier case remain on its screen.
    for (const auto& c : cases) {
        TestMachine t;
        call(t.m, DrawCircle, {20, 10, c.radius, c.fill, c.mode});
        // The 9 x 9 window starting at (16, 6) spans cx-4 to cx+4 and cy-4 to cy+4, the same
        // window the expected picture describes.
        EXPECT_EQ(picture(t.m, 16, 6, 9, 9), c.expected)
            << "radius " << c.radius << " fill " << c.fill << " mode " << c.mode;
        // A depth of zero shows that DrawCircle popped all five of its arguments and pushed
        // nothing.
        EXPECT_EQ(t.depth(), 0u);
    }
}

TEST_F(Circles, EllipseSixByThree) {
    // The arguments are cx, cy, the horizontal axis 6, the vertical axis 3, fill 0 and mode 1
    // (set).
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
    // The count is taken over the whole screen, so nothing is lit outside the window. It sums to
    // 32: two 7-pixel rows, two rows of 6 (3 + 3) and three rows of 2.
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 7u * 2 + 6 * 2 + 2 * 3);
    EXPECT_EQ(tm.depth(), 0u);
}

// With fill set, the top and bottom rows keep the outline's 7 pixels and every row between them
// becomes solid across all 13 columns.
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
    // Each call uses a fresh machine and mode 1, so the returned set holds only this circle's
    // pixels.
    TestMachine t;
    call(t.m, DrawCircle, {cx, cy, r, fill, 1});
    std::set<std::pair<int, int>> pixels;
    // The scan covers the whole 160 x 80 screen. Offsets are stored relative to the centre, so
    // circles drawn at different centres can be compared directly.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x)
            if (lit(t.m, SCREEN_MEMORY, unsigned(x), unsigned(y)))
                pixels.emplace(x - int(cx), y - int(cy));
    return pixels;
}

// A radius-10 circle at (40, 40) fits on the screen; the same circle at (5, 5) crosses the left
// and top edges. The clipped result must equal the whole one with every off-screen offset removed.
TEST_F(Circles, CircleClippedAtTheTopLeft) {
    for (uint32_t fill : {0u, 1u}) {
        const auto whole = circle_pixels(40, 40, 10, fill);
        const auto clipped = circle_pixels(5, 5, 10, fill);
        std::set<std::pair<int, int>> expected;
        for (const auto& [dx, dy] : whole)
            if (5 + dx >= 1 && 5 + dy >= 0) expected.emplace(dx, dy);
        EXPECT_EQ(clipped, expected) << "fill " << fill;
        // This guards against a vacuous pass in which both sets are empty.
        EXPECT_FALSE(expected.empty());
    }
}

TEST_F(Circles, AlwaysDrawnOnTheScreen) {
    // Mode 0x41 has bit six set, yet neither DrawCircle nor DrawEllipse writes to the graphics
    // buffer.
    call(m, DrawCircle, {30, 30, 5, 0, 0x41});
    call(m, DrawEllipse, {80, 30, 9, 4, 1, 0x41});
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 0u);
    EXPECT_GT(lit_count(m, SCREEN_MEMORY), 0u);
    // (30, 25) is the top of the radius-5 circle centred at (30, 30).
    EXPECT_TRUE(lit(m, SCREEN_MEMORY, 30, 25));
    // (80, 30) is the centre of the filled ellipse, so it is lit only if the interior was filled.
    EXPECT_TRUE(lit(m, SCREEN_MEMORY, 80, 30));
}

TEST_F(Circles, ShapeModeZeroClears) {
    // The whole screen is lit first, so mode 0 (0x40 & 3) is seen clearing pixels. The cleared
    // disc has the same shape that the radius-3 filled case lights in mode 1.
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
    // This is a width-255, height-1 outline centred at the origin in invert mode, whose left half
    // lies at negative x.
    call(m, DrawEllipse, {0, 0, 255, 1, 0, 2});
    // This is a filled ellipse with a vertical axis of 0, so it is a single row.
    call(m, DrawEllipse, {200, 40, 255, 0, 1, 1});
    EXPECT_EQ(tm.depth(), 0u);
    // The first ellipse, of axes 255 centred at (255, 255), covers the bottom-right corner of the
    // screen when filled.
    EXPECT_TRUE(lit(m, SCREEN_MEMORY, 159, 79)); // inside the first, filled ellipse
}

// ---- Against a plain model of the two-region walk, in invert mode, where every
// repeated plot shows.

struct EllipseModel {
    // Holds a copy of the 160 x 80 screen, 20 bytes per row, with the most significant bit as the
    // leftmost pixel.
    std::array<uint8_t, PIXEL_REGION_SIZE> screen{};
    // Each trial overwrites this with mode & 3 before drawing.
    unsigned shape_mode = 2;

    // Coordinates are 64-bit signed, so cx - p can go negative instead of wrapping. Column 0 and
    // anything off the screen are skipped.
    void plot(int64_t x, int64_t y) {
        if (x < 1 || y < 0 || x >= 160 || y >= 80) return;
        // For example, x = 10 on row 2 is byte 2 * 20 + 1 = 41 with bit 0x80 >> 2 = 0x20.
        uint8_t& b = screen[size_t(y * 20 + x / 8)];
        const uint8_t bit = uint8_t(0x80 >> (x % 8));
        // 0 clears, 1 sets, 2 toggles, and any other value (3) leaves the pixel as it was.
        switch (shape_mode) {
        case 0: b = uint8_t(b & ~bit); break;
        case 1: b = uint8_t(b | bit); break;
        case 2: b = uint8_t(b ^ bit); break;
        default: break;
        }
    }
    // Plots the point in all four quadrants. When p or q is 0 the images coincide and the same
    // pixel is plotted two or four times, which is why those pixels cancel in invert mode.
    void four(int64_t cx, int64_t cy, int64_t p, int64_t q) {
        plot(cx + p, cy + q);
        plot(cx - p, cy + q);
        plot(cx + p, cy - q);
        plot(cx - p, cy - q);
    }
    // Plots an inclusive span: u to v covers v - u + 1 pixels, and nothing if v < u.
    void span(int64_t u, int64_t v, int64_t row) {
        for (int64_t x = u; x <= v; ++x) plot(x, row);
    }
    // The first loop steps x by one through the flatter region and steps y down whenever the
    // decision term d is non-negative. The second loop steps y by one through the steeper region
    // and steps x down in the same way. Filled shapes are drawn as row spans; outlines as four-way
    // points.
    void draw(int64_t cx, int64_t cy, int64_t a, int64_t b, bool fill) {
        const int64_t A2 = a * a, B2 = b * b;
        int64_t X1 = 0, Y2 = 0;
        // When both axes are 0 the division would be 0 / 0, so X1 and Y2 stay 0.
        if (a != 0 || b != 0) {
            // X1 and Y2 are truncated. For a = 6, b = 3: A2 = 36, B2 = 9, and sqrt(45) is about
            // 6.708, so X1 = 5 and Y2 = 1.
            X1 = int64_t(double(A2) / std::sqrt(double(A2 + B2)));
            Y2 = int64_t(double(B2) / std::sqrt(double(A2 + B2)));
        }
        // w starts at -1 and grows by 2 per column, so at column i it is 2i - 1. tx starts at 2 *
        // B2 and grows by 4 * B2 per column.
        int64_t d = (1 - 2 * b) * A2, y = b, w = -1, tx = 2 * B2;
        for (int64_t i = 0; i <= X1; ++i) {
            // The test y != 0 keeps y from stepping below the horizontal axis.
            if (d >= 0 && y != 0) {
                d += (4 - 4 * y) * A2 + tx;
                // Before y steps down, the finished row gets the pixels strictly between -i and
                // +i, from cx - i + 1 to cx + i - 1, on both sides of the centre. Because w > 0,
                // this starts only from i = 1.
                if (fill && w > 0) {
                    span(cx - i + 1, cx - i + w, cy + y);
                    span(cx - i + 1, cx - i + w, cy - y);
                }
                --y;
            } else {
                d += tx;
            }
            if (!fill) four(cx, cy, i, y);
            w += 2;
            tx += 4 * B2;
        }
        // K is the column just past the first region and Y1 its final row. In the filled case, the
        // two full-width spans at +Y1 and -Y1 are the same row when Y1 is 0.
        const int64_t K = X1 + 1, Y1 = y;
        if (fill) {
            span(cx - K, cx + K, cy + Y1);
            span(cx - K, cx + K, cy - Y1);
        } else {
            four(cx, cy, K, Y1);
        }
        // The second region restarts the decision term with the roles of the two axes swapped,
        // starting from x = a.
        d = (1 - 2 * a) * B2;
        int64_t x = a, ty = 2 * A2;
        // The extra pass j = Y2 + 1 leaves d and x unchanged and only plots.
        for (int64_t j = 0; j <= Y2 + 1; ++j) {
            if (j <= Y2) {
                if (d >= 0 && x != 0) {
                    d += (4 - 4 * x) * B2 + ty;
                    --x;
                } else {
                    d += ty;
                }
            }
            // Rows below Y1 are filled with spans, and row 0 is spanned once only (j != 0), so
            // invert mode does not cancel the middle row. From Y1 on, the loop plots outline
            // points even when filled.
            if (fill && j < Y1) {
                span(cx - x, cx + x, cy + j);
                if (j != 0) span(cx - x, cx + x, cy - j);
            } else {
                four(cx, cy, x, j);
            }
            ty += 4 * A2;
        }
    }
};

TEST(CirclesModel, RandomEllipsesMatchTheModel) {
    std::mt19937 rng(99);
    TestMachine t;
    for (unsigned trial = 0; trial < 1500; ++trial) {
        // In every third trial a circle is drawn, and the model is given b equal to a.
        const bool circle = trial % 3 == 0;
        // In a quarter of trials the coordinate is a full 32-bit value, which checks that only its
        // low byte (cx & 255 in the model) is used.
        const uint32_t cx = rng() % 4 == 0 ? rng() : rng() % 200;
        const uint32_t cy = rng() % 4 == 0 ? rng() : rng() % 120;
        const uint32_t a = rng() % 5 == 0 ? rng() : rng() % 48;
        const uint32_t b = rng() % 5 == 0 ? rng() : rng() % 48;
        // Half the fills are 0 and half are random. A random fill with a low byte of 0 must draw
        // an outline.
        const uint32_t fill = rng() % 2 ? rng() : 0;
        const uint32_t mode = rng();
        // Screen bytes are random, but two thirds of them are zero. Starting from a non-blank
        // screen exercises clearing and toggling.
        for (unsigned i = 0; i < PIXEL_REGION_SIZE; ++i)
            t.m.memory[SCREEN_MEMORY + i] = uint8_t(rng() % 3 ? 0 : rng());
        EllipseModel model;
        // The model starts from the same screen bytes, so invert-mode results can be compared.
        std::copy_n(t.m.memory.begin() + SCREEN_MEMORY, PIXEL_REGION_SIZE, model.screen.begin());
        model.shape_mode = mode & 3;
        const uint32_t b_used = circle ? a : b;
        model.draw(cx & 255, cy & 255, a & 255, b_used & 255, (fill & 255) != 0);
        // The graphics buffer is snapshotted here and checked after the call, whatever the mode's
        // bit six.
        const auto graphics_before = picture(t.m, 0, 0, 160, 80, GRAPHICS_BUFFER);
        if (circle)
            call(t.m, DrawCircle, {cx, cy, a, fill, mode});
        else
            call(t.m, DrawEllipse, {cx, cy, a, b, fill, mode});
        ASSERT_EQ(t.depth(), 0u);
        // The model's screen must equal the machine's screen memory byte for byte.
        ASSERT_TRUE(std::equal(model.screen.begin(), model.screen.end(),
                               t.m.memory.begin() + SCREEN_MEMORY))
            << "trial " << trial << (circle ? " circle " : " ellipse ") << (cx & 255) << ","
            << (cy & 255) << " axes " << (a & 255) << "," << (b_used & 255) << " fill "
            << (fill & 255) << " mode " << (mode & 255);
        ASSERT_EQ(picture(t.m, 0, 0, 160, 80, GRAPHICS_BUFFER), graphics_before);
    }
}

} // namespace
} // namespace orv::test
