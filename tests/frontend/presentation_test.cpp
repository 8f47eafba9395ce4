// The LCD image and the window's surface: pixel blocks, margins, interlacing, the
// colour tables, the start picture and key pictures.
#include <gtest/gtest.h>

#include <array>

#include "apps/pelliard/presentation.h"
#include "tests/frontend/frontend_support.h"

namespace orv::frontend {
namespace {

using Screen = std::array<uint8_t, 1600>;

// QImage::pixel returns ARGB, while the colour tables hold plain RGB, so the opaque alpha byte is
// ORed in before comparing.
constexpr QRgb rgb(uint32_t colour) { return 0xFF000000u | colour; }

TEST(LcdImage, PixelBlocksAndMargins) {
    LcdImage lcd;
    Screen screen{};
    // The screen is 20 bytes per row with the most significant bit leftmost. Byte 20*10+3 with bit
    // 0x10 (the fourth from the left) is column 3*8+3 = 27, row 10.
    screen[0] = 0x80;           // pixel (0, 0)
    screen[1599] = 0x01;        // pixel (159, 79)
    screen[20 * 10 + 3] = 0x10; // pixel (27, 10)
    lcd.fill(1);
    lcd.present(screen.data(), false);
    // Lit blocks, and their unlit neighbours.
    const struct {
        int column, row;
        uint8_t index;
    } cases[] = {
        {32, 0, 1},    {33, 0, 1},    {32, 1, 1},       {33, 1, 1},       {34, 0, 0},
        {31, 0, 0},    {32, 2, 0},    {350, 158, 1},    {351, 159, 1},    {349, 159, 0},
        {352, 159, 0}, {376, 159, 0}, {32 + 54, 20, 1}, {33 + 54, 21, 1}, {32 + 54, 22, 0},
        {0, 0, 0},     {376, 0, 0},
    };
    // Each screen pixel becomes a 2 x 2 block after a 32-column left margin. Pixel (27, 10) fills
    // columns 86-87 on rows 20-21, and pixel (159, 79) fills columns 350-351 on rows 158-159.
    // Column 376 is right margin.
    for (const auto& c : cases)
        EXPECT_EQ(lcd.at(c.column, c.row), c.index) << c.column << "," << c.row;
    // Every index was rebuilt: nothing of the fill survives.
    int lit = 0;
    for (int row = 0; row < LCD_HEIGHT; ++row)
        for (int column = 0; column < LCD_WIDTH; ++column) lit += lcd.at(column, row);
    // Three lit pixels of four cells each make 12. Because the image was filled with 1 first, this
    // also shows that present rewrote every cell, margins included.
    EXPECT_EQ(lit, 3 * 4);
}

// With interlacing, present rebuilds only the odd rows, and even rows keep whatever was there. In
// the second pass the fill of 1 survives on even rows and the unlit screen gives 0 on odd rows, in
// the margin column as well.
TEST(LcdImage, InterlacingRebuildsOnlyTheOddRows) {
    LcdImage lcd;
    Screen screen{};
    screen.fill(0xFF);
    lcd.fill(0);
    lcd.present(screen.data(), true);
    EXPECT_EQ(lcd.at(40, 1), 1);
    EXPECT_EQ(lcd.at(40, 0), 0); // left as it was
    screen.fill(0);
    lcd.fill(1);
    lcd.present(screen.data(), true);
    for (int row = 0; row < LCD_HEIGHT; ++row) {
        EXPECT_EQ(lcd.at(0, row), row % 2 == 0 ? 1 : 0) << row; // margin too
        EXPECT_EQ(lcd.at(200, row), row % 2 == 0 ? 1 : 0) << row;
    }
}

struct PresentationTest : ::testing::Test {
    Presentation presentation;
    Screen screen{};
    QImage shown() const { return presentation.surface(); }
};

// The LCD sits at window (22, 43), so LCD column 32 is x 54 and row 0 is y 43. The first repaint
// comes before ProgramShown; the second one draws the screen. Lit is 0x000000 and background
// 0x00C000.
TEST_F(PresentationTest, FramesDrawTheLcdInTheCurrentColours) {
    screen[0] = 0x80;
    presentation.RepaintWindow(screen.data());
    presentation.SetPictureState(PictureState::ProgramShown);
    presentation.RepaintWindow(screen.data());
    const QImage window = shown();
    EXPECT_EQ(window.pixel(54, 43), rgb(0x000000));
    EXPECT_EQ(window.pixel(55, 44), rgb(0x000000));
    EXPECT_EQ(window.pixel(56, 43), rgb(0x00C000));
    EXPECT_EQ(window.pixel(22, 43), rgb(0x00C000));   // left margin
    EXPECT_EQ(window.pixel(398, 202), rgb(0x00C000)); // right margin, last row
    EXPECT_TRUE(test::lit_on(window, 0, 0));

    // The colour toggle takes effect only at the next PresentScreen, which returns true when it
    // draws.
    presentation.ToggleBlackAndWhite();
    EXPECT_TRUE(presentation.black_and_white());
    EXPECT_EQ(shown().pixel(56, 43), rgb(0x00C000)); // not before the next draw
    EXPECT_TRUE(presentation.PresentScreen(screen.data()));
    EXPECT_EQ(shown().pixel(56, 43), rgb(0xFFFFFF));
    EXPECT_EQ(shown().pixel(54, 43), rgb(0x000000));
    presentation.ToggleBlackAndWhite();
    EXPECT_FALSE(presentation.black_and_white());
    presentation.PresentScreen(screen.data());
    EXPECT_EQ(shown().pixel(56, 43), rgb(0x00C000));
}

TEST_F(PresentationTest, InterlaceLinesCrossTheWholeLcdUntilTurnedOff) {
    presentation.SetPictureState(PictureState::ProgramShown);
    screen[0] = 0x80;
    presentation.RepaintWindow(screen.data());
    presentation.ToggleInterlaced();
    EXPECT_TRUE(presentation.interlaced());
    presentation.PresentScreen(screen.data());
    // Window rows 43, 45, ..., 201 (the even LCD rows) are drawn black across the full width,
    // margins included. The row below each keeps the background, so a lit pixel shows only on its
    // lower row.
    for (int y = 43; y <= 201; y += 2) {
        EXPECT_EQ(shown().pixel(22, y), rgb(0x000000)) << y;
        EXPECT_EQ(shown().pixel(398, y), rgb(0x000000)) << y;
        EXPECT_EQ(shown().pixel(200, y + 1), rgb(0x00C000)) << y;
    }
    EXPECT_EQ(shown().pixel(54, 44), rgb(0x000000)); // a lit pixel shows on its lower row
    presentation.ToggleInterlaced();
    presentation.PresentScreen(screen.data());
    EXPECT_EQ(shown().pixel(22, 43), rgb(0x00C000));
    EXPECT_EQ(shown().pixel(54, 43), rgb(0x000000));
}

// RepaintWindow covers the LCD with the 377 x 160 start picture in NoProgram and ProgramEnded, but
// not in ProgramShown. The loop ends in ProgramEnded, so the LCD is covered when PresentScreen
// runs.
TEST_F(PresentationTest, StartPictureCoversTheLcdOnRepaintUnlessAProgramIsShown) {
    screen.fill(0xFF); // everything lit
    const QImage start =
        QImage(QStringLiteral(":/IDB_TOVELSTART")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(start.size(), QSize(377, 160));
    const auto covered = [&] { return shown().copy(lcd_rect()) == start; };
    struct Step {
        PictureState state;
        bool covered;
    };
    for (const Step& step :
         {Step{PictureState::NoProgram, true}, Step{PictureState::ProgramShown, false},
          Step{PictureState::ProgramEnded, true}}) {
        presentation.SetPictureState(step.state);
        presentation.RepaintWindow(screen.data());
        EXPECT_EQ(covered(), step.covered) << int(step.state);
    }
    // Display frames show the screen whatever the state; the next repaint covers it.
    presentation.PresentScreen(screen.data());
    // A second PresentScreen with the same screen has nothing to draw. ResetLcd makes the next one
    // draw again, over the start picture.
    EXPECT_TRUE(presentation.PresentScreen(screen.data()) == false); // unchanged: nothing to do
    presentation.ResetLcd();
    EXPECT_TRUE(presentation.PresentScreen(screen.data()));
    EXPECT_FALSE(covered());
    EXPECT_TRUE(test::lit_on(shown(), 80, 40));
    // Outside the LCD the window is the device picture.
    const QImage device =
        QImage(QStringLiteral(":/WQXUpBmp")).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown().copy(0, 300, 435, 285), device.copy(0, 300, 435, 285));
}

// ShowKeyPicture copies the rectangle from the pressed picture when true and from the device
// picture when false, and returns the rectangle it changed. A rectangle of width 0 changes nothing
// and returns an empty one.
TEST_F(PresentationTest, KeyPicturesComeFromThePressedOrTheDevicePicture) {
    const QImage device =
        QImage(QStringLiteral(":/WQXUpBmp")).convertToFormat(QImage::Format_RGB32);
    const QImage pressed =
        QImage(QStringLiteral(":/WQXMAINDOWN")).convertToFormat(QImage::Format_RGB32);
    presentation.RepaintWindow(screen.data());
    const PictureRect f1 = key_picture_rect(function_key_area(0));
    const QRect rect(f1.left, f1.top, f1.width, f1.height);
    EXPECT_EQ(rect, QRect(178, 258, 32, 20));
    EXPECT_EQ(presentation.ShowKeyPicture(f1, true), rect);
    EXPECT_EQ(shown().copy(rect), pressed.copy(rect));
    EXPECT_NE(shown().copy(rect), device.copy(rect));
    // Only the rectangle changed.
    EXPECT_EQ(shown().copy(0, 300, 435, 285), device.copy(0, 300, 435, 285));
    EXPECT_EQ(presentation.ShowKeyPicture(f1, false), rect);
    EXPECT_EQ(shown().copy(rect), device.copy(rect));
    EXPECT_TRUE(presentation.ShowKeyPicture({10, 10, 0, 5}, true).isEmpty());
}

// The outline has 28 points and is closed, with its first point equal to its last. The odd-even
// region leaves out the corners and the notch near (420, 286).
TEST(WindowOutline, IsTheDeviceShape) {
    const QPolygon outline = window_outline();
    ASSERT_EQ(outline.size(), 28);
    EXPECT_EQ(outline.first(), outline.last());
    const QRegion region(outline, Qt::OddEvenFill);
    EXPECT_TRUE(region.contains(QPoint(200, 300)));
    EXPECT_TRUE(region.contains(QPoint(20, 500)));
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(420, 286))); // the notch by the hinge
    EXPECT_FALSE(region.contains(QPoint(434, 584)));
}

} // namespace
} // namespace orv::frontend
