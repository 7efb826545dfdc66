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
    // Read-only: none of these changes the document, its header or its flag.
    // Rectangles have right and bottom exclusive; a rectangle reaching beyond
    // the image is not clipped, its outside pixels count as 0.0. NaN and
    // infinite pixels (FITS blanks) are left out of every statistic. Missing
    // results are values, never errors: centroid (-1, -1), width -1.

    // Mean, median (the lower middle value for an even count of four or more,
    // the mean of two values), sample standard deviation, minimum and maximum
    // of the rectangle; all 0 for an empty one. Any output may be null.
    void RegionStatistics(CCDFile* doc, const TRect* rect, double* mean, double* median, double* stdDev,
                          float* min, float* max);
    // Smallest and largest value of the rectangle; an empty one leaves
    // FLT_MAX and -FLT_MAX.
    void RegionMinMax(CCDFile* doc, const TRect* rect, float* min, float* max);
    // Counts of nBins bins over the rectangle's min..max: the bin is the
    // rounded (halves to even) position of the value on 0..nBins-1, so the
    // first and last bin take half a bin width each; a constant rectangle puts
    // everything into bin 0. *peak gets the largest count (0 when empty).
    void ComputeHistogram(CCDFile* doc, const TRect* rect, std::int64_t* bins, int nBins, std::int64_t* peak);

    // Background of the annulus rIn <= d <= rOut around a centre:
    // 0 minimum, 1 mean, 2 median.
    enum BackgroundMethod : std::uint8_t { bgMinimum = 0, bgMean = 1, bgMedian = 2 };
    // Intensity-weighted centroid of the disk d <= rDisk around pixel (x, y)
    // over the pixels brighter than background + 3 sd of the annulus; one
    // pass. (-1, -1) when no pixel qualifies. *background is always written.
    void FindCentroid(CCDFile* doc, int x, int y, int rDisk, int rIn, int rOut, std::uint8_t method, double* cx,
                      double* cy, double* background);
    // Sum of (v - background) over the disk around (x, y); pixel columns and
    // rows are floor(x + dx), floor(y + dy). An inner sky radius above the
    // outer one raises Exception.
    void AperturePhotometry(CCDFile* doc, double x, double y, int rDisk, int rIn, int rOut, std::uint8_t method,
                            double* flux, double* background);
    // Kappa-sigma clipped mean of the whole image: every pass keeps the pixels
    // within kappa * sd of the last mean; stops after maxIterations passes or
    // when the mean moved by less than tolerance. 0.0 for a missing document,
    // tolerance <= 0 or maxIterations < 1. The callers pass 100, 3, 10.
    double SigmaClippedBackground(CCDFile* doc, float tolerance, float kappa, int maxIterations);
    // Full widths at half maximum of the row and the column profile through
    // the rounded centre, 2 halfWidth + 1 samples each, background subtracted;
    // -1 for a profile whose width cannot be found.
    void MeasureFWHM(CCDFile* doc, double x, double y, int halfWidth, double background, double* widthX,
                     double* widthY);
    // Distance in pixels and angle in degrees in [-180, 180), counter-clockwise
    // as seen on the screen (rows grow downwards). doc is not read.
    void DistanceAngle(CCDFile* doc, double x1, double y1, double x2, double y2, double* distance,
                       double* angle);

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

    // Repairs one defect in place from its good neighbours: type 0 a column x
    // over rows begin..end-1, 2 a row y over columns begin..end-1 (each pixel
    // the median of the six pixels of the neighbouring columns or rows, plus
    // a whole-number noise of 0..k-1, k the rounded deviation of the six), 1
    // the point (x, y) (the median of its 3 x 3 block). Neighbours outside the
    // image are left out; begin and end are clipped to the image. The header
    // is not brought up to date (the caller does, once per image).
    void RepairPixels(CCDFile* doc, std::uint8_t type, int x, int y, int begin, int end);

    // ---- expressions
};

// The one instance, owned by the main window.
extern VexiImage* GrayEngine;
