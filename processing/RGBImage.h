// The colour-image engine: operations on a 24-bit picture (QImage in
// Format_BGR888), changed in place.
#pragma once

#include "TRect.h"

#include <cstdint>
#include <vector>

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
