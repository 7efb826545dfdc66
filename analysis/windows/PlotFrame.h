// The frame of the painted plots: title, axes with ticks and their titles.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class QRect;

namespace PlotFrame {
// Draws the title and, when axes is set, the two axes of the data ranges
// x0..x1 and y0..y1 (y growing downwards when invertY), and returns the
// area the data is drawn into.
QRectF Draw(QPainter& p, const QRect& widget, const QString& title, bool axes, double x0, double x1, double y0,
            double y1, const QString& xTitle, const QString& yTitle, bool invertY);
// A step of 1, 2 or 5 times a power of ten giving about count ticks.
double NiceStep(double span, int count);
} // namespace PlotFrame
