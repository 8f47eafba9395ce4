// Pixel tests of the screen and graphics-buffer functions and their primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "syslib/drawing_primitives.h"
#include "syslib/system_functions.h"
#include "lib/testing/test_machine.h"
#include "tests/syslib/drawing_picture.h"

namespace orv::test {
namespace {

class Drawing : public ::testing::Test {
protected:
    // Tests that build their own TestMachine skip this initialisation and use the machine as
    // constructed.
    void SetUp() override { initialise_machine(m); }
    TestMachine tm;
    Machine& m = tm.m;
};

// ---- Stack effect: every function pops all its arguments; only GetPoint pushes.

struct StackCase {
    // The byte given to Code::sys to select the function.
    uint8_t code;
    unsigned arguments;
    // How many values the function leaves on the stack. Only the 0x95 entry leaves one.
    unsigned results;
};

// Each function runs inside a program that pushes a sentinel, then the arguments, then makes the
// system call and exits.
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
        // Every argument is 3 except the sixth, 0x9000, which lies outside both pixel regions and
        // is used by the six-argument entries.
        for (unsigned i = 0; i < c.arguments; ++i) code.push(i == 5 ? 0x9000 : 3);
        code.sys(c.code).op(Opcode::EXIT);
        t.start(code);
        t.run();
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(t.m.running);
        // The stack holds the sentinel plus any results, so the arguments were all consumed.
        EXPECT_EQ(t.depth(), 1 + c.results);
        // Results sit above the sentinel, so it is found c.results slots down.
        EXPECT_EQ(t.slot(c.results), 0x1234u);
    }
}

// ---- Shape pixels: points.

struct PointCase {
    uint32_t x, y, mode;
    // The other pixel region must stay completely clear.
    uint16_t region; // where the pixel should change
    bool drawn;
};

// For DrawPoint, bit six (0x41) sends the pixel to the graphics buffer and its absence sends it to
// the screen. Column 0 and positions at 160 or 80 are not drawn.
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
        // The arguments are x, y, mode.
        call(t.m, DrawPoint, {c.x, c.y, c.mode});
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " mode " << c.mode);
        const unsigned expected = c.drawn ? 1 : 0;
        EXPECT_EQ(lit_count(t.m, c.region), expected);
        const uint16_t other = c.region == SCREEN_MEMORY ? GRAPHICS_BUFFER : SCREEN_MEMORY;
        EXPECT_EQ(lit_count(t.m, other), 0u);
        if (c.drawn) {
            // The same low-byte masking as the call is used when checking, so x = 0x105 is checked
            // at column 5.
            EXPECT_TRUE(lit(t.m, c.region, c.x & 0xFF, c.y & 0xFF));
        }
        EXPECT_EQ(t.depth(), 0u);
    }
}

// Only the low two bits pick the action. 0x82 acts like 2, and bit six is clear, so drawing stays
// on the screen.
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
    // The shape mode is set directly here because plot_guarded_shape_pixel is called without any
    // drawing function setting it.
    m.drawing.mode = 1;
    // The list includes column 0 and values 256 away from column 3, which must not be cut to 8
    // bits and land back on the screen.
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
             {-1, 3}, {3, -1}, {160, 3}, {3, 80}, {0, 3}, {-256 + 3, 3}, {256 + 3, 3}})
        plot_guarded_shape_pixel(m, x, y);
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    // (159, 79) is the last pixel on the screen and is still drawn.
    plot_guarded_shape_pixel(m, 159, 79);
    EXPECT_TRUE(lit(m, SCREEN_MEMORY, 159, 79));
}

// ---- Boxes.

TEST_F(Drawing, DrawBoxHasNoEdgeInColumnZero) {
    // The corners are (0, 0) and (4, 3). The left edge lies in column 0, which shapes never draw,
    // so only the top, right and bottom edges appear.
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
    // Each corner is plotted by one horizontal and one vertical edge, so in invert mode it is
    // toggled twice and ends clear.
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
    // A box of width zero: the left and right edges are the same column, 9, rows 0 to 4.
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
    // Both x values clamp to 159, so only column 159 from row 10 to row 20 is lit: 11 pixels.
    call(m, FillBox, {170, 10, 200, 20, 0x41});
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 11u);
    for (unsigned y = 10; y <= 20; ++y) EXPECT_TRUE(lit(m, SCREEN_MEMORY, 159, y));

    TestMachine t;
    // The row values 200 and 100 both clamp to 79, giving the 9 columns 150 to 158 on that one
    // row.
    call(t.m, FillBox, {150, 200, 158, 100, 0x41}); // both rows clamp to 79
    EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 9u);
    EXPECT_EQ(picture(t.m, 149, 79, 11, 1), Picture{".#########."});
}

