// Pixel tests of the screen and graphics-buffer functions and their primitives.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "syslib/drawing_primitives.h"
#include "syslib/system_functions.h"
#include "tests/support/test_machine.h"
#include "tests/syslib/drawing_picture.h"

namespace orv::test {
namespace {

class Drawing : public ::testing::Test {
protected:
    void SetUp() override { initialise_machine(m); }
    TestMachine tm;
    Machine& m = tm.m;
};

// ---- Stack effect: every function pops all its arguments; only GetPoint pushes.

struct StackCase {
    uint8_t code;
    unsigned arguments;
    unsigned results;
};

TEST_F(Drawing, EachFunctionConsumesItsArgumentsInAProgram) {
    const StackCase cases[] = {
        {0x88, 6, 0}, {0x89, 0, 0}, {0x8B, 5, 0}, {0x8C, 5, 0}, {0x8E, 0, 0},
        {0x94, 3, 0}, {0x95, 2, 1}, {0x96, 5, 0}, {0x97, 6, 0}, {0xC5, 1, 0},
        {0xC7, 6, 0}, {0xCA, 3, 0}, {0x98, 5, 0}, {0x99, 6, 0},
    };
    for (const StackCase& c : cases) {
        TestMachine t;
        Code code;
        code.push(0x1234); // a slot below the arguments that must survive
        for (unsigned i = 0; i < c.arguments; ++i) code.push(i == 5 ? 0x9000 : 3);
        code.sys(c.code).op(Opcode::EXIT);
        t.start(code);
        t.run();
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(t.m.running);
        EXPECT_EQ(t.depth(), 1 + c.results);
        EXPECT_EQ(t.slot(c.results), 0x1234u);
    }
}

// ---- Shape pixels: points.

struct PointCase {
    uint32_t x, y, mode;
    uint16_t region; // where the pixel should change
    bool drawn;
};

TEST_F(Drawing, DrawPointTargetsAndBounds) {
    const PointCase cases[] = {
        {5, 6, 0x01, SCREEN_MEMORY, true},     {5, 6, 0x41, GRAPHICS_BUFFER, true},
        {0, 6, 0x01, SCREEN_MEMORY, false},    {159, 79, 0x01, SCREEN_MEMORY, true},
        {160, 0, 0x01, SCREEN_MEMORY, false},  {1, 80, 0x01, SCREEN_MEMORY, false},
        {0x105, 6, 0x01, SCREEN_MEMORY, true}, // only the low 8 bits count: x = 5
        {5, 6, 0x03, SCREEN_MEMORY, false},    // shape mode 3 leaves the pixel
    };
    for (const PointCase& c : cases) {
        TestMachine t;
        call(t.m, DrawPoint, {c.x, c.y, c.mode});
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " mode " << c.mode);
        const unsigned expected = c.drawn ? 1 : 0;
        EXPECT_EQ(lit_count(t.m, c.region), expected);
        const uint16_t other = c.region == SCREEN_MEMORY ? GRAPHICS_BUFFER : SCREEN_MEMORY;
        EXPECT_EQ(lit_count(t.m, other), 0u);
        if (c.drawn) {
            EXPECT_TRUE(lit(t.m, c.region, c.x & 0xFF, c.y & 0xFF));
        }
        EXPECT_EQ(t.depth(), 0u);
    }
}

TEST_F(Drawing, ShapeModesClearSetInvertOrLeave) {
    // Pixel 1 starts clear, pixel 2 lit; each mode is applied to both.
    const struct {
        uint32_t mode;
        const char* after;
    } cases[] = {{0, "...."}, {1, ".##."}, {2, ".#.."}, {3, "..#."}, {0x82, ".#.."}};
    for (const auto& c : cases) {
        TestMachine t;
        set_pixel(t.m, SCREEN_MEMORY, 2, 0);
        call(t.m, DrawPoint, {1, 0, c.mode});
        call(t.m, DrawPoint, {2, 0, c.mode});
        EXPECT_EQ(picture(t.m, 0, 0, 4, 1), Picture{c.after}) << "mode " << c.mode;
    }
}

TEST_F(Drawing, GuardedShapePixelSkipsOutsideTheScreen) {
    m.drawing.mode = 1;
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
             {-1, 3}, {3, -1}, {160, 3}, {3, 80}, {0, 3}, {-256 + 3, 3}, {256 + 3, 3}})
        plot_guarded_shape_pixel(m, x, y);
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    plot_guarded_shape_pixel(m, 159, 79);
    EXPECT_TRUE(lit(m, SCREEN_MEMORY, 159, 79));
}

