// The gray-image engine: every operation takes a gray document, changes its
// float pixels in place and leaves its header keywords up to date.
#pragma once

#include "TRect.h"

#include <cstdint>

class CCDFile;

class VexiImage {
public:
    VexiImage() = default;
    ~VexiImage() = default;

    // v + value on every pixel.
    void AddScalar(CCDFile* doc, float value);
    // v - value on every pixel (image minus constant).
    void SubtractScalar(CCDFile* doc, float value);
    void MultiplyScalar(CCDFile* doc, float value);
    // Multiplies by the single-precision reciprocal; 0 leaves the pixels alone
    // (the header is still brought up to date).
    void DivideScalar(CCDFile* doc, float value);
    // Maps the current min..max linearly onto newMin..newMax.
    void StretchImage(CCDFile* doc, float newMin, float newMax);
    // Pixels <= low or >= high are clamped into low..high.
    void ThresholdImage(CCDFile* doc, float low, float high);
    // Noise seeded with 1000 on every call: equal settings give equal noise.
    void AddUniformNoise(CCDFile* doc, float low, float high);
    void AddGaussianNoise(CCDFile* doc, float mean, float stdDev);
    // Sets the rectangle to the stored image minimum. The rectangle is clipped
    // to the image.
    void FillRegion(CCDFile* doc, const TRect* rect);
    // Replaces the image by the rectangle's pixels; a rectangle outside the
    // image or empty raises Exception.
    void CropImage(CCDFile* doc, const TRect* rect);
    void FlipTopBottom(CCDFile* doc);
    void FlipLeftRight(CCDFile* doc);

    // ---- measurement

    // ---- filters

    // Fixed filter `code` (0..18, the Filter menu's FixedFilterCode): the
    // kit's kernels 0..10, the unnormalised 3x3 kernels 11..14, then the 3x3
    // minimum, maximum, median and despeckle 15..18, which leave the outermost
    // rows and columns as they were. Edges replicate. The result is mapped back
    // onto the minimum and maximum the image had. A code above 18 throws and
    // leaves the image alone.
    void FilterImage(CCDFile* doc, std::uint8_t code);
    // Correlation with a user kernel of columns x rows values given row by row,
    // anchor cell (anchorX, anchorY) over the output pixel; the range is kept
    // as by FilterImage. An empty kernel or an anchor outside it throws.
    void ConvolveKernel(CCDFile* doc, int rows, int columns, int anchorX, int anchorY, const float* values);
    // v + amount * (v - blur(v)), the blur a separable Gaussian of sigma
    // |radius| + 1 pixels; differences with trunc(2 |d|) below threshold count
    // as 0.
    void ApplyUnsharpMask(CCDFile* doc, float radius, float amount, float threshold);
    // Digital development: m * v / (a + blur(v)) + b with m the blurred mean;
    // where a + blur(v) is not clearly positive the pixel becomes m * v + b.
    // The background takes no part in the result.
    void ApplyDDP(CCDFile* doc, float radius, float background, int a, int b);

    // ---- geometry

    // ---- calibration, combining, alignment, repair

    // ---- expressions
};

// The one instance, owned by the main window.
extern VexiImage* GrayEngine;
