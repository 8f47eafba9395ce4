// Circles and ellipses: one integer decision-variable walk in two regions, with
// the exact order and repetition of plots (visible in invert mode).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "syslib/drawing_primitives.h"
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

namespace {

constexpr int32_t SCREEN_WIDTH = 160;
constexpr int32_t SCREEN_HEIGHT = 80;

// The decision value and step terms are 32-bit two's complement values.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

class EllipseDrawer {
public:
    EllipseDrawer(Machine& m, int32_t cx, int32_t cy) : m_(m), cx_(cx), cy_(cy) {}

    // (cx + p, cy + q), (cx - p, cy + q), (cx + p, cy - q), (cx - p, cy - q), each
    // plotted separately even where they coincide.
    void four(int32_t p, int32_t q) {
        plot_guarded_shape_pixel(m_, cx_ + p, cy_ + q);
        plot_guarded_shape_pixel(m_, cx_ - p, cy_ + q);
        plot_guarded_shape_pixel(m_, cx_ + p, cy_ - q);
        plot_guarded_shape_pixel(m_, cx_ - p, cy_ - q);
    }

    // Columns cx + u .. cx + v of row cy + q, each once. Only the part on the screen
    // is walked: the guarded pixel skips every other one anyway, and a filled
    // ellipse of radius 255 would otherwise test some 200,000 pixels outside it.
    void span(int32_t u, int32_t v, int32_t q) {
        const int32_t y = cy_ + q;
        if (y < 0 || y >= SCREEN_HEIGHT) return;
        const int32_t first = std::max(cx_ + u, 0);
        const int32_t last = std::min(cx_ + v, SCREEN_WIDTH - 1);
        for (int32_t x = first; x <= last; ++x) plot_guarded_shape_pixel(m_, x, y);
    }

    void draw(int32_t a, int32_t b, bool fill) {
        const int32_t a2 = a * a;
        const int32_t b2 = b * b;
        int32_t x1 = 0, y2 = 0;
        if (a2 + b2 != 0) {
            const double root = std::sqrt(double(a2 + b2));
            x1 = static_cast<int32_t>(double(a2) / root);
            y2 = static_cast<int32_t>(double(b2) / root);
        }

        // Region 1: x steps by one, y follows.
        int32_t d = wrap32(int64_t(1 - 2 * b) * a2);
        int32_t y = b;
        int32_t w = -1;
        int32_t tx = 2 * b2;
        for (int32_t i = 0; i <= x1; ++i) {
            if (d >= 0 && y != 0) {
                d = wrap32(int64_t(d) + int64_t(4 - 4 * y) * a2 + tx);
                if (fill && w > 0) {
                    span(-i + 1, -i + w, y);
                    span(-i + 1, -i + w, -y);
                }
                --y;
            } else {
                d = wrap32(int64_t(d) + tx);
            }
            if (!fill) four(i, y);
            w += 2;
            tx = wrap32(int64_t(tx) + 4 * int64_t(b2));
        }
        const int32_t k = x1 + 1;
        const int32_t last_y = y;
        if (fill) {
            span(-k, k, last_y);
            span(-k, k, -last_y);
        } else {
            four(k, last_y);
        }

        // Region 2: y steps by one, x follows.
        d = wrap32(int64_t(1 - 2 * a) * b2);
        int32_t x = a;
        int32_t ty = 2 * a2;
        for (int32_t j = 0; j <= y2; ++j) {
            if (d >= 0 && x != 0) {
                d = wrap32(int64_t(d) + int64_t(4 - 4 * x) * b2 + ty);
                --x;
            } else {
                d = wrap32(int64_t(d) + ty);
            }
            centre_row(fill, j, last_y, x);
            ty = wrap32(int64_t(ty) + 4 * int64_t(a2));
        }
        centre_row(fill, y2 + 1, last_y, x);
    }

private:
    // A row of region 2: filled when filling and region 1 has not covered it,
    // otherwise only its four boundary points.
    void centre_row(bool fill, int32_t j, int32_t covered_from, int32_t x) {
        if (fill && j < covered_from) {
            span(-x, x, j);
            if (j != 0) span(-x, x, -j);
        } else {
            four(x, j);
        }
    }

    Machine& m_;
    int32_t cx_, cy_;
};

void draw_ellipse(Machine& m, uint8_t cx, uint8_t cy, uint8_t a, uint8_t b, uint8_t fill,
                  uint8_t mode) {
    m.drawing.target = DrawTarget::Screen;
    m.drawing.mode = mode & 3;
    EllipseDrawer(m, cx, cy).draw(a, b, fill != 0);
}

} // namespace

void DrawCircle(Machine& m) {
    const uint8_t mode = pop_u8(m);
    const uint8_t fill = pop_u8(m);
    const uint8_t r = pop_u8(m);
    const uint8_t y = pop_u8(m);
    const uint8_t x = pop_u8(m);
    draw_ellipse(m, x, y, r, r, fill, mode);
}

void DrawEllipse(Machine& m) {
    const uint8_t mode = pop_u8(m);
    const uint8_t fill = pop_u8(m);
    const uint8_t b = pop_u8(m);
    const uint8_t a = pop_u8(m);
    const uint8_t y = pop_u8(m);
    const uint8_t x = pop_u8(m);
    draw_ellipse(m, x, y, a, b, fill, mode);
}

} // namespace orv
