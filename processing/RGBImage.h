// The colour-image engine: operations on a 24-bit picture (QImage in
// Format_BGR888), changed in place.
#pragma once

#include "TRect.h"

#include <cstdint>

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

    // Fixed filter `code` (FixedFilterCode 0..17) on each channel, edges
    // replicated, results rounded and saturated to 0..255: the kit's kernels
    // 0..10, the 3x3 mean 11, the 3x3 low passes 12..14 (centre 2, 4, 12 over
    // 10, 12, 20), minimum, maximum and median 15..17. Code 18 (despeckle) is
    // for gray images and leaves the picture as it was; a higher code throws.
    void FilterImage(QImage* picture, std::uint8_t code);
    // 3x3 correlation with kernel (row order) divided by divisor (0 acts as
    // 1), rounded and saturated, then offset added to every channel with
    // saturation. Full integers, nothing is cut to a byte before the sum.
    void ConvolveKernel(QImage* picture, const int kernel[9], int divisor, int offset);
    // Sharpens by o + amount * (o - blur(o)), the blur the separable Gaussian
    // of sigma |radius| + 1 renormalised at the picture's edges; differences
    // with |2 d| below threshold count as 0.
    void ApplyUnsharpMask(QImage* picture, float radius, float amount, float threshold);
    // Blurs one line of `length` three-byte pixels with the n weights,
    // centre n / 2; at the ends only the weights over the line are used,
    // divided by their sum. source and destination must not overlap.
    static void BlurLine(const float* kernel, int n, const std::uint8_t* source, std::uint8_t* destination,
                         int length);

    // ---- geometry

    // ---- channel splitting and blending
};

// The one instance, owned by the main window.
extern RGBImage* ColorEngine;