// ---- Boxes.

TEST_F(Drawing, DrawBoxHasNoEdgeInColumnZero) {
    call(m, DrawBox, {0, 0, 4, 3, 0x41});
    EXPECT_EQ(picture(m, 0, 0, 6, 5), (Picture{
                                          ".####.",
                                          "....#.",
                                          "....#.",
                                          ".####.",
                                          "......",
                                      }));
}

TEST_F(Drawing, DrawBoxInInvertModeLeavesItsCorners) {
    call(m, DrawBox, {6, 4, 2, 1, 0x42}); // corners given in any order
    EXPECT_EQ(picture(m, 0, 0, 8, 6), (Picture{
                                          "........",
                                          "...###..",
                                          "..#...#.",
                                          "..#...#.",
                                          "...###..",
                                          "........",
                                      }));
}

TEST_F(Drawing, ThinBoxInInvertModeCancelsAlongTheDoubledSide) {
    // The doubled side is plotted twice, its two ends three times.
    call(m, DrawBox, {2, 1, 6, 1, 0x42});
    call(m, DrawBox, {9, 0, 9, 4, 0x42});
    EXPECT_EQ(picture(m, 0, 0, 11, 6), (Picture{
                                           ".........#.",
                                           "..#...#....",
                                           "...........",
                                           "...........",
                                           ".........#.",
                                           "...........",
                                       }));
}

TEST_F(Drawing, FillBoxClampsToTheLastColumnAndRow) {
    call(m, FillBox, {170, 10, 200, 20, 0x41});
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 11u);
    for (unsigned y = 10; y <= 20; ++y) EXPECT_TRUE(lit(m, SCREEN_MEMORY, 159, y));

    TestMachine t;
    call(t.m, FillBox, {150, 200, 158, 100, 0x41}); // both rows clamp to 79
    EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 9u);
    EXPECT_EQ(picture(t.m, 149, 79, 11, 1), Picture{".#########."});
}

TEST_F(Drawing, FillBoxTargetIsScreenWhenBitSixIsSet) {
    call(m, FillBox, {5, 3, 2, 1, 0x01});
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    EXPECT_EQ(picture(m, 0, 0, 7, 5, GRAPHICS_BUFFER), (Picture{
                                                           ".......",
                                                           "..####.",
                                                           "..####.",
                                                           "..####.",
                                                           ".......",
                                                       }));
}

TEST_F(Drawing, DrawRectAlwaysDrawsOnTheScreen) {
    call(m, DrawRect, {1, 1, 4, 3, 0, 0x01});
    call(m, DrawRect, {6, 1, 8, 3, 7, 0x01});
    call(m, DrawRect, {10, 1, 12, 3, 1, 0x43});
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 0u);
    EXPECT_EQ(picture(m, 0, 0, 14, 5), (Picture{
                                           "..............",
                                           ".####.###.....",
                                           ".#..#.###.....",
                                           ".####.###.....",
                                           "..............",
                                       }));
}

// ---- Lines.

