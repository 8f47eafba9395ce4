// Drawing the window's content.
#include "apps/pelliard/presentation.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <cstring>

namespace orv::frontend {

namespace {

// Every picture is converted to RGB32, the surface's own format, so copying between them needs no
// conversion.
QImage load_picture(const char* name) {
    return QImage(QStringLiteral(":/") + QLatin1String(name)).convertToFormat(QImage::Format_RGB32);
}

// Source mode replaces the target's pixels instead of blending, so the copied part of source shows
// exactly at `at`.
void copy_rect(QImage& target, const QImage& source, const QRect& rect, QPoint at) {
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(at, source, rect);
}

} // namespace

QPolygon window_outline() {
    QPolygon outline;
    for (const LayoutPoint& point : WINDOW_OUTLINE) outline << QPoint(point.x, point.y);
    return outline;
}

Presentation::Presentation()
    : device_(load_picture("WQXUpBmp")), pressed_(load_picture("WQXMAINDOWN")),
      start_(load_picture("IDB_TOVELSTART")),
      surface_(WINDOW_WIDTH, WINDOW_HEIGHT, QImage::Format_RGB32) {
    // The surface is black until the first RepaintWindow copies the device picture over it.
    surface_.fill(Qt::black);
}

void Presentation::DrawLcd() {
    // Opaque alpha is added to each 0xRRGGBB. Only bit 0 of an index picks the colour, so every
    // index maps to one of the two.
    const QRgb colours[2] = {0xFF000000u | colours_.background, 0xFF000000u | colours_.lit};
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        const uint8_t* source = lcd_.row(y);
        // Writing QRgb straight into the scan line relies on the surface being RGB32; the LCD
        // starts LCD_LEFT pixels into row LCD_TOP + y.
        auto* target = reinterpret_cast<QRgb*>(surface_.scanLine(LCD_TOP + y)) + LCD_LEFT;
        for (int x = 0; x < LCD_WIDTH; ++x) target[x] = colours[source[x] & 1];
    }
}

// Skipping needs both an up-to-date image and equal bytes. Toggles, ResetLcd and RepaintWindow set
// lcd_stale_ so changed settings are drawn even when memory is the same.
bool Presentation::PresentScreen(const uint8_t* screen) {
    // The image is a function of screen memory, the settings and the image before; with
    // all of them unchanged, a rebuild would give the same pixels.
    if (!lcd_stale_ && std::memcmp(drawn_screen_.data(), screen, drawn_screen_.size()) == 0)
        return false;
    lcd_.present(screen, interlaced_);
    DrawLcd();
    // The copy is kept only after drawing, so the next call compares with what the LCD area now
    // shows.
    std::memcpy(drawn_screen_.data(), screen, drawn_screen_.size());
    lcd_stale_ = false;
    return true;
}

// Copying the whole device picture wipes the LCD, the start picture and the mark. The LCD is
// therefore forced stale and redrawn, the start picture goes over it unless a program is shown,
// and the mark is drawn last.
void Presentation::RepaintWindow(const uint8_t* screen) {
    copy_rect(surface_, device_, QRect(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT), {0, 0});
    lcd_stale_ = true;
    PresentScreen(screen);
    if (picture_state_ != PictureState::ProgramShown)
        copy_rect(surface_, start_, start_.rect(), {LCD_LEFT, LCD_TOP});
    if (paused_mark_shown_) DrawPausedMark();
}

// The same place shown again changes nothing. Otherwise the case is restored under the mark first,
// so old text cannot show through its rounded corners.
QRect Presentation::ShowPausedMark(const QString& where) {
    if (paused_mark_shown_ && where == paused_where_) return {};
    paused_mark_shown_ = true;
    paused_where_ = where;
    copy_rect(surface_, device_, paused_mark_rect(), paused_mark_rect().topLeft());
    DrawPausedMark();
    return paused_mark_rect();
}

// Restoring the device picture over the mark's rectangle erases it.
QRect Presentation::HidePausedMark() {
    if (!paused_mark_shown_) return {};
    paused_mark_shown_ = false;
    paused_where_.clear();
    copy_rect(surface_, device_, paused_mark_rect(), paused_mark_rect().topLeft());
    return paused_mark_rect();
}

// A dark plate with an amber pause sign, "PAUSED" and the place below it, like a
// status lamp on the case.
void Presentation::DrawPausedMark() {
    const QRect area = paused_mark_rect();
    const QColor amber(255, 184, 40);
    QPainter painter(&surface_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    QPainterPath plate;
    // The half-pixel inset puts the 1-pixel antialiased border inside the clip, so it is not cut
    // off at the edges.
    plate.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(plate, QColor(22, 24, 30));
    painter.setPen(QPen(amber, 1));
    painter.drawPath(plate);

    // The pause sign: two bars.
    const int bar_top = area.top() + 8;
    painter.fillRect(QRect(area.left() + 9, bar_top, 4, 16), amber);
    painter.fillRect(QRect(area.left() + 16, bar_top, 4, 16), amber);

    const int text_left = area.left() + 27;
    // With the mark at left 14 and width 138, right() is 151 and text_left is 41, so the text gets
    // 151 - 5 - 41 = 105 pixels.
    const int text_width = area.right() - 5 - text_left;
    QFont font;
    font.setPixelSize(11);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    painter.setFont(font);
    painter.drawText(QRect(text_left, area.top() + 3, text_width, 13),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PAUSED"));
    font.setBold(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    painter.setFont(font);
    painter.setPen(QColor(225, 228, 235));
    // A long place is shortened in the middle to the 105 pixels, keeping both the file's start and
    // the line number.
    const QString place = QFontMetrics(font).elidedText(paused_where_, Qt::ElideMiddle, text_width);
    painter.drawText(QRect(text_left, area.top() + 17, text_width, 13),
                     Qt::AlignLeft | Qt::AlignVCenter, place);
}

QRect Presentation::ShowKeyPicture(const PictureRect& rect, bool pressed) {
    // A key with a zero-sized rectangle has no picture; nothing is drawn and the empty rectangle
    // means nothing changed.
    if (rect.width == 0 || rect.height == 0) return {};
    const QRect shown(rect.left, rect.top, rect.width, rect.height);
    // The pressed picture and the device picture line up with the window, so the same rectangle is
    // copied from either to the same place.
    copy_rect(surface_, pressed ? pressed_ : device_, shown, shown.topLeft());
    return shown;
}

void Presentation::ToggleInterlaced() {
    interlaced_ = !interlaced_;
    // Interlaced, only odd rows are rebuilt, so filling with 1 makes every even row the lit
    // colour. Turned off, the next present rebuilds all rows.
    if (interlaced_) lcd_.fill(1);
    lcd_stale_ = true;
}

void Presentation::ToggleBlackAndWhite() {
    // The mode is known only by the background colour, so swapping the whole table toggles it.
    colours_ = black_and_white() ? NORMAL_COLOURS : BLACK_AND_WHITE_COLOURS;
    lcd_stale_ = true;
}

} // namespace orv::frontend
