#include "Annotation.h"

#include "vexu.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

Qt::PenStyle penStyle(std::uint8_t s) {
    switch (s) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

Qt::BrushStyle brushStyle(std::uint8_t s) {
    switch (s) {
    case 0: return Qt::SolidPattern;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::FDiagPattern;
    case 5: return Qt::BDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

} // namespace

QPoint RoundedCentre(const QPointF& c) { return QPoint(_RoundToInt(c.x()), _RoundToInt(c.y())); }

void DrawAnnotation(QPainter& p, Annotation_t& a, QSize imageSize) {
    QPen pen(a.PenColor, std::max(1, a.PenWidth), penStyle(a.PenStyle));
    pen.setCapStyle(Qt::FlatCap);
    // One-pixel lines land on the pixels they name.
    if (a.PenWidth <= 1) pen.setWidth(0);
    p.setPen(pen);
    p.setBrush(a.FillStyle == 1 ? QBrush(Qt::NoBrush) : QBrush(a.PenColor, brushStyle(a.FillStyle)));
    QFont font(a.FontName);
    font.setPointSize(std::clamp(a.FontSize, 1, 400));
    p.setFont(font);
    const QFontMetrics fm(font, p.device());
    const int th = fm.height();
    auto label = [&](int x, int y) {
        if (a.Text.isEmpty()) return;
        p.save();
        p.setPen(a.TextColor);
        p.drawText(QRect(x, y, fm.horizontalAdvance(a.Text) + 2, th), Qt::AlignLeft | Qt::AlignTop, a.Text);
        p.restore();
    };
    // QRect's right and bottom are inclusive; Bounds right and bottom are the
    // edges the user dragged to.
    const QRect box(QPoint(a.Bounds.left(), a.Bounds.top()), QPoint(a.Bounds.right() - 1, a.Bounds.bottom() - 1));
    switch (a.Kind) {
    case akLine: {
        if (a.Points.size() < 2) return;
        const QPoint p0 = a.Points[0], p1 = a.Points[1];
        p.drawLine(p0, p1);
        const QPoint upper = p0.y() < p1.y() ? p0 : p1;
        const QPoint lower = p0.y() > p1.y() ? p0 : (p0.y() < p1.y() ? p1 : p0);
        if (a.Placement == 0)
            label(upper.x(), upper.y() - th);
        else
            label(lower.x(), lower.y());
        break;
    }
    case akEllipse:
    case akRectangle:
        if (a.Kind == akEllipse)
            p.drawEllipse(box);
        else
            p.drawRect(box);
        if (a.Placement == 0)
            label(a.Bounds.right(), a.Bounds.top() - th);
        else
            label(a.Bounds.right(), a.Bounds.bottom());
        break;
    case akCrossHair: {
        if (a.Centres.empty()) return;
        const QPoint c = RoundedCentre(a.Centres[0]);
        a.Centres[0] = c;
        const int x = c.x(), y = c.y();
        const bool right = a.Quadrant == 0 || a.Quadrant == 1 || a.Quadrant == 4;
        const bool up = a.Quadrant == 0 || a.Quadrant == 1 || a.Quadrant == 2;
        const bool left = a.Quadrant == 0 || a.Quadrant == 2 || a.Quadrant == 3;
        const bool down = a.Quadrant == 0 || a.Quadrant == 3 || a.Quadrant == 4;
        if (right) p.drawLine(x + 10, y, x + 15, y);
        if (up) p.drawLine(x, y - 10, x, y - 15);
        if (left) p.drawLine(x - 10, y, x - 15, y);
        if (down) p.drawLine(x, y + 10, x, y + 15);
        if (a.Placement == 0)
            label(x + 15, y - 15 - th);
        else
            label(x + 15, y + 15);
        break;
    }
    case akText: {
        if (a.Points.empty()) return;
        const QRect r(a.Points[0], QSize(fm.horizontalAdvance(a.Text) + 2, th));
        if (a.FillStyle != 1) p.fillRect(r, p.brush());
        p.save();
        p.setPen(a.TextColor);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, a.Text);
        p.restore();
        break;
    }
    case akGrid: {
        const int w = imageSize.width(), h = imageSize.height();
        if (a.GridRowSpacing > 0)
            for (int y = a.GridRowSpacing - 1; y < h; y += a.GridRowSpacing) p.drawLine(0, y, w, y);
        if (a.GridColumnSpacing > 0)
            for (int x = a.GridColumnSpacing - 1; x < w; x += a.GridColumnSpacing) p.drawLine(x, 0, x, h);
        break;
    }
    case akTitles: {
        const int w = p.device()->width(), h = p.device()->height();
        const int tw = fm.horizontalAdvance(a.Text);
        const int x = a.Alignment == 0 ? a.Margin : a.Alignment == 1 ? w - a.Margin - tw : w / 2 - tw / 2;
        const int y = a.Placement == 0 ? a.Margin : h - a.Margin - th;
        p.save();
        p.setPen(a.TextColor);
        p.drawText(QRect(x, y, tw + 2, th), Qt::AlignLeft | Qt::AlignTop, a.Text);
        p.restore();
        break;
    }
    case akPolygon:
        if (a.Points.size() >= 2) p.drawPolygon(a.Points.data(), static_cast<int>(a.Points.size()));
        break;
    case akConcentric: {
        if (a.Centres.empty()) return;
        const QPoint c = RoundedCentre(a.Centres[0]);
        a.Centres[0] = c;
        for (int k = 1; k <= a.RingCount; ++k) {
            const int r = k * a.RingSpacing;
            // Through the centres of the pixels at distance r.
            p.drawEllipse(QRectF(c.x() + 0.5 - r, c.y() + 0.5 - r, 2.0 * r, 2.0 * r));
        }
        break;
    }
    case akInlay:
        if (a.InlayPicture.isNull() || box.isEmpty()) return;
        if (a.StretchInlay)
            p.drawImage(box, a.InlayPicture);
        else
            p.drawImage(box.topLeft(), a.InlayPicture, QRect(QPoint(0, 0), box.size()));
        break;
    default: break;
    }
}
