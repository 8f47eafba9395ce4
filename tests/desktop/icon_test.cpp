// The desktop icons: every hicolor size is a square with transparent corners and the
// picture in the middle, no shape leaves the design grid, and the committed PNGs in
// assets/icons are what the generator draws today.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>

#include "generators/icongen/icon_design.h"
#include "generators/icongen/icon_render.h"

namespace orv::icongen {
namespace {

std::vector<Icon> all_icons() { return {pelliard_icon(), tovelpack_icon()}; }

TEST(Icons, EverySizeIsASquareWithTransparentCornersAndAnOpaqueMiddle) {
    for (const Icon& icon : all_icons()) {
        for (const int size : ICON_SIZES) {
            const QImage image = paint_icon(icon, size);
            ASSERT_EQ(image.size(), QSize(size, size)) << icon.name << " " << size;
            const int last = size - 1;
            for (const QPoint corner :
                 {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)}) {
                EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << icon.name << " " << size;
            }
            // Most of the middle half of the square is covered.
            int opaque = 0;
            for (int y = size / 4; y < size * 3 / 4; ++y) {
                for (int x = size / 4; x < size * 3 / 4; ++x)
                    opaque += qAlpha(image.pixel(x, y)) == 255;
            }
            EXPECT_GT(opaque, size * size / 8) << icon.name << " " << size;
        }
    }
}

TEST(Icons, ShapesStayInsideTheDesignGrid) {
    for (const Icon& icon : all_icons()) {
        ASSERT_FALSE(icon.shapes.empty()) << icon.name;
        for (const Shape& shape : icon.shapes) {
            const double margin = shape.stroke_width / 2;
            ASSERT_GE(shape.points.size(), shape.kind == ShapeKind::Polygon ? 3u : 2u);
            for (const Point& p : shape.points) {
                EXPECT_GE(p.x - margin, 0) << icon.name;
                EXPECT_GE(p.y - margin, 0) << icon.name;
                EXPECT_LE(p.x + margin, DESIGN_SIZE) << icon.name;
                EXPECT_LE(p.y + margin, DESIGN_SIZE) << icon.name;
            }
        }
    }
}

// Below 32 pixels the letters on the screen and the single keys drop out; a dark bar
// and a pale band stand in for them, so that the screen and the keys still show.
TEST(Icons, SmallSizesDrawStandInsForDroppedDetail) {
    const QImage small = paint_icon(pelliard_icon(), 16);
    EXPECT_LT(qGray(small.pixel(8, 5)), 80);   // the bar across the screen
    EXPECT_GT(qGray(small.pixel(8, 11)), 180); // the band of keys
    // At 32 pixels the letters are drawn instead: the gap between two of them shows
    // the screen's own colour.
    const QImage medium = paint_icon(pelliard_icon(), 32);
    EXPECT_GT(qGray(medium.pixel(10, 10)), 150);
}

TEST(Icons, CommittedPicturesMatchTheGenerator) {
    for (const Icon& icon : all_icons()) {
        for (const int size : ICON_SIZES) {
            const QString path =
                QStringLiteral(ORV_SOURCE_DIR "/assets/icons/hicolor/%1x%1/apps/").arg(size) +
                QString::fromStdString(icon.name) + QStringLiteral(".png");
            QImage committed(path);
            ASSERT_FALSE(committed.isNull()) << path.toStdString() << " (ninja icon_assets)";
            committed = committed.convertToFormat(QImage::Format_ARGB32);
            const QImage drawn = paint_icon(icon, size).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(committed.size(), drawn.size()) << path.toStdString();
            int worst = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const QRgb a = committed.pixel(x, y);
                    const QRgb b = drawn.pixel(x, y);
                    worst = std::max(
                        {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                }
            }
            EXPECT_LE(worst, 2) << path.toStdString() << " differs; run ninja icon_assets";
        }
    }
}

} // namespace
} // namespace orv::icongen