TEST_F(Drawing, DrawLinePixelSets) {
    // clang-format off
    const struct {
        uint32_t x0, y0, x1, y1;
        Picture expected; // columns 0-9, rows 0-5
    } cases[] = {
        {1, 1, 8, 4, {"..........",
                      ".###......",
                      "....##....",
                      "......##..",
                      "........#.",
                      ".........."}},
        {8, 4, 1, 1, {"..........",
                      ".###......",
                      "....##....",
                      "......##..",
                      "........#.",
                      ".........."}},
        {2, 0, 4, 5, {"..#.......",
                      "..#.......",
                      "..#.......",
                      "...#......",
                      "...#......",
                      "....#....."}},
        {4, 0, 2, 5, {"....#.....",
                      "...#......",
                      "...#......",
                      "..#.......",
                      "..#.......",
                      "..#......."}},
        {7, 3, 2, 3, {"..........",
                      "..........",
                      "..........",
                      "..######..",
                      "..........",
                      ".........."}},
        {3, 4, 3, 1, {"..........",
                      "...#......",
                      "...#......",
                      "...#......",
                      "...#......",
                      ".........."}},
        {0, 2, 3, 5, {"..........",
                      "..........",
                      "..........",
                      ".#........",
                      "..#.......",
                      "...#......"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        TestMachine t;
        call(t.m, DrawLine, {c.x0, c.y0, c.x1, c.y1, 0x01});
        EXPECT_EQ(picture(t.m, 0, 0, 10, 6), c.expected)
            << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST_F(Drawing, DrawLineToTheLastCoordinateEnds) {
    // 256 points, x stepping every time: in invert mode each visible column of the
    // line is plotted exactly once.
    call(m, DrawLine, {0, 0, 255, 10, 0x02});
    unsigned per_column = 0;
    for (unsigned x = 1; x < 160; ++x)
        for (unsigned y = 0; y < 80; ++y) per_column += lit(m, SCREEN_MEMORY, x, y);
    EXPECT_EQ(per_column, 159u);
    EXPECT_FALSE(lit(m, SCREEN_MEMORY, 0, 0));

    TestMachine t;
    call(t.m, DrawLine, {5, 0, 5, 255, 0x01});
    EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 80u);
    call(t.m, DrawLine, {255, 7, 0, 7, 0x01});
    EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 80u + 158u); // (5, 7) already lit
}

TEST_F(Drawing, DrawLineErrorTermsWrapModulo256) {
    // dx = 200, dy = 150: the y error term passes 255 and wraps (150 + 150 = 44),
    // so y steps later than it would in wider arithmetic.
    call(m, DrawLine, {0, 0, 200, 150, 0x01});
    EXPECT_EQ(picture(m, 0, 0, 11, 4), (Picture{
                                           ".####......",
                                           ".....###...",
                                           "........###",
                                           "...........",
                                       }));
}

TEST_F(Drawing, DrawLineTargetIsGraphicsWhenBitSixIsSet) {
    call(m, DrawLine, {1, 1, 5, 3, 0x41});
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 5u);
}

// ---- GetPoint.

TEST_F(Drawing, GetPointGivesTheMaskOfALitPixel) {
    paint(m, 0, 0, {"#......#", "...#...."});
    set_pixel(m, SCREEN_MEMORY, 40, 1);                 // also reached as x = 200 on row 0
    m.memory[SCREEN_MEMORY + PIXEL_REGION_SIZE] = 0x04; // first byte after the screen
    const struct {
        uint32_t x, y, result;
    } cases[] = {{0, 0, 0x80}, {7, 0, 0x01},   {1, 0, 0},     {3, 1, 0x10},
                 {4, 1, 0},    {200, 0, 0x80}, {5, 80, 0x04}, {0x107, 0, 0x01}};
    for (const auto& c : cases) {
        push(m, 0x5555); // no argument: GetPoint takes x and y only
        call(m, GetPoint, {c.x, c.y});
        EXPECT_EQ(tm.depth(), 2u);
        EXPECT_EQ(pop(m), c.result) << c.x << "," << c.y;
        EXPECT_EQ(pop(m), 0x5555u);
    }
}

// ---- Blocks.

TEST_F(Drawing, PutBlockModes) {
    // Source bits 0011 over screen pixels 0101; the block covers columns 0-3.
    const struct {
        uint32_t mode;
        const char* after;
    } cases[] = {
        {0, "..##"},  {1, "..##"},  {2, "##.."},  {3, ".###"},  {4, "...#"},  {5, ".##."},
        {6, "..##"},  {7, "..##"},  {8, "##.."},  {9, "##.."},  {10, "##.."}, {11, "##.#"},
        {12, ".#.."}, {13, "#..#"}, {14, "##.."}, {15, "##.."},
    };
    for (const auto& c : cases) {
        TestMachine t;
        paint(t.m, 0, 0, {".#.#####"});
        t.m.memory[0x9000] = 0x30;
        call(t.m, PutBlock, {0, 0, 4, 1, 0x40 | c.mode, 0x9000});
        EXPECT_EQ(picture(t.m, 0, 0, 8, 1), Picture{std::string(c.after) + "####"})
            << "mode " << c.mode;
        EXPECT_EQ(t.depth(), 0u);
    }
}

TEST_F(Drawing, PutBlockReplacesOrKeepsItsWholeRectangle) {
    call(m, FillBox, {0, 0, 20, 3, 0x41});
    // All-zero image: mode 4 clears, mode 3 leaves; column 0 is drawn by blocks.
    call(m, PutBlock, {0, 1, 8, 2, 0x44, 0x9000});
    call(m, PutBlock, {10, 1, 8, 2, 0x43, 0x9000});
    EXPECT_EQ(picture(m, 0, 0, 21, 4), (Picture{
                                           ".####################",
                                           "........#############",
                                           "........#############",
                                           ".####################",
                                       }));
}

TEST_F(Drawing, PutBlockTargetIsGraphicsWithoutBitSix) {
    m.memory[0x9000] = 0xFF;
    call(m, PutBlock, {0, 0, 8, 1, 0x01, 0x9000});
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    EXPECT_EQ(m.memory[GRAPHICS_BUFFER], 0xFF);
}

TEST_F(Drawing, PutBlockMirrorsOnlyWidthsThatAreMultiplesOfEight) {
    m.memory[0x9000] = 0xC0;
    m.memory[0x9001] = 0x01;
    m.memory[0x9002] = 0xC0;
    m.memory[0x9003] = 0x10;
    call(m, PutBlock, {0, 0, 16, 1, 0x61, 0x9000});
    call(m, PutBlock, {0, 1, 16, 1, 0x41, 0x9000});
    call(m, PutBlock, {0, 2, 12, 1, 0x61, 0x9002});
    EXPECT_EQ(picture(m, 0, 0, 16, 3), (Picture{
                                           "#.............##",
                                           "##.............#",
                                           "##.........#....",
                                       }));
}

TEST_F(Drawing, MirrorSettingSurvivesProgramStart) {
    call(m, PutBlock, {0, 0, 8, 1, 0x60, 0x9000});
    EXPECT_TRUE(m.drawing.mirror);
    tm.start(Code().op(Opcode::EXIT));
    EXPECT_TRUE(m.drawing.mirror);
    call(m, PutBlock, {0, 0, 8, 1, 0x40, 0x9000});
    EXPECT_FALSE(m.drawing.mirror);
}

TEST_F(Drawing, PutBlockPositionsWrapAndClipAtTheLeftAndTop) {
    const std::array<uint8_t, 4> image = {0x81, 0x41, 0xFF, 0x00};
    std::copy(image.begin(), image.end(), m.memory.begin() + 0x9000);
    // x = 250 is six columns left of the screen: image columns 6-15 land at 0-9.
    call(m, PutBlock, {250, 0, 16, 1, 0x41, 0x9000});
    // y = 254: image rows 2 and 3 land at rows 0 and 1 of columns 20-27.
    m.memory[0x9100] = 0x80;
    m.memory[0x9101] = 0x40;
    m.memory[0x9102] = 0x20;
    m.memory[0x9103] = 0x10;
    call(m, PutBlock, {20, 254, 8, 4, 0x41, 0x9100});
    EXPECT_EQ(picture(m, 0, 0, 30, 3), (Picture{
                                           ".#.#.....#............#.......",
                                           ".......................#......",
                                           "..............................",
                                       }));
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 5u);
}

