#include "ImageScrollBox.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Nearest pixel boundary of a coordinate already clipped to [0, limit].
int boundary(double v, int limit) {
    const double clipped = std::clamp(v, 0.0, static_cast<double>(limit));
    return static_cast<int>(std::floor(clipped + 0.5));
}

} // namespace

ImageScrollBox::ImageScrollBox(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setMouseTracking(true);
    // The picture covers what it shows; the rest is filled in paintEvent.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setBackgroundRole(QPalette::Dark);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    updateCursor();
}

ImageScrollBox::~ImageScrollBox() = default;

void ImageScrollBox::setPicture(const QImage& picture) {
    picture_ = picture;
    bandActive_ = false;
    banding_ = false;
    Redraw();
}

void ImageScrollBox::Redraw() {
    if (zoomMode_ == zmFullPage) {
        const double s = fitScale();
        if (s != scale_) {
            scale_ = s;
            emit zoomChanged(Zoom());
        }
    }
    updateScrollBars();
    viewport()->update();
}

bool ImageScrollBox::setZoom(double percent) {
    if (!std::isfinite(percent) || percent <= MinZoom || percent > MaxZoom) return false;
    zoomMode_ = zmPercent;
    const QPointF centre = QRectF(viewport()->rect()).center();
    applyScale(percent / 100.0, viewportToImage(centre), centre);
    return true;
}

void ImageScrollBox::setZoomMode(ZoomMode mode) {
    zoomMode_ = mode;
    if (mode == zmFullPage) applyScale(fitScale(), QPointF(0, 0), QPointF(0, 0));
}

void ImageScrollBox::setMouseMode(MouseMode mode) {
    if (mode == mouseMode_) return;
    mouseMode_ = mode;
    banding_ = false;
    dragging_ = false;
    updateCursor();
}

QSize ImageScrollBox::zoomedSize() const {
    if (picture_.isNull()) return QSize(0, 0);
    const int w = std::max(1, static_cast<int>(picture_.width() * scale_));
    const int h = std::max(1, static_cast<int>(picture_.height() * scale_));
    return QSize(w, h);
}

QPointF ImageScrollBox::viewportToImage(const QPointF& viewportPos) const {
    const double ox = horizontalScrollBar()->value();
    const double oy = verticalScrollBar()->value();
    return QPointF((viewportPos.x() + ox) / scale_, (viewportPos.y() + oy) / scale_);
}

QPointF ImageScrollBox::imageToViewport(const QPointF& imagePos) const {
    const double ox = horizontalScrollBar()->value();
    const double oy = verticalScrollBar()->value();
    return QPointF(imagePos.x() * scale_ - ox, imagePos.y() * scale_ - oy);
}

bool ImageScrollBox::containsImagePoint(double x, double y) const {
    return x >= 0.0 && y >= 0.0 && x < picture_.width() && y < picture_.height();
}

void ImageScrollBox::clearSelection() {
    // A band being drawn by the current press goes on: listeners clear the old
    // band from inside imageMouseDown.
    if (!bandActive_) return;
    bandActive_ = false;
    viewport()->update();
}

double ImageScrollBox::fitScale() const {
    if (picture_.isNull()) return 1.0;
    // The size the viewport has without scroll bars: a fitted picture needs none.
    const QSize room = maximumViewportSize();
    if (room.width() <= 0 || room.height() <= 0) return scale_;
    const double sx = static_cast<double>(room.width()) / picture_.width();
    const double sy = static_cast<double>(room.height()) / picture_.height();
    return std::clamp(std::min(sx, sy), MinZoom / 100.0, MaxZoom / 100.0);
}

void ImageScrollBox::applyScale(double scale, const QPointF& keepImagePoint, const QPointF& atViewportPos) {
    const bool changed = scale != scale_;
    scale_ = scale;
    updateScrollBars();
    horizontalScrollBar()->setValue(
        static_cast<int>(std::lround(keepImagePoint.x() * scale - atViewportPos.x())));
    verticalScrollBar()->setValue(
        static_cast<int>(std::lround(keepImagePoint.y() * scale - atViewportPos.y())));
    viewport()->update();
    if (changed) emit zoomChanged(Zoom());
}