TEST_F(Drawing, FillBoxTargetIsScreenWhenBitSixIsSet) {
    // Mode 0x01 has bit six clear, so FillBox writes only to the graphics buffer. The reversed
    // corners still fill columns 2 to 5, rows 1 to 3.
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
    // The arguments are x0, y0, x1, y1, fill, mode. A fill of 0 gives an outline; a fill of 7
    // counts as filled.
    call(m, DrawRect, {1, 1, 4, 3, 0, 0x01});
    call(m, DrawRect, {6, 1, 8, 3, 7, 0x01});
    // Shape mode 3 leaves pixels unchanged, so this rectangle shows nothing, and its bit six does
    // not redirect it to the graphics buffer.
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
        // The arguments are x0, y0, x1, y1 and mode 1 on the screen. Reversed endpoints give the
        // same pixels, and the last case loses its first point in column 0.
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
    // Columns 1 to 159 are each lit exactly once; column 0 is never drawn.
    EXPECT_EQ(per_column, 159u);
    EXPECT_FALSE(lit(m, SCREEN_MEMORY, 0, 0));

    TestMachine t;
    // y runs 0 to 255, but only rows 0 to 79 are visible: 80 pixels.
    call(t.m, DrawLine, {5, 0, 5, 255, 0x01});
    EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 80u);
    // This horizontal line lights columns 1 to 159 of row 7, 159 pixels in all.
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
    // n = max(4, 2) = 4, so n + 1 = 5 points go to the graphics buffer.
    call(m, DrawLine, {1, 1, 5, 3, 0x41});
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 5u);
}

// ---- GetPoint.

TEST_F(Drawing, GetPointGivesTheMaskOfALitPixel) {
    // Row 0 has pixels 0 and 7 lit and row 1 has pixel 3.
    paint(m, 0, 0, {"#......#", "...#...."});
    // x = 200 on row 0 reads byte 25 of the region, which is byte 5 of row 1, bit 0x80: pixel 40
    // of row 1.
    set_pixel(m, SCREEN_MEMORY, 40, 1);                 // also reached as x = 200 on row 0
    // (5, 80) reads byte 80 * 20 = 1600, with mask 0x80 >> 5 = 0x04.
    m.memory[SCREEN_MEMORY + PIXEL_REGION_SIZE] = 0x04; // first byte after the screen
    // The result is the pixel's mask, not 1. Column 0 is read like any other, even though shapes
    // never draw it.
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
    // Screen row 0 starts .#.#####. The block covers only columns 0 to 3, so columns 4 to 7 must
    // stay lit.
    for (const auto& c : cases) {
        TestMachine t;
        paint(t.m, 0, 0, {".#.#####"});
        t.m.memory[0x9000] = 0x30;
        // The arguments are x, y, width, height, mode with bit six for the screen, and the image
        // address.
        call(t.m, PutBlock, {0, 0, 4, 1, 0x40 | c.mode, 0x9000});
        EXPECT_EQ(picture(t.m, 0, 0, 8, 1), Picture{std::string(c.after) + "####"})
            << "mode " << c.mode;
        EXPECT_EQ(t.depth(), 0u);
    }
}

TEST_F(Drawing, PutBlockReplacesOrKeepsItsWholeRectangle) {
    // FillBox lights columns 1 to 20 of rows 0 to 3. Column 0 stays clear because shapes skip it.
    call(m, FillBox, {0, 0, 20, 3, 0x41});
    // All-zero image: mode 4 clears, mode 3 leaves; column 0 is drawn by blocks.
    call(m, PutBlock, {0, 1, 8, 2, 0x44, 0x9000});
    // OR with zero changes nothing, so columns 10 to 17 stay lit.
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
    // Mode 0x01 lacks bit six, so the image byte goes to the first byte of the graphics buffer.
    call(m, PutBlock, {0, 0, 8, 1, 0x01, 0x9000});
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    EXPECT_EQ(m.memory[GRAPHICS_BUFFER], 0xFF);
}