TEST_F(Drawing, PutBlockCopiesItsImageBeforeDrawing) {
    // A 16 x 2 image read from screen bytes 0-3, drawn one byte to the right: its
    // first row overwrites bytes 1 and 2 before its second row is drawn.
    const uint8_t start[] = {0xAA, 0xBB, 0xCC, 0xDD};
    std::copy(std::begin(start), std::end(start), m.memory.begin() + SCREEN_MEMORY);
    call(m, PutBlock, {8, 0, 16, 2, 0x40, SCREEN_MEMORY});
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 1], 0xAA);
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 2], 0xBB);
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 3], 0xDD);
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 21], 0xCC);
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 22], 0xDD);
}

TEST_F(Drawing, PutBlockIgnoresBitsPastTheWidth) {
    m.memory[0x9000] = 0xFF;
    m.memory[0x9001] = 0xFF;
    call(m, PutBlock, {0, 0, 3, 2, 0x41, 0x9000});
    EXPECT_EQ(picture(m, 0, 0, 5, 3), (Picture{"###..", "###..", "....."}));
}

class GetBlockTest : public Drawing {
protected:
    void SetUp() override {
        Drawing::SetUp();
        for (unsigned i = 0; i < MEMORY_SIZE; ++i) m.memory[i] = uint8_t(i * 7 + (i >> 8));
        original = m.memory;
    }
    std::array<uint8_t, MEMORY_SIZE> original{};
};

