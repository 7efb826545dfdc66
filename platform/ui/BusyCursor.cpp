#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QCursor BusyCursor::cursor() {
    // An hourglass with a star in its upper bulb, white with a black outline
    // so it reads on dark sky images and light dialogs alike.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath glass;
    glass.moveTo(8, 4);
    glass.lineTo(24, 4);
    glass.lineTo(24, 9);
    glass.lineTo(17.5, 16);
    glass.lineTo(24, 23);
    glass.lineTo(24, 28);
    glass.lineTo(8, 28);
    glass.lineTo(8, 23);
    glass.lineTo(14.5, 16);
    glass.lineTo(8, 9);
    glass.closeSubpath();
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    p.drawPath(glass);
    // Sand gathered at the bottom.
    QPainterPath sand;
    sand.moveTo(10, 27);
    sand.lineTo(22, 27);
    sand.lineTo(22, 24);
    sand.lineTo(16, 19);
    sand.lineTo(10, 24);
    sand.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC8, 0x96, 0x28));
    p.drawPath(sand);
    // A four-pointed star.
    QPainterPath star;
    star.moveTo(16, 5.5);
    star.lineTo(17, 8);
    star.lineTo(19.5, 9);
    star.lineTo(17, 10);
    star.lineTo(16, 12.5);
    star.lineTo(15, 10);
    star.lineTo(12.5, 9);
    star.lineTo(15, 8);
    star.closeSubpath();
    p.setBrush(QColor(0x20, 0x40, 0xA0));
    p.drawPath(star);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(6, 3, 26, 3);
    p.drawLine(6, 29, 26, 29);
    p.end();
    return QCursor(pixmap, 16, 16);
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(cursor());
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}
