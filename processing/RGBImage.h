// The colour-image engine: operations on a 24-bit picture (QImage in
// Format_BGR888), changed in place.
#pragma once

#include "TRect.h"

class QColor;
class QImage;

class RGBImage {
public:
    RGBImage() = default;
    virtual ~RGBImage() = default;

    // Paints the rectangle, clipped to the picture, black.
    void FillRegion(QImage* picture, const TRect* rect);
    // Crops to the rectangle clipped to the picture; an empty result leaves
    // the picture as it was.
    void CropImage(QImage* picture, const TRect* rect);
    void FlipTopBottom(QImage* picture);
    void FlipLeftRight(QImage* picture);
    // Every colour byte b becomes 255 - b.
    void Invert(QImage* picture);

    // ---- access and measurement

    // ---- tonal operations

    // ---- filters

    // ---- geometry
    // Pixel frame, interpolation codes and size limit as the gray engine's
    // geometry (VexiImage.h); rows counted from the top. A fill colour is
    // written to the pixels no source pixel reaches.

    // Resamples to width x height with filter 0 Triangle, 1 Hermite, 2 Bell,
    // 3 BSpline, 4 Lanczos3, 5 Mitchell (Resample.h).
    void ResizeImage(QImage* picture, int width, int height, int filter);
    // Adds margins (none negative) of the fill colour; old (0, 0) lands on (left, top).
    void AddBorder(QImage* picture, int top, int bottom, int left, int right, const QColor& fill);
    // Turns by angle degrees, counter-clockwise on screen, about (centreX,
    // centreY) with y counted from the top row, or, with enlarge, onto the
    // turned picture's bounding box (the centre then unused).
    void RotateImage(QImage* picture, double centreX, double centreY, double angle, int interpolation,
                     bool enlarge, const QColor& fill);
    // Moves dx columns right and dy rows down. Channel 0 moves all three;
    // 1, 2, 3 move only blue, green or red and keep the other two.
    void ShiftImage(QImage* picture, double dx, double dy, int channel, int interpolation, const QColor& fill);

    // ---- channel splitting and blending
};

// The one instance, owned by the main window.
extern RGBImage* ColorEngine;