TEST_F(GetBlockTest, HeightZeroCopiesTwoHundredFiftySixRows) {
    call(m, GetBlock, {0, 0, 16, 0, 0x00, 0xA000});
    for (unsigned r = 0; r < 256; ++r)
        for (unsigned i = 0; i < 2; ++i)
            ASSERT_EQ(m.memory[0xA000 + r * 2 + i], original[GRAPHICS_BUFFER + r * 20 + i]) << r;
    EXPECT_EQ(m.memory[0xA000 + 512], original[0xA000 + 512]);
    EXPECT_EQ(tm.depth(), 0u);
}

TEST_F(GetBlockTest, WholeBytesOnly) {
    const struct {
        uint32_t x, y, width, height, mode;
        unsigned bpr;
        uint16_t source;
    } cases[] = {
        {0, 0, 7, 3, 0x40, 0, SCREEN_MEMORY},
        {13, 2, 15, 3, 0x40, 1, uint16_t(SCREEN_MEMORY + 1 + 40)},
        {16, 1, 24, 2, 0x00, 3, uint16_t(GRAPHICS_BUFFER + 2 + 20)},
        {0, 79, 8, 2, 0x40, 1, uint16_t(SCREEN_MEMORY + 79 * 20)}, // runs past the screen
    };
    for (const auto& c : cases) {
        TestMachine t;
        t.m.memory = original;
        call(t.m, GetBlock, {c.x, c.y, c.width, c.height, c.mode, 0xA000});
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " width " << c.width);
        for (unsigned r = 0; r < c.height; ++r)
            for (unsigned i = 0; i < c.bpr; ++i)
                EXPECT_EQ(t.m.memory[0xA000 + r * c.bpr + i], original[c.source + r * 20 + i]);
        EXPECT_EQ(t.m.memory[0xA000 + c.height * c.bpr], original[0xA000 + c.height * c.bpr]);
    }
}

TEST_F(GetBlockTest, DestinationWrapsAtTheTopOfMemory) {
    call(m, GetBlock, {0, 0, 16, 1, 0x40, 0xFFFF});
    EXPECT_EQ(m.memory[0xFFFF], original[SCREEN_MEMORY]);
    EXPECT_EQ(m.memory[0x0000], original[SCREEN_MEMORY + 1]);
}

// ---- Whole-buffer operations.

TEST_F(Drawing, ShowAndClearGraphics) {
    for (unsigned i = 0; i < PIXEL_REGION_SIZE; ++i) m.memory[GRAPHICS_BUFFER + i] = uint8_t(i);
    ShowGraphics(m);
    for (unsigned i = 0; i < PIXEL_REGION_SIZE; ++i)
        ASSERT_EQ(m.memory[SCREEN_MEMORY + i], uint8_t(i));
    m.memory[GRAPHICS_BUFFER + PIXEL_REGION_SIZE] = 0x55; // just past the buffer
    ClearGraphics(m);
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 0u);
    EXPECT_EQ(m.memory[GRAPHICS_BUFFER + PIXEL_REGION_SIZE], 0x55);
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 1], 1);
}

