// The gray-image engine: every operation takes a gray document, changes its
// float pixels in place and leaves its header keywords up to date.
#pragma once

#include "TRect.h"

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace vexm5 {
struct FiniteRange;
}

class CCDFile;
class QString;

class VexiImage {
public:
    VexiImage() = default;
    ~VexiImage() = default;

    // v + value on every pixel. A result beyond the float range raises
    // Exception before any pixel changes (as does a non-finite constant).
    void AddScalar(CCDFile* doc, float value);
    // v - value on every pixel (image minus constant).
    void SubtractScalar(CCDFile* doc, float value);
    // v * value on every pixel; overflow refused as for AddScalar.
    void MultiplyScalar(CCDFile* doc, float value);
    // Multiplies by the single-precision reciprocal. 0 raises Exception
    // (kDivideByZeroMessage) before anything changes.
    void DivideScalar(CCDFile* doc, float value);
    // Maps the current min..max linearly onto newMin..newMax.
    void StretchImage(CCDFile* doc, float newMin, float newMax);
    // Pixels <= low or >= high are clamped into low..high.
    void ThresholdImage(CCDFile* doc, float low, float high);
    // Noise seeded with 1000 on every call: equal settings give equal noise.
    void AddUniformNoise(CCDFile* doc, float low, float high);
    void AddGaussianNoise(CCDFile* doc, float mean, float stdDev);
    // Sets the rectangle, clipped to the image, to the stored image minimum.
    // A rectangle that clips to nothing raises Exception("Image width or
    // height exceeds program limits.").
    void FillRegion(CCDFile* doc, const TRect* rect);
    // Replaces the image by the rectangle's pixels, the rectangle clipped to
    // the image; an empty result is refused as for FillRegion.
    void CropImage(CCDFile* doc, const TRect* rect);
    void FlipTopBottom(CCDFile* doc);
    void FlipLeftRight(CCDFile* doc);

    // ---- measurement
    // Read-only: none of these changes the document, its header or its flag.
    // Rectangles have right and bottom exclusive; a rectangle reaching beyond
    // the image is not clipped, its outside pixels count as 0.0. NaN and
    // infinite pixels (FITS blanks) are left out of every statistic. Missing
    // results are values: centroid (-1, -1), width -1. Errors are raised only
    // for an inverted sky ring in photometry and for a rectangle with more
    // pixels than any buffer could hold.

    // Mean, median (the lower middle value for an even count of four or more,
    // the mean of two values), sample standard deviation, minimum and maximum
    // of the rectangle; all 0 for an empty one. Any output may be null.
    void RegionStatistics(CCDFile* doc, const TRect* rect, double* mean, double* median, double* stdDev,
                          float* min, float* max);
    // The same as the user is shown it: min and max take in the infinite
    // pixels (-inf, inf), so a region of infinities does not read 0..0;
    // NaN stays out, and mean, median and deviation stay the finite pixels'.
    void RegionStatisticsForReport(CCDFile* doc, const TRect* rect, double* mean, double* median,
                                   double* stdDev, float* min, float* max);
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
    void FindCentroid(CCDFile* doc, int x, int y, int rDisk, int rIn, int rOut, std::uint8_t method,
                      double* cx, double* cy, double* background);
    // Sum of (v - background) over the disk around (x, y); pixel columns and
    // rows are floor(x + dx), floor(y + dy). An inner sky radius above the
    // outer one raises Exception.
    void AperturePhotometry(CCDFile* doc, double x, double y, int rDisk, int rIn, int rOut,
                            std::uint8_t method, double* flux, double* background);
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

    // A registration point in image pixels (pixel (x, y) centred on x, y, as
    // centroids are); unset while x or y is -1.
    struct RegistrationPoint {
        double x = -1.0, y = -1.0;
        bool IsSet() const { return x != -1.0 && y != -1.0; }
    };
    enum AlignMethod { amShiftOnly = 0, amShiftScaleRotate = 1 };
    // Refuses missing points, and for method 1 coinciding points, with the
    // message the user sees; changes nothing.
    static void CheckRegistrationPoints(RegistrationPoint i1, RegistrationPoint i2, RegistrationPoint m1,
                                        RegistrationPoint m2, int method);
    // Replaces doc's pixels by the image resampled into the master's frame
    // bounds (a bounds-sized image; uncovered pixels get fill) so that its
    // points land on the master's: method 0 shifts by m1 - i1; method 1 also
    // scales by |m1 - m2| / |i1 - i2| and turns by the angle between the two
    // pairs, about the image points' scaled midpoint. result (14 doubles):
    // centre x, y, shift x, y, scale, angle (radians), then the four turned
    // corners of the image (top-left, top-right, bottom-right, bottom-left);
    // scale and angle stay 0 for method 0.
    void RegisterImage(CCDFile* doc, RegistrationPoint i1, RegistrationPoint i2, RegistrationPoint m1,
                       RegistrationPoint m2, TRect bounds, int method, int interpolation, float fill,
                       double result[14]);

    // Repairs one defect in place from its good neighbours: type 0 a column x
    // over rows begin..end-1, 2 a row y over columns begin..end-1 (each pixel
    // the median of the six pixels of the neighbouring columns or rows, plus
    // a whole-number noise of 0..k-1, k the rounded deviation of the six), 1
    // the point (x, y) (the median of its 3 x 3 block). Neighbours outside the
    // image are left out; begin and end are clipped to the image. The header
    // is not brought up to date (the caller does, once per image).
    void RepairPixels(CCDFile* doc, std::uint8_t type, int x, int y, int begin, int end);

    // Calibrates doc in place, in this order: subtracts the bias, then the
    // dark frame (each difference in double, clamped to [FLT_MIN, FLT_MAX], a
    // NaN giving FLT_MIN), then multiplies every pixel by m / f, f being the
    // flat's pixel and m the mean of the image's 100 x 100 box around
    // (width / 2, height / 2) after the subtractions (box pixels outside the
    // image count 0). A null frame is skipped; a flat value at or below
    // FLT_MIN leaves its pixel as it is; a product beyond the float range is
    // held at +-FLT_MAX. A frame of another size than doc raises
    // Exception(SizeMessage(...)) before any pixel changes.
    void CalibrateImage(CCDFile* doc, CCDFile* bias, CCDFile* dark, CCDFile* flat);
    // "Images must be same width and height." followed by the frame's and
    // the image's names and sizes.
    static std::string SizeMessage(const std::string& frameName, const CCDFile* frame, const std::string& imageName,
                                   const CCDFile* image);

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
    // target take part: where one has no pixel its value is 0.0, and its
    // pixels beyond target's size are not used. The median leaves blank (NaN)
    // values out. Any number of images; parallel over rows, the same result
    // for any thread count.
    void CombineImages(CCDFile* target, const std::vector<CCDFile*>& images, int operation,
                       bool sigmaRejection, float sigma, bool normalizeBackground, bool normalizeRange);
    // True when both documents hold images of the same width and height.
    static bool SameSize(const CCDFile* a, const CCDFile* b);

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
    // When range is given it receives the finite range of dst, gathered in
    // the same pass.
    static void EvaluateExpressionPixels(const QString& text, const float* src, float* dst, int width,
                                         int height, float dmin, float dmax, vexm5::FiniteRange* range = nullptr);
    // The names (variables and constants) a gray formula may use.
    static QStringList ExpressionNames();
};

// The one instance, owned by the main window.
extern VexiImage* GrayEngine;

// The text of the error raised for a division by 0 (both engines).
extern const char* const kDivideByZeroMessage;
