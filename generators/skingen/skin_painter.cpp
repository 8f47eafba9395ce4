// skin_painter.cpp: the handheld's face drawn with QPainter: a graphite clamshell
// with the LCD bezel and function row on the lid, a hinge barrel, and the keyboard
// base with its grille; plus the pixel-art title picture for the LCD.
#include "generators/skingen/skin_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include "generators/skingen/skin_layout.h"

namespace orv::skingen {

namespace {

const QColor kLcdGround(0, 192, 0);

// ---------------------------------------------------------------------------------
// Text

QFont label_font(int pixel_size, bool condensed = false) {
    // Asks for the bold face by family name, so the font that is drawn depends on what the system
    // font matcher finds; full hinting snaps glyph stems to whole pixels at these small sizes.
    QFont font(condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel_size);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// A label's font, and how much it is narrowed to fit its cap.
struct Fit {
    QFont font;
    qreal squeeze = 1.0;
};

// The largest bold font from `pixel_size` down that fits `width`: the regular face,
// else the condensed one, else the condensed one narrowed by up to 15 %.
Fit fitting_font(const QString& text, int pixel_size, qreal width) {
    // Sizes run from pixel_size down to 8, and each size tries the regular face before the
    // condensed one. For example, with width 20, a condensed label needing 23 gives 20/23 ≈ 0.87,
    // so it is kept at that squeeze; one needing 24 gives 0.83 and falls to the next smaller size.
    // When pixel_size is 7 or less the loop does nothing.
    for (int size = pixel_size; size > 7; --size) {
        for (const bool condensed : {false, true}) {
            const QFont font = label_font(size, condensed);
            const qreal needed = QFontMetricsF(font).tightBoundingRect(text).width();
            if (needed <= width) return {font};
            if (condensed && width / needed >= 0.85) return {font, width / needed};
        }
    }
    // Reached only when no size from pixel_size down to 8 fits; the 7 px condensed face is
    // returned without being measured.
    return {label_font(7, true)};
}

// Draws `text` centred on `centre` by its ink, not its advance, so that short labels
// sit optically in the middle of a cap.
void draw_centred(QPainter& p, const Fit& fit, const QString& text, QPointF centre,
                  const QColor& colour) {
    // The ink box is used rather than the advance, so side bearings do not pull the label off
    // centre.
    const QFontMetricsF metrics(fit.font);
    const QRectF ink = metrics.tightBoundingRect(text);
    // The squeeze scales everything drawn after the translate, so the ink centre is scaled too.
    // With centre.x 50, an ink centre of 6 and a squeeze of 0.9, left is 44.6 and the ink centre
    // lands at 44.6 + 5.4 = 50.
    const qreal left = centre.x() - ink.center().x() * fit.squeeze;
    p.save();
    // An unsqueezed label is snapped to a whole pixel for crisp hinted glyphs; a squeezed one
    // keeps the fraction, since its stems are off the pixel grid anyway.
    p.translate(fit.squeeze == 1.0 ? std::round(left) : left,
                std::round(centre.y() - ink.center().y()));
    p.scale(fit.squeeze, 1.0);
    p.setFont(fit.font);
    p.setPen(colour);
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

void draw_centred(QPainter& p, const QFont& font, const QString& text, QPointF centre,
                  const QColor& colour) {
    // The same as the Fit overload, with a squeeze of 1, so the position is rounded.
    draw_centred(p, Fit{font}, text, centre, colour);
}

// Silver lettering with a dark engraved edge under it.
void draw_emblem(QPainter& p, const QFont& font, const QString& text, QPointF centre,
                 const QColor& top, const QColor& bottom) {
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(text);
    const QPointF origin(std::round(centre.x() - ink.center().x()),
                         std::round(centre.y() - ink.center().y()));
    QPainterPath path;
    path.addText(origin, font, text);
    // The dark copy, one pixel lower, is filled first so that the gradient lettering covers all of
    // it except a 1 px edge along the bottom.
    p.fillPath(path.translated(0, 1), QColor(8, 9, 11, 200));
    // The gradient runs over the ink's own height, so the lettering goes from `top` at its highest
    // pixel to `bottom` at its lowest, whatever the font size.
    QLinearGradient fill(0, origin.y() + ink.top(), 0, origin.y() + ink.bottom());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillPath(path, fill);
}

// ---------------------------------------------------------------------------------
// Body

QLinearGradient vertical(qreal top, qreal bottom,
                         std::initializer_list<std::pair<qreal, QColor>> stops) {
    // With both x ends at 0, the colour depends only on y. Stops are positions from 0 at `top` to
    // 1 at `bottom`.
    QLinearGradient gradient(0, top, 0, bottom);
    for (const auto& [at, colour] : stops) gradient.setColorAt(at, colour);
    return gradient;
}

// A shell half: gradient fill, a faint sheen from the upper left, and a bevel that
// catches the light on the upper edges and falls dark on the lower ones.
void paint_shell(QPainter& p, const QPainterPath& shape, const QRectF& box, const QColor& top,
                 const QColor& bottom) {
    p.fillPath(shape, vertical(box.top(), box.bottom(), {{0, top}, {1, bottom}}));

    // The sheen is centred a quarter of the way across the top edge and fades out over 0.8 of the
    // box width.
    QRadialGradient sheen(box.left() + box.width() * 0.25, box.top(), box.width() * 0.8);
    sheen.setColorAt(0, QColor(255, 255, 255, 22));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shape, sheen);

    p.save();
    // The 3 px pen is centred on the edge, so clipping to the shape leaves only its inner 1.5 px.
    // The restore puts back the caller's clip; in paint_face that is the window outline.
    p.setClipPath(shape, Qt::IntersectClip);
    QPen bevel(QBrush(vertical(box.top(), box.bottom(),
                               {{0, QColor(255, 255, 255, 70)},
                                {0.5, QColor(255, 255, 255, 18)},
                                {1, QColor(0, 0, 0, 120)}})),
               3.0);
    p.strokePath(shape, bevel);
    p.restore();
}

void paint_hinge(QPainter& p) {
    // One row beyond the hinge rows on each side, so the band spans rows 286 to 307, from
    // kLidBottom to kBaseTop.
    const qreal top = kHingeTop - 1, bottom = kHingeBottom + 1;
    // Each channel is shifted by the same amount and clamped to 0..255. The knuckles use -10 and
    // the lid barrel +4, so the barrel reads slightly lighter.
    const auto barrel = [&](int lightness_shift) {
        const auto c = [&](int r, int g, int b) {
            return QColor(std::clamp(r + lightness_shift, 0, 255),
                          std::clamp(g + lightness_shift, 0, 255),
                          std::clamp(b + lightness_shift, 0, 255));
        };
        return vertical(top, bottom,
                        {{0.0, c(18, 20, 24)},
                         {0.18, c(52, 56, 64)},
                         {0.34, c(136, 142, 152)},
                         {0.46, c(92, 98, 108)},
                         {0.78, c(38, 41, 47)},
                         {1.0, c(14, 15, 18)}});
    };
    const QRectF band(0, top, kFaceSize.width(), bottom - top);
    p.fillRect(band, QColor(12, 13, 15));
    // Two knuckles fixed to the base at the ends and the long barrel of the lid between.
    const qreal split_left = 62, split_right = 372;
    // The left knuckle covers x 0 to 61, one pixel inside the band at the top and bottom, so the
    // band's dark colour outlines it.
    p.fillRect(QRectF(0, top + 1, split_left - 1, bottom - top - 2), barrel(-10));
    p.fillRect(
        QRectF(split_right + 1, top + 1, kFaceSize.width() - split_right - 1, bottom - top - 2),
        barrel(-10));
    QPainterPath lid_barrel;
    // The lid barrel is inset 2 px from each split, leaving dark gaps of band colour between it
    // and the knuckles.
    lid_barrel.addRoundedRect(
        QRectF(split_left + 2, top + 0.5, split_right - split_left - 4, bottom - top - 1), 4, 4);
    p.fillPath(lid_barrel, barrel(4));
    // The barrel's end faces catch a little light.
    for (const qreal x : {split_left + 2.5, split_right - 2.5}) {
        // The lines sit at x 64.5 and 369.5, half-pixel positions that keep a 1 px antialiased
        // line on a single column.
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        p.drawLine(QPointF(x, top + 3), QPointF(x, bottom - 3));
    }
}

// The screen's frame: a dark glass border around the LCD, slightly raised.
void paint_bezel(QPainter& p) {
    // The half-pixel origin keeps the 1 px outline drawn at the end on whole pixel rows and
    // columns.
    const QRectF frame(11.5, 29.5, 398, 187);
    QPainterPath path;
    path.addRoundedRect(frame, 10, 10);
    // The shadow is filled before the frame, 1.5 px lower, so only a dark rim shows below it.
    p.fillPath(path.translated(0, 1.5), QColor(0, 0, 0, 90));
    p.fillPath(path, vertical(frame.top(), frame.bottom(),
                              {{0, QColor(30, 33, 38)}, {1, QColor(18, 20, 23)}}));
    QRadialGradient glare(frame.left() + 60, frame.top() - 40, 260);
    glare.setColorAt(0, QColor(255, 255, 255, 16));
    glare.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(path, glare);
    p.setPen(QPen(QColor(96, 102, 112, 150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    // The recess the LCD sits in.
    const QRectF well = QRectF(kLcdRect).adjusted(-3, -3, 3, 3);
    QPainterPath recess;
    recess.addRoundedRect(well, 3, 3);
    // The recess is 3 px larger than the LCD on every side; its bottom gets a faint highlight
    // line.
    p.fillPath(recess, QColor(6, 7, 8));
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.drawLine(QPointF(well.left() + 3, well.bottom() + 0.5),
               QPointF(well.right() - 3, well.bottom() + 0.5));

    // The LCD rectangle is filled last, with the same green that paint_start uses as its ground.
    p.fillRect(kLcdRect, kLcdGround);

    // Small print on the bezel's lower band.
    QFont small = label_font(8, true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    // The small print is centred under the LCD, 8.5 px below its bottom edge.
    draw_centred(p, small, QStringLiteral("DOT  MATRIX  DISPLAY"),
                 QPointF(frame.center().x(), kLcdRect.bottom() + 8.5), QColor(120, 127, 138));
}

void paint_lid_print(QPainter& p) {
    QFont brand = label_font(19);
    brand.setItalic(true);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    // The brand is silver, light at the top of its ink and darker at the bottom, with the engraved
    // edge from draw_emblem.
    draw_emblem(p, brand, QStringLiteral("Pelliard"), QPointF(210, 238), QColor(236, 238, 242),
                QColor(150, 156, 166));

    // The ON/OFF legend left of its key.
    draw_centred(p, label_font(8, true), QStringLiteral("ON/OFF"), QPointF(33, 269),
                 QColor(206, 210, 218));

    // A shallow tray under the function keys.
    const QRectF tray(171.5, 254.5, 178, 28);
    QPainterPath path;
    path.addRoundedRect(tray, 6, 6);
    // Translucent black darkens whatever the lid shell already painted there, and the line below
    // it adds a light lower lip.
    p.fillPath(path, QColor(0, 0, 0, 55));
    p.setPen(QPen(QColor(255, 255, 255, 24), 1));
    p.drawLine(QPointF(tray.left() + 5, tray.bottom() + 0.5),
               QPointF(tray.right() - 5, tray.bottom() + 0.5));
}

void paint_grille(QPainter& p) {
    // Odd rows are shifted half a pitch and drop their last hole. Even rows span x 300 to 405, and
    // odd rows 303.75 to 401.25, so the staggered rows stay inside the even rows.
    const int columns = 15, rows = 6;
    const qreal pitch = 7.5, left = 300, top = 343;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QPointF centre(left + c * pitch + (r % 2 ? pitch / 2 : 0), top + r * pitch);
            if (r % 2 && c == columns - 1) continue;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 34));
            // The faint light disc sits 0.8 px below the hole and the dark disc is drawn over it,
            // so only a lit lower rim is left.
            p.drawEllipse(centre + QPointF(0, 0.8), 2.0, 2.0);
            p.setBrush(QColor(9, 10, 12));
            p.drawEllipse(centre, 2.0, 2.0);
        }
    }
}

void paint_base_print(QPainter& p) {
    QFont name = label_font(10);
    // Wide letter spacing of 3 px; draw_centred is not used here, so draw_emblem centres the
    // spaced-out ink itself.
    name.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    draw_emblem(p, name, QStringLiteral("MORVANE"), QPointF(78, 356), QColor(196, 200, 208),
                QColor(132, 138, 148));
    // Three thin accent stripes.
    const QColor stripes[] = {QColor(232, 150, 48), QColor(214, 82, 60), QColor(70, 150, 200)};
    // The stripes sit at y 372, 377 and 382, each 2 px tall and 96 px wide.
    for (int i = 0; i < 3; ++i) {
        p.fillRect(QRectF(30, 372 + i * 5, 96, 2), stripes[i]);
    }
    draw_centred(p, label_font(8, true), QStringLiteral("POCKET  PROGRAMMABLE"), QPointF(78, 402),
                 QColor(120, 127, 138));
}

void paint_keyboard_panel(QPainter& p, const std::vector<Key>& all) {
    const QRectF panel(7.5, 430.5, 421, 147);
    QPainterPath path;
    path.addRoundedRect(panel, 8, 8);
    p.fillPath(path, vertical(panel.top(), panel.bottom(),
                              {{0, QColor(26, 28, 32)}, {1, QColor(34, 37, 42)}}));
    // The 2 px dark line straddles the panel's top edge; the clip keeps only its inner half, which
    // reads as a shadow under the panel's upper rim.
    p.save();
    p.setClipPath(path, Qt::IntersectClip);
    p.setPen(QPen(QColor(0, 0, 0, 150), 2));
    p.drawLine(QPointF(panel.left(), panel.top() + 0.5), QPointF(panel.right(), panel.top() + 0.5));
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.drawLine(QPointF(panel.left() + 8, panel.bottom() + 1),
               QPointF(panel.right() - 8, panel.bottom() + 1));

    // Each key's hole, so that a pressed key sinks into a dark gap. The hole fills the
    // key's paint bounds exactly and looks the same in both pictures.
    for (const Key& key : all) {
        // Function and power keys sit on the lid rather than on this panel, so they get no hole.
        if (key.style == KeyStyle::Function || key.style == KeyStyle::Power) continue;
        QPainterPath hole;
        hole.addRoundedRect(QRectF(paint_bounds(key.area)), 4, 4);
        p.fillPath(hole, QColor(14, 15, 18));
    }
}

// ---------------------------------------------------------------------------------
// Keys

struct CapColours {
    // Skirt colours shade the cap's sides from top to bottom, face colours shade its top surface,
    // and `digit` is used only for a key's second label.
    QColor skirt_top, skirt_bottom, face_top, face_bottom, label, digit;
};

CapColours cap_colours(KeyStyle style) {
    switch (style) {
    case KeyStyle::Letter:
        // Letter caps print their second label in blue, unlike the other styles, where it matches
        // the main label.
        return {QColor(196, 198, 202), QColor(120, 123, 130), QColor(238, 239, 241),
                QColor(214, 216, 220), QColor(28, 31, 36),    QColor(24, 92, 178)};
    case KeyStyle::Control:
        return {QColor(98, 104, 114), QColor(44, 47, 53),    QColor(88, 94, 104),
                QColor(70, 75, 84),   QColor(244, 246, 250), QColor(244, 246, 250)};
    case KeyStyle::Enter:
        return {QColor(236, 170, 78), QColor(168, 96, 26), QColor(250, 196, 110),
                QColor(236, 166, 70), QColor(42, 26, 8),   QColor(42, 26, 8)};
    case KeyStyle::Function:
        return {QColor(104, 126, 156), QColor(46, 60, 82),    QColor(96, 118, 150),
                QColor(76, 96, 126),   QColor(244, 246, 250), QColor(244, 246, 250)};
    case KeyStyle::Power:
        return {QColor(226, 96, 84), QColor(126, 30, 26),   QColor(214, 72, 60),
                QColor(184, 48, 40), QColor(255, 236, 232), QColor(255, 236, 232)};
    }
    // Reached only for a value outside the enum; every colour is then a default-constructed
    // QColor.
    return {};
}

// The standby symbol: a broken ring with a bar through the gap.
void draw_power_symbol(QPainter& p, QPointF centre, qreal radius, const QColor& colour) {
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Starting
    // at 120° with a span of 300° ends at 60°, which leaves a 60° gap centred on the top.
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.drawArc(ring, 120 * 16, 300 * 16);
    // The bar starts 1 px above the ring and stops just above the centre, so it passes through the
    // gap.
    p.drawLine(QPointF(centre.x(), centre.y() - radius - 1), QPointF(centre.x(), centre.y() - 0.5));
}

void paint_key(QPainter& p, const Key& key, KeyState state) {
    const bool pressed = state == KeyState::Pressed;
    const QRect& a = key.area;
    // Up: the cap stands 2 px up and left of the key area, its shadow falling down and
    // right. Pressed: the cap rests on the area, without a shadow.
    const int lift = pressed ? 0 : 2;
    // The cap is 1 px smaller than the area. For an area at (100, 450) of 38 x 30, the up cap is
    // (98, 448, 37, 29) and the pressed cap is (100, 450, 37, 29).
    const QRectF cap(a.x() - lift, a.y() - lift, a.width() - 1, a.height() - 1);
    // Short keys, under 20 px tall, get tighter corners.
    const qreal radius = a.height() < 20 ? 3.5 : 4.5;

    CapColours colours = cap_colours(key.style);
    // Only the cap surfaces are darkened; the label colours stay the same, so pressed labels keep
    // their contrast.
    if (pressed) {
        for (QColor* c :
             {&colours.skirt_top, &colours.skirt_bottom, &colours.face_top, &colours.face_bottom})
            *c = c->darker(118);
    }

    p.save();
    // Shadows and caps are clipped to the key's paint bounds, so the third shadow layer, moved 3
    // px down and right, is cut at the area's right and bottom edges instead of spilling onto
    // neighbouring keys.
    p.setClipRect(paint_bounds(a));
    p.setPen(Qt::NoPen);

    if (!pressed) {
        // Three layers at 1, 2 and 3 px. Where they overlap, the alpha builds up, so the shadow is
        // darkest next to the cap.
        static constexpr int kShadow[] = {70, 50, 30};
        for (int i = 0; i < 3; ++i) {
            QPainterPath shadow;
            shadow.addRoundedRect(cap.translated(i + 1, i + 1), radius, radius);
            p.fillPath(shadow, QColor(0, 0, 0, kShadow[i]));
        }
    } else {
        QPainterPath contact;
        // The pressed key's contact shadow sticks out only half a pixel right and down, under a
        // cap that has no lift.
        contact.addRoundedRect(cap.adjusted(0, 0, 0.5, 0.5), radius, radius);
        p.fillPath(contact, QColor(0, 0, 0, 80));
    }

    QPainterPath skirt;
    skirt.addRoundedRect(cap, radius, radius);
    p.fillPath(skirt, vertical(cap.top(), cap.bottom(),
                               {{0, colours.skirt_top}, {1, colours.skirt_bottom}}));

    // The face is inset 2 px at the sides, 1 at the top and 3 at the bottom, so more skirt shows
    // below it, like the front of a cap.
    const QRectF face = cap.adjusted(2, 1, -2, -3);
    QPainterPath top;
    top.addRoundedRect(face, radius - 1.5, radius - 1.5);
    p.fillPath(top, vertical(face.top(), face.bottom(),
                             {{0, colours.face_top}, {1, colours.face_bottom}}));
    // A bright lip along the top face's upper edge.
    p.save();
    p.setClipPath(top, Qt::IntersectClip);
    // The lip is dimmer on a pressed cap, whose colours are darker too.
    p.setPen(QPen(QColor(255, 255, 255, pressed ? 40 : 90), 1));
    p.drawLine(QPointF(face.left() + 1, face.top() + 0.5),
               QPointF(face.right() - 1, face.top() + 0.5));
    p.restore();

    const QString label = QString::fromUtf8(key.label);
    const QPointF centre = face.center() + QPointF(0, -0.5);
    if (key.style == KeyStyle::Power) {
        draw_power_symbol(p, centre + QPointF(0, 0.5), 3.6, colours.label);
    } else if (key.digit) {
        draw_centred(p, label_font(13), label, centre + QPointF(-4, 1), colours.label);
        draw_centred(p, label_font(9), QString::fromUtf8(key.digit),
                     QPointF(face.right() - 4, face.top() + 4.5), colours.digit);
    } else {
        // Arrow labels are the single characters U+2190 to U+2193. They start at 15 px, other
        // single characters at 13, and longer labels at 10 on short keys or 11 otherwise;
        // fitting_font may then shrink them to the face width minus 1.
        const bool arrow =
            label.size() == 1 && label[0].unicode() >= 0x2190 && label[0].unicode() <= 0x2193;
        const int size = arrow ? 15 : label.size() == 1 ? 13 : a.height() < 20 ? 10 : 11;
        draw_centred(p, fitting_font(label, size, face.width() - 1), label, centre, colours.label);
    }
    p.restore();
}

// ---------------------------------------------------------------------------------
// Title picture

// Renders `text` without smoothing into a one-bit-per-pixel mask.
QImage text_bitmap(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    // The canvas is the ink's width plus 2 and the font's full line height. Drawing at x = 1 -
    // ink.left() puts the first inked column at x 1.
    const QRect ink = metrics.boundingRect(text);
    QImage bitmap(ink.width() + 2, metrics.height(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter p(&bitmap);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(1 - ink.left(), metrics.ascent()), text);
    p.end();
    // Trim empty rows and columns around the ink.
    int left = bitmap.width(), right = -1, top = bitmap.height(), bottom = -1;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // Pixels are thresholded at grey 128, so any grey edge pixels still end up as set or
            // unset, giving a two-level mask.
            if (qGray(bitmap.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // No dark pixel, for example with blank text, gives a null image of size 0 x 0.
    if (right < 0) return {};
    return bitmap.copy(left, top, right - left + 1, bottom - top + 1);
}

QFont pixel_font(const QString& family, int pixel_size, bool bold) {
    QFont font(family);
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    // NoAntialias asks for hard-edged glyphs, so text_bitmap mostly gets pure black and white
    // before thresholding.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Draws a mask (dark pixels set) as `scale` x `scale` blocks with a lighter drop shadow.
void draw_blocks(QPainter& p, const QImage& mask, QPoint origin, int scale, const QColor& ink,
                 const QColor& shadow, int shadow_offset) {
    // The shadow pass runs before the ink pass, so ink covers its own shadow; an offset of 0 skips
    // the shadow. With scale 3 and offset 2, mask pixel (2, 1) becomes a 3 x 3 ink block at origin
    // + (6, 3), with its shadow block at origin + (8, 5).
    for (const bool shade : {true, false}) {
        if (shade && shadow_offset == 0) continue;
        const int d = shade ? shadow_offset : 0;
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                if (qGray(mask.pixel(x, y)) >= 128) continue;
                p.fillRect(origin.x() + x * scale + d, origin.y() + y * scale + d, scale, scale,
                           shade ? shadow : ink);
            }
        }
    }
}

QImage mask_from_rows(std::initializer_list<const char*> rows) {
    // The width is taken from the first row, and every row is read to that many characters; '#'
    // sets a pixel, and any other character leaves it white.
    const int width = static_cast<int>(std::strlen(*rows.begin()));
    QImage mask(width, static_cast<int>(rows.size()), QImage::Format_RGB32);
    mask.fill(Qt::white);
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < width; ++x)
            if (row[x] == '#') mask.setPixel(x, y, qRgb(0, 0, 0));
        ++y;
    }
    return mask;
}

} // namespace

QImage paint_face(KeyState state) {
    QImage image(kFaceSize, QImage::Format_RGB32);
    // The black fill is what remains outside the window outline once the shell is clipped to it.
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QPainterPath outline = outline_path();
    // The even-odd outline clips the background, both shell halves and the hinge.
    p.setClipPath(outline);
    p.fillRect(image.rect(), QColor(12, 13, 15));

    QPainterPath lid_box;
    lid_box.addRoundedRect(QRectF(0, 0, 434.5, kLidBottom), 7, 7);
    // The lid is the part of the outline inside a rounded box that ends at row kLidBottom; its
    // shading box starts at y 9 rather than 0.
    const QPainterPath lid = outline.intersected(lid_box);
    paint_shell(p, lid, QRectF(0, 9, 434, kLidBottom - 9), QColor(70, 75, 86), QColor(44, 48, 56));

    QPainterPath base_box;
    base_box.addRoundedRect(QRectF(0, kBaseTop, 435.5, kFaceSize.height() - kBaseTop), 7, 7);
    const QPainterPath base = outline.intersected(base_box);
    paint_shell(p, base, QRectF(0, kBaseTop, 435, kFaceSize.height() - kBaseTop),
                QColor(62, 67, 77), QColor(38, 41, 48));

    paint_hinge(p);
    // Everything from here on is painted without the outline clip.
    p.setClipping(false);

    const std::vector<Key> all = keys();
    paint_bezel(p);
    paint_lid_print(p);
    paint_grille(p);
    paint_base_print(p);
    // The holes are painted before the keys, so caps cover them. A pressed cap sits on its area,
    // which leaves the hole's 3 px top and left strip showing as a dark gap; an up cap, lifted 2
    // px, leaves only about 1 px.
    paint_keyboard_panel(p, all);
    for (const Key& key : all) paint_key(p, key, state);
    p.end();
    // The image is converted to packed 24-bit RGB before it is returned for saving.
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage paint_start() {
    QImage image(kStartSize, QImage::Format_RGB32);
    image.fill(kLcdGround);
    QPainter p(&image);
    const QColor ink(0, 0, 0);
    const QColor shade(0, 136, 0);
    // The pictogram is 16 x 21 mask pixels, which at scale 3 is 48 x 63 px. That leaves the title
    // the picture width minus 2 x 22, minus 48, minus 18.
    const int scale = 3, gap = 18, margin = 22;

    // A clamshell handheld in pixels: the lid with its screen, the hinge, the keys.
    const QImage handheld = mask_from_rows({
        ".##############.", "#..............#", "#.############.#", "#.#..........#.#",
        "#.#.##.......#.#", "#.#.#.#......#.#", "#.#.##..###..#.#", "#.#.#........#.#",
        "#.#..........#.#", "#.############.#", "#..............#", ".##############.",
        "################", "#..............#", "#.#.#.#.#.#.#..#", "#..............#",
        "#.#.#.#.#.#.#..#", "#..............#", "#.#.#.#.#.#.##.#", "#..............#",
        ".##############.",
    });

    // The largest title that fits beside the pictogram.
    const int room = kStartSize.width() - 2 * margin - handheld.width() * scale - gap;
    QImage title;
    // The title is tried from 26 px down, and the first size that fits at scale 3 is kept; if none
    // fits, the 12 px rendering from the last pass is used.
    for (int size = 26; size >= 12; --size) {
        title = text_bitmap(QStringLiteral("Pelliard"),
                            pixel_font(QStringLiteral("DejaVu Sans"), size, true));
        if (title.width() * scale <= room) break;
    }
    const QImage subtitle =
        text_bitmap(QStringLiteral("Morvane"), pixel_font(QStringLiteral("DejaVu Sans"), 11, true));
    const int subtitle_scale = 2, line_gap = 14;

    const int group_width = handheld.width() * scale + gap + title.width() * scale;
    // The pictogram and title are centred together horizontally. Both the pictogram and the
    // stacked title and subtitle block are centred vertically on the same middle row.
    const int left = (kStartSize.width() - group_width) / 2;
    const int centre_y = kStartSize.height() / 2;
    draw_blocks(p, handheld, QPoint(left, centre_y - handheld.height() * scale / 2), scale, ink,
                shade, 2);

    const int text_left = left + handheld.width() * scale + gap;
    const int text_height = title.height() * scale + line_gap + subtitle.height() * subtitle_scale;
    const int title_top = centre_y - text_height / 2;
    draw_blocks(p, title, QPoint(text_left, title_top), scale, ink, shade, 2);

    const int subtitle_top = title_top + title.height() * scale + line_gap;
    // The 2x subtitle is centred under the 3x title. For instance, a title mask 60 wide (180 px)
    // and a subtitle 40 wide (80 px) put the subtitle 50 px in from text_left.
    const int subtitle_left =
        text_left + (title.width() * scale - subtitle.width() * subtitle_scale) / 2;
    draw_blocks(p, subtitle, QPoint(subtitle_left, subtitle_top), subtitle_scale, ink, shade, 1);

    // Dotted rules either side of the subtitle.
    const int rule_y = subtitle_top + subtitle.height() * subtitle_scale / 2 - 1;
    // The left rule steps 4 px from the title's left edge and stops 10 px before the subtitle. The
    // right rule steps leftward from 2 px inside the title's right end and stops 8 px past the
    // subtitle.
    for (int x = text_left; x < subtitle_left - 10; x += 4) p.fillRect(x, rule_y, 2, 2, ink);
    for (int x = text_left + title.width() * scale - 2;
         x > subtitle_left + subtitle.width() * subtitle_scale + 8; x -= 4)
        p.fillRect(x, rule_y, 2, 2, ink);

    // A dotted frame inside the edge.
    const QRect frame(7, 7, 361, 145); // a whole number of 4 px dot steps
    // The frame's right edge is 367 and its bottom 151. The spans 360 and 144 are exact multiples
    // of 4, so the dots starting at 7 land on both far edges and the corners close up.
    for (int x = frame.left(); x <= frame.right(); x += 4) {
        p.fillRect(x, frame.top(), 2, 2, ink);
        p.fillRect(x, frame.bottom(), 2, 2, ink);
    }
    for (int y = frame.top(); y <= frame.bottom(); y += 4) {
        p.fillRect(frame.left(), y, 2, 2, ink);
        p.fillRect(frame.right(), y, 2, 2, ink);
    }
    p.end();
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace orv::skingen