TEST_F(Drawing, PutBlockMirrorsOnlyWidthsThatAreMultiplesOfEight) {
    m.memory[0x9000] = 0xC0;
    m.memory[0x9001] = 0x01;
    m.memory[0x9002] = 0xC0;
    m.memory[0x9003] = 0x10;
    // Mirrored, the row's two bytes swap and each has its bits reversed: 0x01 becomes 0x80, drawn
    // first, and 0xC0 becomes 0x03.
    call(m, PutBlock, {0, 0, 16, 1, 0x61, 0x9000});
    // The same bytes without the mirror bit, drawn as stored.
    call(m, PutBlock, {0, 1, 16, 1, 0x41, 0x9000});
    // Width 12 is not a multiple of 8, so the mirror bit is ignored and the first 12 bits of 0xC0
    // 0x10 are drawn.
    call(m, PutBlock, {0, 2, 12, 1, 0x61, 0x9002});
    EXPECT_EQ(picture(m, 0, 0, 16, 3), (Picture{
                                           "#.............##",
                                           "##.............#",
                                           "##.........#....",
                                       }));
}

TEST(DrawingFresh, MirroringWorksBeforeTheFirstInitialisation) {
    TestMachine t; // never initialised
    t.m.memory[0x9000] = 0xC1;
    // 0xC1 reversed is 0x83, even with no initialisation before the first call.
    call(t.m, PutBlock, {0, 0, 8, 1, 0x61, 0x9000});
    EXPECT_EQ(t.m.memory[SCREEN_MEMORY], 0x83);
    t.m.memory[GRAPHICS_BUFFER] = 0xC1;
    // Operation 4 mirrors the row: byte 0 becomes byte 19 reversed, and the old byte 19 (0) comes
    // back to byte 0.
    call(t.m, ShiftGraphics, {4});
    EXPECT_EQ(t.m.memory[GRAPHICS_BUFFER + 19], 0x83);
    EXPECT_EQ(t.m.memory[GRAPHICS_BUFFER], 0x00);
}

TEST_F(Drawing, MirrorSettingSurvivesProgramStart) {
    // Bit 0x20 sets the machine's mirror flag as well as mirroring this block.
    call(m, PutBlock, {0, 0, 8, 1, 0x60, 0x9000});
    EXPECT_TRUE(m.drawing.mirror);
    // Starting a program leaves the flag set; only another PutBlock without bit 0x20 clears it.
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
    // Rows 254 and 255 are dropped. 0x20 lights column 22 of row 0 and 0x10 lights column 23 of
    // row 1.
    call(m, PutBlock, {20, 254, 8, 4, 0x41, 0x9100});
    EXPECT_EQ(picture(m, 0, 0, 30, 3), (Picture{
                                           ".#.#.....#............#.......",
                                           ".......................#......",
                                           "..............................",
                                       }));
    // Five pixels in all: three from the first block and two from the second.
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
    // Row 1 of the image is the original bytes 2 and 3. Reading them after row 0 had been drawn
    // would give 0xBB instead of 0xCC.
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 21], 0xCC);
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 22], 0xDD);
}

TEST_F(Drawing, PutBlockIgnoresBitsPastTheWidth) {
    m.memory[0x9000] = 0xFF;
    m.memory[0x9001] = 0xFF;
    // Width 3 uses one byte per row, (3 + 7) / 8, and draws only its first three bits.
    call(m, PutBlock, {0, 0, 3, 2, 0x41, 0x9000});
    EXPECT_EQ(picture(m, 0, 0, 5, 3), (Picture{"###..", "###..", "....."}));
}

class GetBlockTest : public Drawing {
protected:
    void SetUp() override {
        Drawing::SetUp();
        // Every byte gets a position-dependent value, so a copy from the wrong address shows up.
        // original keeps the snapshot to compare against.
        for (unsigned i = 0; i < MEMORY_SIZE; ++i) m.memory[i] = uint8_t(i * 7 + (i >> 8));
        original = m.memory;
    }
    std::array<uint8_t, MEMORY_SIZE> original{};
};

TEST_F(GetBlockTest, HeightZeroCopiesTwoHundredFiftySixRows) {
    // Width 16 copies 2 bytes per row. Mode 0x00 reads the graphics buffer, and each source row is
    // 20 bytes further on.
    call(m, GetBlock, {0, 0, 16, 0, 0x00, 0xA000});
    for (unsigned r = 0; r < 256; ++r)
        for (unsigned i = 0; i < 2; ++i)
            ASSERT_EQ(m.memory[0xA000 + r * 2 + i], original[GRAPHICS_BUFFER + r * 20 + i]) << r;
    // Copying stops after 256 rows of 2 bytes, so the 513th byte keeps its old value.
    EXPECT_EQ(m.memory[0xA000 + 512], original[0xA000 + 512]);
    EXPECT_EQ(tm.depth(), 0u);
}

