// The colour-image engine: operations on a 24-bit picture (QImage in
// Format_BGR888), changed in place.
#pragma once

#include "TRect.h"

class QImage;
class QString;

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

    // ---- expressions

    // Three passes, blue, green then red, each replacing its channel by its
    // formula's value over rpv, gpv, bpv (the pixel as the pass finds it),
    // rmin..bmax (the picture's channel ranges before the command), offset
    // (the pixel's ordinal in row order, from 1), x, y, width and height,
    // clamped to 0..255 and rounded half to even. On any error
    // (EStExprError) the picture stays as it was.
    void Evaluate(QImage* picture, const QString& red, const QString& green, const QString& blue);
};

// The one instance, owned by the main window.
extern RGBImage* ColorEngine;