TEST_F(Drawing, ShiftGraphicsOperations) {
    // Rows 0 and 1, bytes 0, 1, 18 and 19 of the graphics buffer, before and after.
    struct Bytes {
        uint8_t r0b0, r0b1, r0b18, r0b19, r1b0, r79b0;
    };
    const Bytes before{0x81, 0x80, 0x00, 0x01, 0x81, 0x00};
    const struct {
        uint32_t operation;
        Bytes after;
    } cases[] = {
        {0, {0x03, 0x00, 0x00, 0x02, 0x02, 0x00}},
        {1, {0x40, 0xC0, 0x00, 0x00, 0x40, 0x00}},
        {4, {0x80, 0x00, 0x01, 0x81, 0x00, 0x00}},
        {5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x81}},
        {2, before},
        {3, before},
        {6, before},
        {0x104, {0x80, 0x00, 0x01, 0x81, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        TestMachine t;
        initialise_machine(t.m);
        uint8_t* g = t.m.memory.data() + GRAPHICS_BUFFER;
        g[0] = before.r0b0, g[1] = before.r0b1, g[18] = before.r0b18, g[19] = before.r0b19;
        g[20] = before.r1b0;
        if (c.operation == 5) g[20] = 0; // row 1 would land in row 78
        call(t.m, ShiftGraphics, {c.operation});
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(g[0], c.after.r0b0);
        EXPECT_EQ(g[1], c.after.r0b1);
        EXPECT_EQ(g[18], c.after.r0b18);
        EXPECT_EQ(g[19], c.after.r0b19);
        if (c.operation != 5) {
            EXPECT_EQ(g[20], c.after.r1b0);
        }
        EXPECT_EQ(g[79 * 20], c.after.r79b0);
        EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 0u);
    }
}

TEST_F(Drawing, ShiftGraphicsMirrorsTheWholeRowLeftToRight) {
    paint(m, 0, 3, {"##.#......"}, GRAPHICS_BUFFER);
    call(m, ShiftGraphics, {4});
    EXPECT_EQ(picture(m, 150, 3, 10, 1, GRAPHICS_BUFFER), Picture{"......#.##"});
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 3u);
}

// ---- Flood fill.

TEST_F(Drawing, FloodFillFollowsOneRunPerRow) {
    paint(m, 0, 0,
          {
              "..........",
              ".#######..",
              ".#.....#..",
              ".#..#..#..",
              ".#.....#..",
              ".#######..",
          });
    call(m, FloodFill, {3, 2, 0x40});
    EXPECT_EQ(picture(m, 0, 0, 10, 7), (Picture{
                                           "..........",
                                           ".#######..",
                                           ".#######..",
                                           ".####..#..",
                                           ".#######..",
                                           ".#######..",
                                           "..........",
                                       }));
    EXPECT_EQ(tm.depth(), 0u);
}

TEST_F(Drawing, FloodFillEdgeSeeds) {
    // Rows 9 and 11 are walls; the tests fill row 10.
    const struct {
        uint32_t x;
        Picture obstacles; // row 10, columns 0-9
        Picture expected;
    } cases[] = {
        {0, {"......#..."}, {".######..."}}, // seeded in column 0: starts at column 1
        {3, {"...#......"}, {".###......"}}, // the lit seed is not tested
        {4, {"...#......"}, {"...#######"}}, // left of the seed is lit: starts at it
    };
    for (const auto& c : cases) {
        TestMachine t;
        call(t.m, FillBox, {0, 9, 159, 9, 0x41});
        call(t.m, FillBox, {0, 11, 159, 11, 0x41});
        paint(t.m, 0, 10, c.obstacles);
        call(t.m, FloodFill, {c.x, 10, 0x40});
        EXPECT_EQ(picture(t.m, 0, 10, 10, 1), c.expected) << "seed " << c.x;
    }
}

TEST_F(Drawing, FloodFillOfAnEmptyRegionLeavesColumnZero) {
    call(m, FloodFill, {80, 40, 0x00});
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 159u * 80u);
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    for (unsigned y = 0; y < 80; ++y) ASSERT_FALSE(lit(m, GRAPHICS_BUFFER, 0, y));

    TestMachine t;
    call(t.m, FloodFill, {160, 0, 0x40});
    call(t.m, FloodFill, {0, 80, 0x40});
    EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 0u);
    EXPECT_EQ(t.depth(), 0u);
}

} // namespace
} // namespace orv::test