TEST_F(GetBlockTest, WholeBytesOnly) {
    const struct {
        // bpr is the number of whole bytes copied per row, width / 8 rounded down: 7 gives 0, 15
        // gives 1, and 24 gives 3.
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
        // The byte after the copy stays unchanged. When bpr is 0, that is the destination address
        // itself.
        EXPECT_EQ(t.m.memory[0xA000 + c.height * c.bpr], original[0xA000 + c.height * c.bpr]);
    }
}

TEST_F(GetBlockTest, DestinationWrapsAtTheTopOfMemory) {
    // Two bytes from 0xFFFF: the second goes to 0x0000.
    call(m, GetBlock, {0, 0, 16, 1, 0x40, 0xFFFF});
    EXPECT_EQ(m.memory[0xFFFF], original[SCREEN_MEMORY]);
    EXPECT_EQ(m.memory[0x0000], original[SCREEN_MEMORY + 1]);
}

// ---- Whole-buffer operations.

TEST_F(Drawing, ShowAndClearGraphics) {
    for (unsigned i = 0; i < PIXEL_REGION_SIZE; ++i) m.memory[GRAPHICS_BUFFER + i] = uint8_t(i);
    // ShowGraphics copies all 1600 graphics bytes to the screen.
    ShowGraphics(m);
    for (unsigned i = 0; i < PIXEL_REGION_SIZE; ++i)
        ASSERT_EQ(m.memory[SCREEN_MEMORY + i], uint8_t(i));
    m.memory[GRAPHICS_BUFFER + PIXEL_REGION_SIZE] = 0x55; // just past the buffer
    // ClearGraphics zeroes exactly the buffer: the byte after it and the screen copy keep their
    // values.
    ClearGraphics(m);
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 0u);
    EXPECT_EQ(m.memory[GRAPHICS_BUFFER + PIXEL_REGION_SIZE], 0x55);
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 1], 1);
}

// Operation 0 shifts each row one pixel left, carrying the top bit of the next byte in. Operation
// 1 shifts right, carrying bit 0 of the previous byte in. Operation 4 mirrors each row and
// operation 5 flips the rows top to bottom. 2, 3 and 6 change nothing, and 0x104 acts as 4.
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
        // Operation 5 moves row 0 to row 79, so r79b0 becomes 0x81. Row 1 is cleared so nothing
        // lands in row 78.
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
        // No operation touches the screen.
        EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 0u);
    }
}

TEST_F(Drawing, ShiftGraphicsMirrorsTheWholeRowLeftToRight) {
    // Pixels 0, 1 and 3 of row 3 should land at 159, 158 and 156.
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
    // The fill starts at (3, 2) on the screen. On each further row it resumes from the first clear
    // pixel under the previous run, extends left and right to the walls, and fills one run. In row
    // 3 the run is columns 2 to 3, because column 4 is lit, so columns 5 and 6 stay clear.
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
        // The lit rows 9 and 11 have no clear pixel over the run, so the fill never leaves row 10.
        call(t.m, FillBox, {0, 9, 159, 9, 0x41});
        call(t.m, FillBox, {0, 11, 159, 11, 0x41});
        paint(t.m, 0, 10, c.obstacles);
        call(t.m, FloodFill, {c.x, 10, 0x40});
        EXPECT_EQ(picture(t.m, 0, 10, 10, 1), c.expected) << "seed " << c.x;
    }
}

TEST_F(Drawing, FloodFillOfAnEmptyRegionLeavesColumnZero) {
    // Mode 0x00 fills the graphics buffer: every row from column 1 to 159, 159 x 80 pixels.
    call(m, FloodFill, {80, 40, 0x00});
    EXPECT_EQ(lit_count(m, GRAPHICS_BUFFER), 159u * 80u);
    EXPECT_EQ(lit_count(m, SCREEN_MEMORY), 0u);
    for (unsigned y = 0; y < 80; ++y) ASSERT_FALSE(lit(m, GRAPHICS_BUFFER, 0, y));

    TestMachine t;
    // A seed at x >= 160 or y >= 80 draws nothing.
    call(t.m, FloodFill, {160, 0, 0x40});
    call(t.m, FloodFill, {0, 80, 0x40});
    EXPECT_EQ(lit_count(t.m, SCREEN_MEMORY), 0u);
    EXPECT_EQ(t.depth(), 0u);
}

// ---- Against a plain model of each function, on random pictures and arguments.

// A second, deliberately simple rendering of every function, written straight
// from the rules: whole machine memory plus the three drawing settings.
struct Model {
    std::array<uint8_t, MEMORY_SIZE> mem{};
    // true targets the screen and false the graphics buffer; each call sets it from its own mode
    // bit.
    bool screen = true;
    unsigned mode = 0;
    // Persists between calls like the machine's flag, and is compared after PutBlock trials.
    bool mirror = false;

