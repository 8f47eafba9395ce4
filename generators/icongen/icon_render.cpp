// Painting the icon shapes with QPainter and writing them as SVG elements.
#include "generators/icongen/icon_render.h"

#include <QPainter>
#include <QPolygonF>
#include <cstdio>

namespace orv::icongen {

namespace {

// Shape colours use the 0xAARRGGBB layout of Qt's QRgb, so fromRgba takes them as they are, alpha
// included.
QColor colour_of(uint32_t argb) { return QColor::fromRgba(argb); }

// The top byte is the alpha; 0 means the fill or outline is not painted at all.
uint32_t alpha_of(uint32_t argb) { return argb >> 24; }

// Shapes that drop out of small pictures are detail; the scalable picture is drawn
// as a large one.
constexpr int SCALABLE_SIZE = 1 << 16;

// %g gives the shortest form of a design-grid value, e.g. 44.0 becomes "44" and 0.5 stays "0.5",
// with at most six significant digits.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Only the low 24 bits are printed, in lowercase, e.g. 0x80FF0000 gives "#ff0000"; the alpha goes
// into the separate opacity attributes.
std::string rgb_of(uint32_t argb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(argb & 0xFFFFFFu));
    return text;
}

// The fill and stroke attributes of an element.
std::string paint_attributes(const Shape& shape) {
    std::string text;
    // SVG paints an element black when no fill is given, so an unfilled shape must say fill="none"
    // explicitly.
    if (alpha_of(shape.fill) == 0) {
        text += " fill=\"none\"";
    } else {
        text += " fill=\"" + rgb_of(shape.fill) + "\"";
        // Opaque colours get no opacity attribute; alpha 0x80 gives fill-opacity 128 / 255,
        // printed as "0.501961".
        if (alpha_of(shape.fill) != 0xFF)
            text += " fill-opacity=\"" + number(alpha_of(shape.fill) / 255.0) + "\"";
    }
    // The outline is written under the same condition paint_icon uses to set a pen, and with round
    // joins like its pen, so the SVG and the PNGs agree.
    if (alpha_of(shape.stroke) != 0 && shape.stroke_width > 0) {
        text += " stroke=\"" + rgb_of(shape.stroke) + "\" stroke-width=\"" +
                number(shape.stroke_width) + "\" stroke-linejoin=\"round\"";
        if (alpha_of(shape.stroke) != 0xFF)
            text += " stroke-opacity=\"" + number(alpha_of(shape.stroke) / 255.0) + "\"";
    }
    return text;
}

std::string svg_element(const Shape& shape) {
    const std::string paint = paint_attributes(shape);
    const Point& a = shape.points.at(0);
    switch (shape.kind) {
    case ShapeKind::Rectangle: {
        const Point& b = shape.points.at(1);
        // SVG wants a corner and a size, so corners (20, 36) and (236, 228) give width 216 and
        // height 192.
        std::string text = "<rect x=\"" + number(a.x) + "\" y=\"" + number(a.y) + "\" width=\"" +
                           number(b.x - a.x) + "\" height=\"" + number(b.y - a.y) + "\"";
        if (shape.corner > 0) text += " rx=\"" + number(shape.corner) + "\"";
        return text + paint + "/>";
    }
    case ShapeKind::Ellipse: {
        const Point& b = shape.points.at(1);
        // The stored box becomes centre and radii: disc(208, 45, 5) stored (203, 40) to (213, 50),
        // which gives cx 208, cy 45, rx 5 and ry 5.
        return "<ellipse cx=\"" + number((a.x + b.x) / 2) + "\" cy=\"" + number((a.y + b.y) / 2) +
               "\" rx=\"" + number((b.x - a.x) / 2) + "\" ry=\"" + number((b.y - a.y) / 2) + "\"" +
               paint + "/>";
    }
    case ShapeKind::Polygon: {
        std::string corners;
        for (const Point& p : shape.points) {
            if (!corners.empty()) corners += ' ';
            corners += number(p.x) + "," + number(p.y);
        }
        return "<polygon points=\"" + corners + "\"" + paint + "/>";
    }
    }
    return {};
}

} // namespace

QImage paint_icon(const Icon& icon, int size) {
    // A new QImage holds uninitialised pixels, so it is cleared to transparent before any shape is
    // painted over it.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the painter works in design units; at size 32 the factor is 0.125, so an
    // outline 8 units wide comes out one pixel wide.
    painter.scale(size / DESIGN_SIZE, size / DESIGN_SIZE);
    for (const Shape& shape : icon.shapes) {
        if (!drawn_at(shape, size)) continue;
        painter.setBrush(alpha_of(shape.fill) ? QBrush(colour_of(shape.fill))
                                              : QBrush(Qt::NoBrush));
        if (alpha_of(shape.stroke) && shape.stroke_width > 0) {
            painter.setPen(QPen(colour_of(shape.stroke), shape.stroke_width, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
        } else {
            painter.setPen(Qt::NoPen);
        }
        const Point& a = shape.points.at(0);
        switch (shape.kind) {
        case ShapeKind::Rectangle:
        case ShapeKind::Ellipse: {
            const Point& b = shape.points.at(1);
            const QRectF box(QPointF(a.x, a.y), QPointF(b.x, b.y));
            if (shape.kind == ShapeKind::Ellipse)
                painter.drawEllipse(box);
            else
                painter.drawRoundedRect(box, shape.corner, shape.corner);
            break;
        }
        case ShapeKind::Polygon: {
            QPolygonF corners;
            for (const Point& p : shape.points) corners << QPointF(p.x, p.y);
            painter.drawPolygon(corners);
            break;
        }
        }
    }
    return image;
}

std::string svg_text(const Icon& icon) {
    const std::string side = number(DESIGN_SIZE);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                       side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side +
                       "\">\n";
    for (const Shape& shape : icon.shapes) {
        if (drawn_at(shape, SCALABLE_SIZE)) text += "  " + svg_element(shape) + "\n";
    }
    return text + "</svg>\n";
}

} // namespace orv::icongen
