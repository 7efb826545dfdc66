// The gray-image engine: every operation takes a gray document, changes its
// float pixels in place and leaves its header keywords up to date.
#pragma once

#include "TRect.h"

#include <vector>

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

    // ---- geometry

    // ---- calibration, combining, alignment, repair

    // Calibrates doc in place, in this order: subtracts the bias, then the
    // dark frame (each difference in double, clamped to [FLT_MIN, FLT_MAX], a
    // NaN giving FLT_MIN), then multiplies every pixel by m / f, f being the
    // flat's pixel and m the mean of the image's 100 x 100 box around
    // (width / 2, height / 2) after the subtractions (box pixels outside the
    // image count 0). A null frame is skipped; a flat value at or below
    // FLT_MIN leaves its pixel as it is. A frame of another size than doc
    // raises Exception("Images must be same width and height.") before any
    // pixel changes.
    void CalibrateImage(CCDFile* doc, CCDFile* bias, CCDFile* dark, CCDFile* flat);

    enum CombineOperation { coAdd = 0, coSubtract, coMultiply, coDivide, coMean, coMedian };
    // Combines the images into target's pixels pixel by pixel, target's own
    // pixels being the master's values: Add, Subtract, Multiply and Divide
    // (zero values skipped) run over the images in list order in double
    // precision; Mean averages master and images; Median takes the middle (for
    // an even count the lower middle, for two values their mean) of master and
    // images. normalizeBackground lowers every value by its own image's
    // minimum first; normalizeRange maps each image's range onto the master's;
    // sigmaRejection replaces image values more than sigma standard
    // deviations above the pixel's mean by that mean until nothing changes.
    // Results are clamped to [FLT_MIN, FLT_MAX]. Images of another size than
    // target raise Exception("Images must be same width and height.") before
    // any change. Parallel over rows; the same result for any thread count.
    void CombineImages(CCDFile* target, const std::vector<CCDFile*>& images, int operation,
                       bool sigmaRejection, float sigma, bool normalizeBackground, bool normalizeRange);
    // True when both documents hold images of the same width and height.
    static bool SameSize(const CCDFile* a, const CCDFile* b);

    // ---- expressions
};

// The one instance, owned by the main window.
extern VexiImage* GrayEngine;
