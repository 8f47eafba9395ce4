// skin_test.cpp: the committed skin pictures match the window's geometry: their sizes,
// the plain LCD ground, and pressed keys that change nothing outside the keys.
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include "lib/device/device_layout.h"
#include "lib/device/key_areas.h"

namespace {

using namespace orv::frontend;

// Every pixel inside the LCD rectangle of both face pictures must have exactly these red, green
// and blue values, and so must the corners of the start picture.
const QRgb kLcdGround = qRgb(0, 192, 0);
// Built from the same LCD_* constants the window uses, so a layout change that the pictures do not
// follow makes the LCD tests fail.
const QRect kLcdRect(LCD_LEFT, LCD_TOP, LCD_WIDTH, LCD_HEIGHT);

QImage load(const char* name) {
    const QString path = QStringLiteral(ORV_SOURCE_DIR "/assets/skin/") + QString::fromLatin1(name);
    QImage image(path);
    // Pixels are compared as whole QRgb values, so every picture is brought to RGB32 whatever
    // format its PNG decodes to. A picture that failed to load is returned null, which the tests
    // check with isNull.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// label only names the key in SCOPED_TRACE output; area is the key's rectangle in window
// coordinates.
struct PicturedKey {
    std::string label;
    QRect area;
};

// The keys as the window places them: the function row and ON/OFF on the lid, and
// four rows of ten on the base.
QRect area_rect(const KeyArea& area) { return QRect(area.left, area.top, area.width, area.height); }

// kLabels must hold MAIN_ROWS rows of MAIN_COLUMNS labels, because the loop below indexes it with
// both. Function keys are named F1 upward from index 0.
std::vector<PicturedKey> pictured_keys() {
    std::vector<PicturedKey> keys;
    for (int i = 0; i < FUNCTION_KEYS; ++i)
        keys.push_back({"F" + std::to_string(i + 1), area_rect(function_key_area(i))});
    keys.push_back({"ON/OFF", area_rect(on_off_area())});
    static const char* const kLabels[4][10] = {
        {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
        {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Enter"},
        {"Z", "X", "C", "V", "B", "N", "M", "PgUp", "Up", "PgDn"},
        {"F5", "Shift", "F6", "Esc", "0", "Del", "Space", "Left", "Down", "Right"},
    };
    for (int r = 0; r < MAIN_ROWS; ++r)
        for (int c = 0; c < MAIN_COLUMNS; ++c)
            keys.push_back({kLabels[r][c], area_rect(main_key_area(r, c))});
    return keys;
}

// Where a key may change between the two face pictures: its area grown by 3 pixels on
// the top and left.
QRect grown(const QRect& area) {
    // The QRect goes through the layout's own key_picture_rect, so the test and the layout agree
    // on the grown area instead of the test keeping a copy of the rule.
    const PictureRect rect =
        key_picture_rect({area.left(), area.top(), area.width(), area.height(), 0});
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

// The three pictures are read from disk once per suite, before the first test, and every test
// shares them through static pointers. They stay allocated until the last test has run.
class SkinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        device_ = new QImage(load("device.png"));
        pressed_ = new QImage(load("pressed.png"));
        start_ = new QImage(load("start.png"));
    }
    static void TearDownTestSuite() {
        delete device_;
        delete pressed_;
        delete start_;
    }
    static QImage* device_;
    static QImage* pressed_;
    static QImage* start_;
};

// Null until SetUpTestSuite runs.
QImage* SkinTest::device_ = nullptr;
QImage* SkinTest::pressed_ = nullptr;
QImage* SkinTest::start_ = nullptr;

TEST_F(SkinTest, PicturesHaveTheWindowSizes) {
    struct Case {
        const char* name;
        const QImage* image;
        QSize size;
    };
    for (const Case& c : {Case{"device.png", device_, QSize(436, 586)},
                          Case{"pressed.png", pressed_, QSize(436, 586)},
                          Case{"start.png", start_, QSize(377, 160)}}) {
        SCOPED_TRACE(c.name);
        // A null picture ends the test here, so a file that failed to load is reported as that
        // rather than as a wrong size.
        ASSERT_FALSE(c.image->isNull());
        EXPECT_EQ(c.image->size(), c.size);
    }
}

TEST_F(SkinTest, FacePicturesCarryNoAlpha) {
    for (const char* name : {"device.png", "pressed.png"}) {
        SCOPED_TRACE(name);
        // Read without load(), because the conversion to RGB32 would hide whether the file itself
        // stores an alpha channel.
        const QImage raw(QStringLiteral(ORV_SOURCE_DIR "/assets/skin/") +
                         QString::fromLatin1(name));
        ASSERT_FALSE(raw.isNull());
        EXPECT_FALSE(raw.hasAlphaChannel());
    }
}

TEST_F(SkinTest, PressedKeysChangeNothingOutsideTheKeys) {
    ASSERT_EQ(device_->size(), pressed_->size());
    const std::vector<PicturedKey> keys = pictured_keys();
    int differing = 0;
    QPoint first;
    for (int y = 0; y < device_->height(); ++y) {
        for (int x = 0; x < device_->width(); ++x) {
            // Equal pixels are skipped. A differing pixel counts only if no key's grown area holds
            // it, and the first such pixel is kept for the message.
            if (device_->pixel(x, y) == pressed_->pixel(x, y)) continue;
            bool on_a_key = false;
            for (const PicturedKey& key : keys)
                on_a_key = on_a_key || grown(key.area).contains(x, y);
            if (on_a_key) continue;
            // The post-increment tests the count before adding one, so first is set only for the
            // first stray pixel.
            if (differing++ == 0) first = QPoint(x, y);
        }
    }
    EXPECT_EQ(differing, 0) << "first differing pixel at " << first.x() << "," << first.y();
}

TEST_F(SkinTest, EveryKeyLooksDifferentWhenPressed) {
    ASSERT_EQ(device_->size(), pressed_->size());
    for (const PicturedKey& key : pictured_keys()) {
        SCOPED_TRACE(key.label);
        const QRect bounds = grown(key.area);
        int differing = 0;
        // QRect's bottom() and right() are the last row and column inside it, so the bounds are
        // inclusive. For a grown rectangle of 20 by 10 pixels, more than 50 must differ.
        for (int y = bounds.top(); y <= bounds.bottom(); ++y)
            for (int x = bounds.left(); x <= bounds.right(); ++x)
                differing += device_->pixel(x, y) != pressed_->pixel(x, y);
        // A pressed cap moves, so at least a quarter of its rectangle changes.
        EXPECT_GT(differing, bounds.width() * bounds.height() / 4);
    }
}

TEST_F(SkinTest, LcdAreaIsPlainGround) {
    for (const QImage* image : {device_, pressed_}) {
        SCOPED_TRACE(image == device_ ? "device.png" : "pressed.png");
        ASSERT_FALSE(image->isNull());
        int other = 0;
        // Each channel is compared on its own, so the alpha byte plays no part.
        for (int y = kLcdRect.top(); y <= kLcdRect.bottom(); ++y)
            for (int x = kLcdRect.left(); x <= kLcdRect.right(); ++x)
                other += qRed(image->pixel(x, y)) != qRed(kLcdGround) ||
                         qGreen(image->pixel(x, y)) != qGreen(kLcdGround) ||
                         qBlue(image->pixel(x, y)) != qBlue(kLcdGround);
        EXPECT_EQ(other, 0);
    }
}

TEST_F(SkinTest, LcdIsFramedByADarkerBezel) {
    // The row and column just outside the LCD belong to the bezel, not to the ground.
    for (int x = kLcdRect.left(); x <= kLcdRect.right(); x += 16) {
        // qGray weighs the channels into one brightness. The test samples one pixel above the top
        // row and one below the bottom row, every 16 columns.
        EXPECT_LT(qGray(device_->pixel(x, kLcdRect.top() - 1)), qGray(kLcdGround)) << x;
        EXPECT_LT(qGray(device_->pixel(x, kLcdRect.bottom() + 1)), qGray(kLcdGround)) << x;
    }
}

TEST_F(SkinTest, StartPictureSitsOnTheLcdGround) {
    ASSERT_FALSE(start_->isNull());
    const int w = start_->width(), h = start_->height();
    // Each corner is a 4 by 4 block, so the right and bottom blocks start four pixels in from the
    // edge. The 0xffffff mask leaves out the alpha byte.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(w - 4, 0), QPoint(0, h - 4), QPoint(w - 4, h - 4)}) {
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx)
                EXPECT_EQ(start_->pixel(corner + QPoint(dx, dy)) & 0xffffff, kLcdGround & 0xffffff)
                    << corner.x() + dx << "," << corner.y() + dy;
    }
}

TEST_F(SkinTest, StartPictureShowsDarkDrawing) {
    ASSERT_FALSE(start_->isNull());
    int dark = 0;
    // A pixel counts as dark when its gray level is below 40. At 377 by 160, more than 3016 of the
    // 60320 pixels must be dark.
    for (int y = 0; y < start_->height(); ++y)
        for (int x = 0; x < start_->width(); ++x) dark += qGray(start_->pixel(x, y)) < 40;
    // The title alone covers several per cent of the picture.
    EXPECT_GT(dark, start_->width() * start_->height() / 20);
}

} // namespace