    uint16_t region() const { return screen ? SCREEN_MEMORY : GRAPHICS_BUFFER; }
    // Bit i moves to bit 7 - i, so 0xC1 becomes 0x83.
    static uint8_t reverse(uint8_t v) {
        uint8_t r = 0;
        for (unsigned i = 0; i < 8; ++i) r = uint8_t(r << 1 | ((v >> i) & 1));
        return r;
    }
    // Addresses are cut to 16 bits, so positions past the region wrap instead of leaving the
    // array.
    bool get(uint16_t base, unsigned x, unsigned y) const {
        return mem[uint16_t(base + y * 20 + x / 8)] >> (7 - x % 8) & 1;
    }
    void put(uint16_t base, unsigned x, unsigned y, bool on) {
        uint8_t& b = mem[uint16_t(base + y * 20 + x / 8)];
        const uint8_t bit = uint8_t(0x80 >> (x % 8));
        b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
    }
    // Column 0 and any position off the screen are skipped; mode & 3 clears, sets, toggles or
    // leaves the pixel.
    void shape(unsigned x, unsigned y) {
        if (x < 1 || x > 159 || y > 79) return;
        const bool old = get(region(), x, y);
        const unsigned s = mode & 3;
        put(region(), x, y, s == 0 ? false : s == 1 ? true : s == 2 ? !old : old);
    }
    // Unlike shapes, block pixels may land in column 0. Source bit 8, or a low mode of 2, inverts
    // the source once. Modes 3, 4 and 5 OR, AND and XOR it with the pixel; the rest copy it. So
    // mode 10 inverts once, not twice.
    void block(unsigned x, unsigned y, bool s) {
        if (x > 159 || y > 79) return;
        const unsigned m = mode & 15;
        if ((m & 8) || (m & 7) == 2) s = !s;
        const bool old = get(region(), x, y);
        switch (m & 7) {
        case 3: put(region(), x, y, old | s); break;
        case 4: put(region(), x, y, old & s); break;
        case 5: put(region(), x, y, old ^ s); break;
        default: put(region(), x, y, s); break;
        }
    }
    // Inclusive in either order, so the two ends may be given reversed.
    void hspan(unsigned y, unsigned a, unsigned b) {
        for (unsigned x = std::min(a, b); x <= std::max(a, b); ++x) shape(x, y);
    }
    void vspan(unsigned x, unsigned a, unsigned b) {
        for (unsigned y = std::min(a, b); y <= std::max(a, b); ++y) shape(x, y);
    }