void ImageScrollBox::updateScrollBars() {
    const QSize content = zoomedSize();
    // A picture that fits the view without scroll bars gets none, even when
    // bars shown while the view was smaller take room from it now.
    const QSize full = maximumViewportSize();
    const bool fits = content.width() <= full.width() && content.height() <= full.height();
    const QSize room = fits ? full : viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setPageStep(std::max(1, room.width()));
    v->setPageStep(std::max(1, room.height()));
    h->setRange(0, std::max(0, content.width() - room.width()));
    v->setRange(0, std::max(0, content.height() - room.height()));
}

void ImageScrollBox::updateCursor() {
    switch (mouseMode_) {
    case mmSelect:
        viewport()->setCursor(Qt::CrossCursor);
        break;
    case mmDrag:
        viewport()->setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    case mmNone:
        viewport()->unsetCursor();
        break;
    }
}

QRect ImageScrollBox::bandFromPoints(const QPointF& a, const QPointF& b) const {
    const int x0 = boundary(a.x(), picture_.width());
    const int x1 = boundary(b.x(), picture_.width());
    const int y0 = boundary(a.y(), picture_.height());
    const int y1 = boundary(b.y(), picture_.height());
    const int left = std::min(x0, x1);
    const int top = std::min(y0, y1);
    return QRect(left, top, std::max(x0, x1) - left, std::max(y0, y1) - top);
}

QRect ImageScrollBox::viewportRectOfBand() const {
    const QPointF tl = imageToViewport(QPointF(bandRect_.left(), bandRect_.top()));
    const QPointF br =
        imageToViewport(QPointF(bandRect_.left() + bandRect_.width(), bandRect_.top() + bandRect_.height()));
    return QRect(
        QPoint(static_cast<int>(std::lround(tl.x())), static_cast<int>(std::lround(tl.y()))),
        QPoint(static_cast<int>(std::lround(br.x())) - 1, static_cast<int>(std::lround(br.y())) - 1));
}

void ImageScrollBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const int ox = horizontalScrollBar()->value();
    const int oy = verticalScrollBar()->value();
    const QRect shown = QRect(QPoint(-ox, -oy), zoomedSize()).intersected(exposed);

    // Background around the picture only, so large pictures are not painted twice.
    QRegion background(exposed);
    background -= shown;
    for (const QRect& r : background)
        painter.fillRect(r, palette().color(QPalette::Dark));

    if (!shown.isEmpty()) {
        // The source rectangle of the exposed part, widened to whole pixels.
        const double x0 = std::floor((shown.left() + ox) / scale_);
        const double y0 = std::floor((shown.top() + oy) / scale_);
        const double x1 = std::min<double>(picture_.width(), std::ceil((shown.right() + 1 + ox) / scale_));
        const double y1 = std::min<double>(picture_.height(), std::ceil((shown.bottom() + 1 + oy) / scale_));
        const QRectF source(x0, y0, x1 - x0, y1 - y0);
        painter.save();
        painter.setClipRect(shown);
        // Magnified pixels stay sharp squares; reductions are smoothed.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, scale_ < 1.0);
        painter.translate(-ox, -oy);
        painter.scale(scale_, scale_);
        painter.drawImage(source, picture_, source);
        painter.restore();
    }

    if (bandActive_) {
        const QRect band = viewportRectOfBand();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        painter.drawRect(band);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(band);
    }
}

void ImageScrollBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Redraw();
}

void ImageScrollBox::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = viewportToImage(event->position());
    if (event->button() == Qt::LeftButton) {
        if (mouseMode_ == mmSelect) {
            // A new press ends the old band first, so listeners see no band.
            clearSelection();
            banding_ = true;
            bandAnchor_ = pos;
        } else if (mouseMode_ == mmDrag) {
            dragging_ = true;
            dragStart_ = event->position().toPoint();
            dragScrollStart_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
            updateCursor();
        }
    }
    emit imageMouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void ImageScrollBox::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPoint delta = event->position().toPoint() - dragStart_;
        horizontalScrollBar()->setValue(dragScrollStart_.x() - delta.x());
        verticalScrollBar()->setValue(dragScrollStart_.y() - delta.y());
    }
    const QPointF pos = viewportToImage(event->position());
    if (banding_) {
        bandRect_ = bandFromPoints(bandAnchor_, pos);
        bandActive_ = true;
        viewport()->update();
        emit selectionChanged(bandRect_);
    }
    emit imageMouseMove(event->buttons(), event->modifiers(), pos.x(), pos.y());
}

void ImageScrollBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        banding_ = false;
        if (dragging_) {
            dragging_ = false;
            updateCursor();
        }
    }
    const QPointF pos = viewportToImage(event->position());
    emit imageMouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}
