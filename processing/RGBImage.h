// The colour-image engine: operations on a 24-bit picture (QImage in
// Format_BGR888), changed in place.
#pragma once

#include "TRect.h"

class QImage;

class RGBImage {
public:
    RGBImage() = default;
    virtual ~RGBImage() = default;

    // Paints the rectangle, clipped to the picture, black.
    void FillRegion(QImage* picture, const TRect* rect);
    // Crops to the rectangle clipped to the picture; an empty result raises
    // Exception and leaves the picture as it was.
    void CropImage(QImage* picture, const TRect* rect);
    void FlipTopBottom(QImage* picture);
    void FlipLeftRight(QImage* picture);
    // Every colour byte b becomes 255 - b.
    void Invert(QImage* picture);

    // ---- access and measurement

    // ---- tonal operations

    // ---- filters

    // ---- geometry

    // ---- channel splitting and blending
};

// The one instance, owned by the main window.
extern RGBImage* ColorEngine;