    void put_block(unsigned x, unsigned y, unsigned w, unsigned h, unsigned md, uint16_t addr) {
        // The mode byte sets three things: 0x40 for the screen, 0x20 for the mirror flag, and the
        // low four bits for the block mode.
        screen = md & 0x40;
        mirror = md & 0x20;
        mode = md & 15;
        // Rows are padded to whole bytes: width 12 uses 2 bytes per row.
        const unsigned bpr = (w + 7) / 8;
        std::vector<uint8_t> img(h * bpr);
        // The image is copied out first, as PutBlock does, so drawing over the source does not
        // change what is drawn. Addresses wrap at 16 bits.
        for (unsigned k = 0; k < img.size(); ++k) img[k] = mem[uint16_t(addr + k)];
        // Each row's bytes are reversed in order and in bits, but only when the width is a
        // multiple of 8.
        if (w % 8 == 0 && mirror)
            for (unsigned r = 0; r < h; ++r) {
                std::vector<uint8_t> row(img.begin() + r * bpr, img.begin() + (r + 1) * bpr);
                for (unsigned i = 0; i < bpr; ++i) img[r * bpr + i] = reverse(row[bpr - 1 - i]);
            }
        for (unsigned r = 0; r < h; ++r) {
            // Positions wrap modulo 256. Wrapped rows of 80 or more and columns of 160 or more are
            // dropped, which clips blocks starting at 250 or 254.
            const unsigned yr = (y + r) % 256;
            if (yr >= 80) continue;
            for (unsigned c = 0; c < w; ++c) {
                const unsigned xc = (x + c) % 256;
                if (xc < 160) block(xc, yr, img[r * bpr + c / 8] >> (7 - c % 8) & 1);
            }
        }
    }
    // The corners are sorted first, then clamped to 159 and 79. The outline's four spans hit each
    // corner twice, and a zero-height or zero-width box's doubled side twice.
    void box(unsigned x0, unsigned y0, unsigned x1, unsigned y1, bool filled) {
        if (x1 < x0) std::swap(x0, x1);
        if (y1 < y0) std::swap(y0, y1);
        x0 = std::min(x0, 159u), x1 = std::min(x1, 159u);
        y0 = std::min(y0, 79u), y1 = std::min(y1, 79u);
        if (filled) {
            for (unsigned y = y0; y <= y1; ++y) hspan(y, x0, x1);
        } else {
            hspan(y0, x0, x1);
            vspan(x0, y0, y1);
            vspan(x1, y0, y1);
            hspan(y1, x0, x1);
        }
    }
    void line(unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned md) {
        mode = md & 3;
        // For lines, and for points, bit six selects the graphics buffer, the reverse of boxes and
        // blocks.
        screen = !(md & 0x40);
        if (x0 == x1) return vspan(x0, y0, y1);
        if (y0 == y1) return hspan(y0, x0, x1);
        // Points go from left to right; y moves up or down by the sign of y1 - y0.
        if (x1 < x0) std::swap(x0, x1), std::swap(y0, y1);
        const unsigned dx = x1 - x0, dy = y0 < y1 ? y1 - y0 : y0 - y1;
        const unsigned n = std::max(dx, dy);
        unsigned ex = 0, ey = 0, x = x0, y = y0;
        // Plots n + 1 points. Each error term is kept modulo 256, and its coordinate steps when
        // the term reaches n. y + 255 modulo 256 is y - 1.
        for (unsigned k = 0; k <= n; ++k) {
            shape(x, y);
            ex = (ex + dx) % 256;
            ey = (ey + dy) % 256;
            if (ex >= n) ex = (ex - n) % 256, x = (x + 1) % 256;
            if (ey >= n) ey = (ey - n) % 256, y = (y0 < y1 ? y + 1 : y + 255) % 256;
        }
    }
    // No clipping: rows of bytes are copied from the 16-bit address formula. Reads advance 20
    // bytes per row and writes advance bpr, both wrapping at 16 bits.
    void get_block(unsigned x, unsigned y, unsigned w, unsigned h, unsigned md, uint16_t addr) {
        const uint16_t base = (md & 0x40) ? SCREEN_MEMORY : GRAPHICS_BUFFER;
        const unsigned bpr = w / 8;
        uint16_t src = uint16_t(base + x / 8 + y * 20), dst = addr;
        // A height of 0 copies 256 rows.
        unsigned rows = h == 0 ? 256 : h;
        while (rows--) {
            for (unsigned k = 0; k < bpr; ++k) mem[uint16_t(dst + k)] = mem[uint16_t(src + k)];
            src = uint16_t(src + 20);
            dst = uint16_t(dst + bpr);
        }
    }
    void shift(unsigned op) {
        uint8_t* g = mem.data() + GRAPHICS_BUFFER;
        // Each output reads the saved copy, so results already written this call never feed into
        // the rest.
        std::array<uint8_t, 1600> old;
        std::copy(g, g + 1600, old.begin());
        for (unsigned r = 0; r < 80; ++r)
            for (unsigned i = 0; i < 20; ++i) {
                const uint8_t* row = old.data() + r * 20;
                switch (op) {
                case 0:
                    // Bits shifted out at either end of a row are lost; no carry runs between
                    // rows.
                    g[r * 20 + i] = uint8_t(row[i] << 1 | (i < 19 ? row[i + 1] >> 7 : 0));
                    break;
                case 1: g[r * 20 + i] = uint8_t(row[i] >> 1 | (i > 0 ? row[i - 1] << 7 : 0)); break;
                case 4: g[r * 20 + i] = reverse(row[19 - i]); break;
                case 5: g[r * 20 + i] = old[(79 - r) * 20 + i]; break;
                default: break;
                }
            }
    }
    void flood(unsigned x, unsigned y, unsigned md) {
        screen = md & 0x40;
        // Flood fill always sets pixels.
        mode = 1;
        if (x >= 160 || y >= 80) return;
        const uint16_t base = region();
        // Walks left from l - 1 to the first lit pixel, or to column 0, and returns the column
        // after it. Column 0 is therefore never filled.
        auto left = [&](unsigned l, unsigned r) {
            if (l == 0) return 1u;
            unsigned c = l - 1;
            while (c != 0 && !get(base, c, r)) --c;
            return c + 1;
        };
        // Walks right from l + 1 to the first lit pixel or column 160 and returns the column
        // before it. Pixel l itself is not tested.
        auto right = [&](unsigned l, unsigned r) {
            unsigned c = l + 1;
            while (c < 160 && !get(base, c, r)) ++c;
            return std::min(c - 1, 159u);
        };
        // Returns the first clear column of row r within the previous run, or -1 if that run is
        // covered entirely by lit pixels.
        auto first = [&](unsigned l, unsigned rr, unsigned r) {
            for (unsigned c = l; c <= rr; ++c)
                if (!get(base, c, r)) return int(c);
            return -1;
        };
        const unsigned l0 = left(x, y), r0 = right(l0, y);
        hspan(y, l0, r0);
        unsigned l = l0, rr = r0;
        // r is unsigned and decremented at the top of the loop body, so the loop stops after row 0
        // instead of wrapping.
        for (unsigned r = y; r > 0;) {
            --r;
            const int f = first(l, rr, r);
            if (f < 0) break;
            l = left(unsigned(f), r);
            rr = right(l, r);
            hspan(r, l, rr);
        }
        l = l0, rr = r0;
        for (unsigned r = y + 1; r < 80; ++r) {
            const int f = first(l, rr, r);
            if (f < 0) break;
            l = left(unsigned(f), r);
            rr = right(l, r);
            hspan(r, l, rr);
        }
    }
};

