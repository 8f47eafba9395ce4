// Small 16 x 16 icons drawn with simple shapes.
#include "apps/tovelpack/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Paints the toolbar and application icons in code, onto transparent pixmaps with antialiasing.
// Paint picks one drawing per ToolIcon value, several of them a mark laid over the page outline
// from DrawPage, all in a 16-unit square. ToolbarIcon gives one 16 x 16 pixmap, while
// ApplicationIcon draws the parcel at 16, 32 and 48 pixels by scaling that square. The colour
// constants are shared by every drawing.
const QColor INK(40, 40, 40);
const QColor PAPER(250, 250, 245);
const QColor FOLDER(230, 190, 80);
const QColor BLUE(60, 110, 190);
const QColor GREEN(40, 150, 60);
const QColor RED(200, 50, 40);

// The half-pixel coordinates put a one-pixel pen on pixel centres, so the outline stays sharp; the
// cut corner and the two extra lines form the folded edge.
void DrawPage(QPainter& p) {
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(12.5, 4.5);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(INK);
    p.setBrush(PAPER);
    p.drawPath(page);
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
}

// The two diagonals span half on each side of centre: with half 3 at (8, 9.5) the cross covers x 5
// to 11 and y 6.5 to 12.5.
void DrawCross(QPainter& p, QPointF centre, double half) {
    p.setPen(QPen(RED, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    p.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}

void DrawBox(QPainter& p) {
    // A parcel: the pack file.
    p.setPen(INK);
    p.setBrush(QColor(200, 150, 90));
    p.drawRect(QRectF(2.5, 5.5, 11, 9));
    p.setBrush(QColor(220, 175, 115));
    // The lid slants back from the box's top edge, its far corner reaching x 15.5.
    QPolygonF lid({QPointF(2.5, 5.5), QPointF(5.5, 1.5), QPointF(15.5, 1.5), QPointF(13.5, 5.5)});
    p.drawPolygon(lid);
    p.setPen(QPen(RED, 1.5));
    p.drawLine(QPointF(8, 5.5), QPointF(8, 14.5));
}

// Expects a painter whose coordinates run 0 to 16; larger pixmaps are scaled by the caller first.
// Each case sets its own pen and brush, directly or through DrawPage and DrawBox, before drawing.
void Paint(QPainter& p, ToolIcon which) {
    switch (which) {
    case ToolIcon::Pack: DrawBox(p); break;
    case ToolIcon::New: DrawPage(p); break;
    case ToolIcon::Open:
        p.setPen(INK);
        p.setBrush(FOLDER.darker(115));
        p.drawRect(QRectF(1.5, 3.5, 12, 10));
        p.setBrush(FOLDER);
        p.drawPolygon(QPolygonF(
            {QPointF(1.5, 13.5), QPointF(4.5, 7.5), QPointF(15.5, 7.5), QPointF(12.5, 13.5)}));
        break;
    case ToolIcon::Save:
        p.setPen(INK);
        p.setBrush(BLUE);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(PAPER);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case ToolIcon::Add:
        DrawPage(p);
        p.setPen(QPen(GREEN, 2));
        p.drawLine(QPointF(8, 6), QPointF(8, 13));
        p.drawLine(QPointF(4.5, 9.5), QPointF(11.5, 9.5));
        break;
    case ToolIcon::Delete:
        DrawPage(p);
        DrawCross(p, QPointF(8, 9.5), 3);
        break;
    case ToolIcon::Modify:
        DrawPage(p);
        // A thick flat-capped blue stroke is the pencil, the short ink line its tip.
        p.setPen(QPen(BLUE, 2.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(6, 13), QPointF(14, 5));
        p.setPen(QPen(INK, 1));
        p.drawLine(QPointF(4.5, 14.5), QPointF(6, 13));
        break;
    case ToolIcon::DeleteAll:
        p.setPen(INK);
        p.setBrush(PAPER);
        p.drawRect(QRectF(5.5, 0.5, 9, 11));
        p.drawRect(QRectF(1.5, 4.5, 9, 11));
        DrawCross(p, QPointF(6, 10), 3);
        break;
    case ToolIcon::About:
        p.setPen(INK);
        p.setBrush(QColor(250, 230, 110));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setFont(QFont(QStringLiteral("Sans"), 8, QFont::Bold));
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
}

} // namespace

QIcon ToolbarIcon(ToolIcon which) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint(painter, which);
    return QIcon(pixmap);
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps the 16-unit drawing onto the pixmap: at 48 the factor is 3, so the 11 x 9 box
        // becomes 33 x 27 pixels.
        painter.scale(size / 16.0, size / 16.0);
        DrawBox(painter);
        // Painting is finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
