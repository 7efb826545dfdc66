// The colour-image engine: operations on a 24-bit picture (QImage in
// Format_BGR888), changed in place.
#pragma once

#include "TRect.h"

#include <QStringList>

#include <cstdint>
#include <vector>

class CCDFile;
class QColor;
class QImage;
class QString;

// Input levels of the brightness and contrast operation that map to 0 and
// 255, per channel (0 blue, 1 green, 2 red; index 3 unused).
struct Endpoints_ {
    int black[4] = {0, 0, 0, 0};
    int white[4] = {255, 255, 255, 255};
};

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

    // ---- access and measurement
    // Pictures are 24-bit B, G, R rows, row 0 at the top, each row padded to
    // a multiple of four bytes. Per-channel arrays are indexed 0 blue,
    // 1 green, 2 red. Rectangles (right and bottom exclusive) are clipped to
    // the picture first.

    // The width * 3 bytes of picture row y (no padding); y outside the
    // picture raises Exception.
    std::vector<std::uint8_t> GetRow(const QImage* picture, int y);
    // Writes width * 3 bytes into picture row y.
    void SetRow(QImage* picture, int y, const std::uint8_t* row);
    // The height * 3 bytes of column x, top pixel first.
    std::vector<std::uint8_t> GetColumn(const QImage* picture, int x);
    void SetColumn(QImage* picture, int x, const std::uint8_t* column);
    // BT.709 luminance 0..255 of a colour through the two-decimal weight
    // table (rounded halves to even).
    static int Luminance(int red, int green, int blue);
    // Per channel minimum, maximum, mean (truncated integer quotient) and,
    // when sd is not null, sample standard deviation about that integer mean.
    // An empty region gives 0 everywhere; one pixel gives min = max = mean =
    // its value and sd 0.
    void RegionStatistics(const QImage* picture, const TRect* rect, int mean[3], float sd[3], int min[3],
                          int max[3]);
    // [level][0..2] counts of blue, green and red values; [level][3] the
    // luminance-weighted mix of the three counts at that level.
    void ComputeHistogram(const QImage* picture, const TRect* rect, int histogram[256][4]);
    // [0..2] minima, [4..6] maxima of blue, green, red; [3] = 255, [7] = 0.
    // An empty region leaves minima 255 and maxima 0.
    void RegionMinMax(const QImage* picture, const TRect* rect, int minMax[8]);

    // ---- tonal operations
    // In place on every pixel; each channel goes through a 256-entry table
    // built from the operation's formula, so rounding is the same everywhere.

    // Hue shift in slider units (-180..180, one unit 0.7059 hue steps of the
    // 0..255 circle, wrapping around it), lightness and saturation added as
    // fractions of the full range (-1..1, clamped to 0..255).
    void AdjustHLS(QImage* picture, int hue, float lightness, float saturation);
    // Brightness and contrast in -100..100 about the picture's mean
    // luminance, then each channel mapped from its black..white onto 0..255.
    void AdjustBrightnessContrast(QImage* picture, float brightness, float contrast, Endpoints_ endpoints);
    // table[v][c] replaces the value v of channel c.
    void ApplyLUT(QImage* picture, const std::uint8_t table[256][3]);
    // Every colour byte b becomes 255 - b (row padding untouched).
    void Invert(QImage* picture);
    // Clamps each channel into its low..high; limits packed as
    // blue | green << 8 | red << 16. A low above its high leaves that channel
    // at the high limit.
    void ThresholdImage(QImage* picture, std::uint32_t low, std::uint32_t high);
    // The rounded constant (halves to even), clamped to -255..255, added to
    // every channel with saturation; a negative one subtracts.
    void AddScalar(QImage* picture, float value);
    void SubtractScalar(QImage* picture, float value);
    // v * value or v / value, rounded and clamped to 0..255. Dividing by 0 or
    // a constant that is not a finite number raises Exception before any
    // pixel changes.
    void MultiplyScalar(QImage* picture, float value);
    void DivideScalar(QImage* picture, float value);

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

    // Splits the picture into three new float documents the picture's size,
    // one per channel, top row first; each gets a minimal header under a
    // temporary name ("new-r.fit" ...) and is left not flagged as changed.
    // RGB: red, green, blue. CMY: 255 - red, 255 - green, 255 - blue. HSV:
    // hue, saturation, value; HLS: hue, lightness, saturation; hue 0..255 runs
    // once round the colour circle. Every value lies in 0..255.
    void SplitRGB(QImage* picture, CCDFile* red, CCDFile* green, CCDFile* blue);
    void SplitCMY(QImage* picture, CCDFile* cyan, CCDFile* magenta, CCDFile* yellow);
    void SplitHSV(QImage* picture, CCDFile* hue, CCDFile* saturation, CCDFile* value);
    void SplitHLS(QImage* picture, CCDFile* hue, CCDFile* lightness, CCDFile* saturation);
    // result := a and b combined channel by channel in mode 0..7 (Blend with
    // amount percent of b, Filter, Subtractive Filter, Lighten, Darken,
    // Negative, Add, Subtract), integer arithmetic as truncating division.
    // Pictures of different sizes raise "Images must be same width and
    // height." before anything is allocated or written; result becomes a
    // picture the size of a. a, b and result may be the same picture.
    void Blend(QImage* a, QImage* b, int mode, int amount, QImage* result);

    // ---- expressions

    // Three passes, blue, green then red, each replacing its channel by its
    // formula's value over rpv, gpv, bpv (the pixel as the pass finds it),
    // rmin..bmax (the picture's channel ranges before the command), offset
    // (the pixel's ordinal in row order, from 1), x, y, width and height,
    // clamped to 0..255 and rounded half to even. On any error
    // (EStExprError) the picture stays as it was.
    void Evaluate(QImage* picture, const QString& red, const QString& green, const QString& blue);
    // The names (variables and constants) a channel formula may use.
    static QStringList ExpressionNames();
};

// The one instance, owned by the main window.
extern RGBImage* ColorEngine;