// Coordinates mostly near the screen, now and then a hostile slot value.
uint32_t random_argument(std::mt19937& rng, uint32_t usual_limit) {
    // Besides small values, these include slot values whose low byte is 0, 0xFF or 0x7F, and large
    // ones that test the masking.
    static constexpr uint32_t hostile[] = {0, 0xFF, 0x100, 0xFFFF, 0x80000000u, 0xFFFFFFFFu, 0x7F};
    if (rng() % 8 == 0) return hostile[rng() % std::size(hostile)];
    return rng() % usual_limit;
}

uint32_t random_address(std::mt19937& rng) {
    static constexpr uint32_t near[] = {SCREEN_MEMORY, GRAPHICS_BUFFER, 0xFFF0, 0x0000, 0x2000};
    const uint32_t base = near[rng() % std::size(near)];
    // The address lands from 8 below to 55 above a base. Near 0x0000 it underflows, and its low 16
    // bits fall just under 0x10000. A quarter of the time the high bits are set; the model drops
    // them with the uint16_t cast.
    return (base + rng() % 64 - 8) | (rng() % 4 == 0 ? 0xABCD0000u : 0u);
}

TEST(DrawingModel, RandomCallsMatchTheModel) {
    std::mt19937 rng(20240611);
    TestMachine t;
    initialise_machine(t.m);
    Machine& m = t.m;
    for (unsigned trial = 0; trial < 1500; ++trial) {
        // A random picture in both regions (sparse or dense) and around them.
        const unsigned density = rng() % 4;
        // Bytes around the two pixel regions are random too, so reads and writes that run past the
        // regions are compared as well.
        for (unsigned i = 0x1800; i < 0x2100; ++i) m.memory[i] = uint8_t(rng());
        for (unsigned i = 0x7900; i < MEMORY_SIZE; ++i) m.memory[i] = uint8_t(rng());
        for (unsigned i = 0; i < PIXEL_REGION_SIZE; ++i) {
            // Density 0 gives an empty picture. Density 1 is sparse: each bit is lit with
            // probability 1/8 as an AND of three values. Otherwise the picture is dense.
            const uint8_t b = uint8_t(density == 0   ? 0
                                      : density == 1 ? rng() & rng() & rng()
                                                     : rng());
            m.memory[SCREEN_MEMORY + i] = b;
            // The graphics buffer is the screen with a few bits flipped, so the two regions
            // differ.
            m.memory[GRAPHICS_BUFFER + i] = uint8_t(b ^ (rng() & rng()));
        }
        // This covers 0xFFE0 to 0xFFFF and 0x0000 to 0x001F, where wrapped addresses land.
        for (unsigned i = 0; i < 64; ++i) m.memory[(0xFFE0 + i) & 0xFFFF] = uint8_t(rng());
        Model model;
        model.mem = m.memory;
        // The mirror flag persists on the machine between calls, so the model starts from its
        // current value.
        model.mirror = m.drawing.mirror;

        // 0 and 1 run PutBlock, 2 FillBox, 3 DrawBox, 4 DrawRect, 5 and 6 DrawLine, 7 DrawPoint, 8
        // GetBlock, 9 ShiftGraphics, and the rest FloodFill.
        const unsigned which = rng() % 12;
        // Coordinates run up to 175, past the last column and row, so the clamping and skipping
        // are exercised.
        auto coord = [&] { return random_argument(rng, 176); };
        auto flag = [&] { return random_argument(rng, 256); };
        std::vector<uint32_t> args;
        SystemFunction function = nullptr;
        switch (which) {
        case 0:
        case 1: {
            args = {random_argument(rng, 256),
                    random_argument(rng, 256),
                    random_argument(rng, 41),
                    random_argument(rng, 41),
                    flag(),
                    random_address(rng)};
            function = PutBlock;
            model.put_block(args[0] & 255, args[1] & 255, args[2] & 255, args[3] & 255,
                            args[4] & 255, uint16_t(args[5]));
            break;
        }
        case 2:
        case 3: {
            args = {coord(), coord(), coord(), coord(), flag()};
            function = which == 2 ? FillBox : DrawBox;
            model.screen = args[4] & 0x40;
            model.mode = args[4] & 3;
            model.box(args[0] & 255, args[1] & 255, args[2] & 255, args[3] & 255, which == 2);
            break;
        }
        case 4: {
            args = {coord(), coord(), coord(), coord(), flag(), flag()};
            function = DrawRect;
            // DrawRect always draws on the screen and takes its shape mode from the sixth
            // argument.
            model.screen = true;
            model.mode = args[5] & 3;
            model.box(args[0] & 255, args[1] & 255, args[2] & 255, args[3] & 255,
                      (args[4] & 255) != 0);
            break;
        }
        case 5:
        case 6: {
            args = {random_argument(rng, 256), random_argument(rng, 256), random_argument(rng, 256),
                    random_argument(rng, 256), flag()};
            function = DrawLine;
            model.line(args[0] & 255, args[1] & 255, args[2] & 255, args[3] & 255, args[4] & 255);
            break;
        }
        case 7: {
            args = {coord(), coord(), flag()};
            function = DrawPoint;
            model.mode = args[2] & 3;
            model.screen = !(args[2] & 0x40);
            model.shape(args[0] & 255, args[1] & 255);
            break;
        }
        case 8: {
            args = {random_argument(rng, 256),
                    random_argument(rng, 256),
                    random_argument(rng, 64),
                    random_argument(rng, 8),
                    flag(),
                    random_address(rng)};
            function = GetBlock;
            model.get_block(args[0] & 255, args[1] & 255, args[2] & 255, args[3] & 255,
                            args[4] & 255, uint16_t(args[5]));
            break;
        }
        case 9: {
            // Operations 0 to 7, so the operations that do nothing are also drawn.
            args = {random_argument(rng, 8)};
            function = ShiftGraphics;
            model.shift(args[0] & 255);
            break;
        }
        default: {
            args = {coord(), coord(), flag()};
            function = FloodFill;
            model.flood(args[0] & 255, args[1] & 255, args[2] & 255);
            break;
        }
        }
        // The arguments are pushed in order and the handler is run directly, not through a
        // program.
        for (uint32_t v : args) push(m, v);
        function(m);
        ASSERT_EQ(t.depth(), 0u) << "trial " << trial;
        // The evaluation stack held the arguments; the model has no stack.
        std::copy_n(m.memory.begin() + 0x7600, 256, model.mem.begin() + 0x7600);
        if (m.memory != model.mem) {
            unsigned first = 0;
            while (m.memory[first] == model.mem[first]) ++first;
            std::string text;
            for (uint32_t v : args) text += std::to_string(v) + " ";
            FAIL() << "trial " << trial << " function " << which << " args " << text
                   << "first difference at " << first;
        }
        // Only PutBlock changes the mirror flag, so it is compared only after those trials.
        if (which <= 1) {
            ASSERT_EQ(m.drawing.mirror, model.mirror);
        }
    }
}

// GetPoint reads screen memory, or whatever the formula reaches past it.
TEST(DrawingModel, GetPointReadsTheAddressFormula) {
    std::mt19937 rng(7);
    TestMachine t;
    // Random memory everywhere means any byte the formula reaches has a known value.
    for (unsigned i = 0; i < MEMORY_SIZE; ++i) t.m.memory[i] = uint8_t(rng());
    for (uint32_t x : {0u, 7u, 8u, 159u, 160u, 255u, 0x1234u})
        for (uint32_t y : {0u, 79u, 80u, 255u, 0xFFFFFFFFu}) {
            call(t.m, GetPoint, {x, y});
            const unsigned bx = x & 255, by = y & 255;
            // Only the low bytes of x and y count, and there is no range check: y = 255 reads 5100
            // bytes past the screen base.
            EXPECT_EQ(pop(t.m), t.m.memory[SCREEN_MEMORY + bx / 8 + by * 20] & (0x80u >> (bx % 8)))
                << x << "," << y;
            EXPECT_EQ(t.depth(), 0u);
        }
}

} // namespace
} // namespace orv::test
