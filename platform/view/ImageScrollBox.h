// The scrolling, zooming image view of the child windows. It shows a QImage
// at a zoom percentage or fitted to the window, lets the user draw a rubber
// band (select mode) or pan the picture (drag mode), and reports the pointer
// in image coordinates: pixel (x, y) covers [x, x+1) x [y, y+1), so a point
// lies inside the picture exactly when 0 <= x < width and 0 <= y < height.
// Only the part of the picture that is exposed is painted, whatever its size.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>

class ImageScrollBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ZoomMode { zmPercent, zmFullPage };
    enum MouseMode { mmNone, mmSelect, mmDrag };

    // Zoom percentages at or below this are refused and leave the zoom alone.
    static constexpr double MinZoom = 0.1;
    // Refused above this as well: the zoomed size must stay far from int range.
    static constexpr double MaxZoom = 10000.0;

    explicit ImageScrollBox(QWidget* parent = nullptr);
    ~ImageScrollBox() override;

    // The picture is shared, not copied (QImage is implicitly shared). A new
    // picture drops the rubber band.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // For in-place edits of a colour picture; call Redraw() afterwards.
    QImage& picture() { return picture_; }
    // Lays the view out again for the current picture and repaints it.
    void Redraw();

    // The zoom percentage in effect, also while fitting (then it follows the
    // viewport size).
    double Zoom() const { return scale_ * 100.0; }
    // Switches to zmPercent; returns false (and changes nothing) when the
    // percentage is not finite or lies outside (MinZoom, MaxZoom].
    bool setZoom(double percent);
    ZoomMode zoomMode() const { return zoomMode_; }
    void setZoomMode(ZoomMode mode);

    MouseMode mouseMode() const { return mouseMode_; }
    void setMouseMode(MouseMode mode);

    // Size of the picture as displayed: each side times the zoom, truncated.
    QSize zoomedSize() const;

    // Conversions between viewport pixels and image coordinates.
    QPointF viewportToImage(const QPointF& viewportPos) const;
    QPointF imageToViewport(const QPointF& imagePos) const;
    bool containsImagePoint(double x, double y) const;

    // The rubber band: its rectangle in image pixels, normalised and clipped
    // to the picture, right and bottom exclusive. It may be empty (a press
    // without a drag). hasSelection() is false when no band is shown.
    bool hasSelection() const { return bandActive_; }
    QRect SelectionRect() const { return bandActive_ ? bandRect_ : QRect(); }
    // Removes the band shown; a drag that has begun draws a new one.
    void clearSelection();

signals:
    // Pointer events over the viewport, in image coordinates, reported in
    // every mouse mode; the position may lie outside the picture.
    void imageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x, double y);
    void imageMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, double x, double y);
    void imageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x, double y);
    // The rubber band changed while being drawn (select mode).
    void selectionChanged(const QRect& selection);
    void zoomChanged(double percent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyScale(double scale, const QPointF& keepImagePoint, const QPointF& atViewportPos);
    double fitScale() const;
    void updateScrollBars();
    void updateCursor();
    QRect bandFromPoints(const QPointF& a, const QPointF& b) const;
    QRect viewportRectOfBand() const;

    QImage picture_;
    double scale_ = 1.0;
    ZoomMode zoomMode_ = zmPercent;
    MouseMode mouseMode_ = mmSelect;

    bool bandActive_ = false;
    bool banding_ = false;
    QPointF bandAnchor_;
    QRect bandRect_;

    bool dragging_ = false;
    QPoint dragStart_;
    QPoint dragScrollStart_;
};
