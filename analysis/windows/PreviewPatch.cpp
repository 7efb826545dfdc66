#include "PreviewPatch.h"

#include "ChildWin.h"
#include "ImageScrollBox.h"

#include <algorithm>

namespace {

bool within(QPoint p, int x, int y, int reach) {
    return p.x() - reach <= x && x <= p.x() + reach && p.y() - reach <= y && y <= p.y() + reach;
}

int originOf(double click, int size) {
    constexpr int half = PreviewPatchSize / 2;
    if (click == -1.0) return size / 2 - half;
    if (click > size - half) return size - PreviewPatchSize;
    return std::max(0, static_cast<int>(click - half));
}

} // namespace

bool SliderHitTest(QPoint slider, int x, int y) {
    return within(slider, x, y, 8);
}

bool CurvePointHitTest(QPoint point, int x, int y) {
    return within(point, x, y, 5);
}

QPoint PreviewPatchOrigin(double clickX, double clickY, int width, int height) {
    // Without a click both coordinates are -1; either one counts.
    if (clickX == -1.0 || clickY == -1.0)
        return {width / 2 - PreviewPatchSize / 2, height / 2 - PreviewPatchSize / 2};
    return {originOf(clickX, width), originOf(clickY, height)};
}

QImage GrabPreviewPatch(TMDIChild* child, ImageScrollBox* original, ImageScrollBox* preview,
                        TRect* sourceRect, TRect* patchRect) {
    if (!child || !child->Image) return {};
    const QImage& shown = child->Image->picture();
    const QPoint o = PreviewPatchOrigin(child->LastClickX, child->LastClickY, shown.width(), shown.height());
    if (sourceRect) *sourceRect = TRect{o.x(), o.y(), o.x() + PreviewPatchSize, o.y() + PreviewPatchSize};
    if (patchRect) *patchRect = TRect{0, 0, PreviewPatchSize, PreviewPatchSize};
    // Parts outside a small picture stay black.
    QImage patch(PreviewPatchSize, PreviewPatchSize, QImage::Format_BGR888);
    patch.fill(Qt::black);
    if (!shown.isNull()) {
        const QImage src =
            shown.format() == QImage::Format_BGR888 ? shown : shown.convertToFormat(QImage::Format_BGR888);
        const int x0 = std::max(0, o.x()), y0 = std::max(0, o.y());
        const int x1 = std::min(src.width(), o.x() + PreviewPatchSize),
                  y1 = std::min(src.height(), o.y() + PreviewPatchSize);
        for (int y = y0; y < y1; ++y)
            std::copy_n(src.constScanLine(y) + 3 * x0, 3 * std::max(0, x1 - x0),
                        patch.scanLine(y - o.y()) + 3 * (x0 - o.x()));
    }
    for (ImageScrollBox* view : {original, preview})
        if (view) {
            view->setPicture(patch.copy());
            view->Redraw();
        }
    return patch;
}
