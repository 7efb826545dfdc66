// The gray-image engine: every operation takes a gray document, changes its
// float pixels in place and leaves its header keywords up to date.
#pragma once

#include "TRect.h"

class CCDFile;
class QString;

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

    // ---- geometry

    // ---- calibration, combining, alignment, repair

    // ---- expressions

    // Replaces every pixel by the formula's value over pv (the pixel), dmin
    // and dmax (the recorded range), offset (y * width + x), x, y, width and
    // height. On any error (EStExprError, raised for the first failing pixel
    // in row order; a result that is not a finite float is "Numeric error")
    // the pixels and the header stay as they were.
    void EvaluateExpression(CCDFile* doc, const QString& text);
    // The evaluation itself, from src into dst (width x height contiguous
    // floats each, not overlapping), parallel over rows. dst is meaningful
    // only when it returns normally.
    static void EvaluateExpressionPixels(const QString& text, const float* src, float* dst, int width, int height,
                                         float dmin, float dmax);
};

// The one instance, owned by the main window.
extern VexiImage* GrayEngine;
