// The two application icons as lists of flat shapes on a 256 x 256 design grid: the
// simulator's handheld and the pack builder's parcel. The same list is painted into
// the PNG sizes and written out as the scalable SVG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::icongen {

struct Point {
    double x;
    double y;
};

enum class ShapeKind { Rectangle, Ellipse, Polygon };

struct Shape {
    ShapeKind kind = ShapeKind::Polygon;
    // Rectangle and Ellipse: the top-left and bottom-right corners of the box;
    // Polygon: the corners in order.
    std::vector<Point> points;
    double corner = 0;       // a Rectangle's corner radius
    uint32_t fill = 0;       // 0xAARRGGBB; alpha 0 = not filled
    uint32_t stroke = 0;     // 0xAARRGGBB; alpha 0 = no outline
    double stroke_width = 0; // on the design grid
    int smallest_size = 0;   // left out of pictures narrower than this many pixels
    int largest_size = 0;    // when not 0: only in pictures narrower than this; a
                             // simpler stand-in for detail that small sizes drop
};

// Whether shape belongs in a picture size pixels wide; the scalable picture is drawn
// as a large one.
bool drawn_at(const Shape& shape, int size);

struct Icon {
    std::string name; // the icon name a desktop entry gives, e.g. "pelliard"
    std::vector<Shape> shapes;
};

// The side of the design grid; a picture of size n scales it by n / DESIGN_SIZE.
inline constexpr double DESIGN_SIZE = 256;

// The sizes of the hicolor theme's fixed-size folders that we fill.
inline constexpr int ICON_SIZES[] = {16, 32, 48, 64, 128, 256};

Icon pelliard_icon();
Icon tovelpack_icon();

} // namespace orv::icongen
