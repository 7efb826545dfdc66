// The gray-image engine: every operation takes a gray document, changes its
// float pixels in place and leaves its header keywords up to date.
#pragma once

#include "TRect.h"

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
    // All of them read the old pixels as a whole and write a new image; a
    // result size outside 1..20480 is refused with Exception("Image width or
    // height exceeds program limits.") before anything changes. Positions are
    // in the pixel frame (pixel (x, y) covers [x, x+1) x [y, y+1)).
    // Interpolation: 0 nearest neighbour, 1 linear, 2 cubic. Pixels that no
    // source pixel reaches get the fill value.

    // Moves the picture dx columns right and dy rows down (fractions
    // interpolated); pixels moved beyond the edge are dropped.
    void ShiftImage(CCDFile* doc, double dx, double dy, int interpolation, float fill);
    // Turns the picture by angle degrees, counter-clockwise on screen. Without
    // enlarge it turns about (centreX, centreY) and keeps its size; with
    // enlarge the canvas becomes the turned picture's bounding box and the
    // centre is not used.
    void RotateImage(CCDFile* doc, double centreX, double centreY, double angle, int interpolation,
                     bool enlarge, float fill);
    // Resamples to width x height.
    void ResizeImage(CCDFile* doc, int width, int height, int interpolation);
    // Resizes so that pixels of pixelWidth x pixelHeight (both above 0, else
    // Exception) become square: the width stays, the height becomes
    // round(height * pixelHeight / pixelWidth).
    void SquarePixels(CCDFile* doc, double pixelWidth, double pixelHeight, int interpolation);
    // Adds margins (none negative) filled with fill; old (0, 0) lands on (left, top).
    void AddBorder(CCDFile* doc, int top, int bottom, int left, int right, float fill);

    // Result sizes, so that a command can refuse before its undo snapshot.
    // Each throws the size-limit Exception for a size outside 1..20480.
    static void RotatedSize(int width, int height, double angle, bool enlarge, int* newWidth, int* newHeight);
    static int SquarePixelsHeight(int height, double pixelWidth, double pixelHeight);
    static void CheckImageSize(long long width, long long height);

    // ---- calibration, combining, alignment, repair

    // ---- expressions
};

// The one instance, owned by the main window.
extern VexiImage* GrayEngine;
