#include "PlotFrame.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include <cmath>

namespace PlotFrame {

double NiceStep(double span, int count) {
    if (!(span > 0) || count < 1) return 1.0;
    const double raw = span / count;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * mag) return m * mag;
    return 10.0 * mag;
}

QRectF Draw(QPainter& p, const QRect& widget, const QString& title, bool axes, double x0, double x1, double y0,
            double y1, const QString& xTitle, const QString& yTitle, bool invertY) {
    p.fillRect(widget, Qt::white);
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::black);
    const QFontMetrics fm(bold);
    p.drawText(QRect(widget.left(), widget.top() + 4, widget.width(), fm.height()), Qt::AlignHCenter, title);
    QFont plain = bold;
    plain.setBold(false);
    p.setFont(plain);
    const QFontMetrics pm(plain);
    const int top = widget.top() + fm.height() + 10;
    const int left = widget.left() + (axes ? pm.horizontalAdvance(QStringLiteral("-00000")) + pm.height() + 8 : 8);
    const int bottom = widget.bottom() - (axes ? 2 * pm.height() + 10 : 8);
    const int right = widget.right() - 12;
    const QRectF area(left, top, std::max(1, right - left), std::max(1, bottom - top));
    p.setPen(QColor(90, 90, 90));
    p.drawRect(area);
    if (!axes) return area;
    auto ticks = [&](double a, double b, auto place) {
        const double step = NiceStep(b - a, 6);
        for (double v = std::ceil(a / step) * step; v <= b + 1e-9; v += step) place(v);
    };
    const double xs = x1 > x0 ? area.width() / (x1 - x0) : 0;
    ticks(x0, x1, [&](double v) {
        const double x = area.left() + (v - x0) * xs;
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 4));
        p.drawText(QRectF(x - 40, area.bottom() + 5, 80, pm.height()), Qt::AlignHCenter, QString::number(v));
    });
    const double ys = y1 > y0 ? area.height() / (y1 - y0) : 0;
    ticks(y0, y1, [&](double v) {
        const double y = invertY ? area.top() + (v - y0) * ys : area.bottom() - (v - y0) * ys;
        p.drawLine(QPointF(area.left() - 4, y), QPointF(area.left(), y));
        p.drawText(QRectF(widget.left(), y - pm.height() / 2.0, area.left() - widget.left() - 6, pm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    });
    p.drawText(QRectF(area.left(), area.bottom() + pm.height() + 6, area.width(), pm.height()), Qt::AlignHCenter,
               xTitle);
    p.save();
    p.translate(widget.left() + pm.height() / 2.0 + 2, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, -pm.height() / 2.0, area.height(), pm.height()), Qt::AlignHCenter, yTitle);
    p.restore();
    return area;
}

} // namespace PlotFrame
