// The shapes of the simulator's and the pack builder's icons.
#include "generators/icongen/icon_design.h"

namespace orv::icongen {

namespace {

constexpr uint32_t NONE = 0;

Shape box(double left, double top, double right, double bottom, double corner, uint32_t fill,
          uint32_t stroke = NONE, double stroke_width = 0, int smallest_size = 0) {
    Shape shape;
    shape.kind = ShapeKind::Rectangle;
    shape.points = {{left, top}, {right, bottom}};
    shape.corner = corner;
    shape.fill = fill;
    shape.stroke = stroke;
    shape.stroke_width = stroke_width;
    shape.smallest_size = smallest_size;
    return shape;
}

Shape polygon(std::vector<Point> corners, uint32_t fill, uint32_t stroke = NONE,
              double stroke_width = 0, int smallest_size = 0) {
    Shape shape;
    shape.kind = ShapeKind::Polygon;
    shape.points = std::move(corners);
    shape.fill = fill;
    shape.stroke = stroke;
    shape.stroke_width = stroke_width;
    shape.smallest_size = smallest_size;
    return shape;
}

Shape disc(double centre_x, double centre_y, double radius, uint32_t fill, int smallest_size) {
    Shape shape;
    shape.kind = ShapeKind::Ellipse;
    shape.points = {{centre_x - radius, centre_y - radius}, {centre_x + radius, centre_y + radius}};
    shape.fill = fill;
    shape.smallest_size = smallest_size;
    return shape;
}

Shape small_only(Shape shape, int below) {
    shape.largest_size = below;
    return shape;
}

} // namespace

bool drawn_at(const Shape& shape, int size) {
    if (size < shape.smallest_size) return false;
    return shape.largest_size == 0 || size < shape.largest_size;
}

Icon pelliard_icon() {
    constexpr uint32_t BODY = 0xFF2F3E5C;
    constexpr uint32_t EDGE = 0xFF1B2438;
    constexpr uint32_t LCD = 0xFFB8C89C;
    constexpr uint32_t PIXEL = 0xFF1E2A1A;
    constexpr uint32_t KEY = 0xFFD9DEE8;
    constexpr uint32_t ENTER_KEY = 0xFFE8A33C;
    constexpr uint32_t LIGHT = 0xFF7CD67C;

    Icon icon{"pelliard", {}};
    auto& s = icon.shapes;
    // The case, the dark bezel and the greenish screen.
    s.push_back(box(20, 36, 236, 228, 30, BODY, EDGE, 8));
    s.push_back(box(40, 54, 216, 136, 12, EDGE));
    s.push_back(box(52, 64, 204, 126, 4, LCD));
    // What the screen shows: a line of blocky letters and a cursor; below 32 pixels
    // one bar stands for them.
    s.push_back(small_only(box(64, 80, 192, 112, 0, PIXEL), 32));
    for (int i = 0; i < 5; ++i) {
        const double x = 66 + i * 22;
        s.push_back(box(x, 76, x + 14, 92, 0, PIXEL, NONE, 0, 32));
    }
    s.push_back(box(66, 100, 80, 114, 0, PIXEL, NONE, 0, 32));
    s.push_back(box(86, 108, 116, 114, 0, PIXEL, NONE, 0, 48));
    // The keys: two rows of four with an orange Enter; below 32 pixels one pale band.
    s.push_back(small_only(box(40, 150, 216, 212, 10, KEY), 32));
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const double x = 42 + column * 44;
            const double y = 150 + row * 34;
            const uint32_t colour = (row == 1 && column == 3) ? ENTER_KEY : KEY;
            s.push_back(box(x, y, x + 36, y + 26, 7, colour, NONE, 0, 32));
        }
    }
    // The power light.
    s.push_back(disc(208, 45, 5, LIGHT, 48));
    return icon;
}

Icon tovelpack_icon() {
    constexpr uint32_t OUTLINE = 0xFF5A3A1A;
    constexpr uint32_t FRONT = 0xFFC98A4B;
    constexpr uint32_t SIDE = 0xFFA86C34;
    constexpr uint32_t TOP = 0xFFE0A866;
    constexpr uint32_t TAPE = 0xFFF2D49B;
    constexpr uint32_t PAPER = 0xFFFAFAF5;
    constexpr uint32_t INK = 0xFF282828;
    constexpr uint32_t CODE = 0xFF3C6EBE;

    Icon icon{"tovelpack", {}};
    auto& s = icon.shapes;
    // A page of byte code going into the parcel: drawn first, the parcel's top hides
    // its lower end.
    s.push_back(polygon({{120, 14}, {184, 14}, {208, 38}, {208, 120}, {120, 120}}, PAPER, INK, 6));
    s.push_back(polygon({{184, 14}, {184, 38}, {208, 38}}, 0xFFDCDCD2, INK, 4, 32));
    for (int line = 0; line < 3; ++line) {
        const double y = 50 + line * 16;
        const double right = line == 1 ? 176 : 194;
        s.push_back(box(134, y, right, y + 8, 3, CODE, NONE, 0, 48));
    }
    // The parcel: top, front and side faces, and the tape across the top.
    s.push_back(polygon({{28, 104}, {116, 68}, {228, 104}, {140, 140}}, TOP, OUTLINE, 6));
    s.push_back(polygon({{66, 88}, {84, 81}, {196, 117}, {178, 125}}, TAPE, NONE, 0, 32));
    s.push_back(polygon({{28, 104}, {140, 140}, {140, 240}, {28, 200}}, FRONT, OUTLINE, 6));
    s.push_back(polygon({{140, 140}, {228, 104}, {228, 200}, {140, 240}}, SIDE, OUTLINE, 6));
    s.push_back(polygon({{46, 150}, {96, 166}, {96, 180}, {46, 164}}, TAPE, NONE, 0, 48));
    return icon;
}

} // namespace orv::icongen
