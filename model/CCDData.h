// The pixel store of a gray document: one channel of 32-bit floats with its
// data range, 1024-bin histogram, display stretch and six transfer curves.
#pragma once

#include "ModelTypes.h"

#include "vexm5.h"
#include "vexu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int HistogramBins = 1024;
constexpr int MaxImageSide = 20480;

class CCDData {
public:
    // The six curves, index = kind. Copies made by Assign share the records,
    // so a curve edited through one document shows in every copy.
    std::vector<std::shared_ptr<TransferCurve_t>> curves;
    StretchState stretch;
    std::array<float, HistogramBins> histogram{};
    float max;
    float min;
    std::int32_t count = 0; // width x height
    // Finite pixels counted by the last histogram; percentiles are fractions
    // of these, since NaN and infinite pixels (FITS blanks) are left out.
    std::int32_t validCount = 0;
    // Contiguous rows (index y * width + x), border mode replicate; null until
    // the first Allocate.
    std::unique_ptr<vexm5::Image> image;

    CCDData();
    virtual ~CCDData();
    CCDData(const CCDData&) = delete;
    CCDData& operator=(const CCDData&) = delete;

    // Shares the other's curves, copies stretch, histogram and range, and
    // clones its image (when it has one).
    void Assign(const CCDData& other);

    // A new image of width x height, filled with `fill` when doFill. Sides
    // outside 1..MaxImageSide raise Exception("Image width or height exceeds
    // program limits.") and leave the current image as it was. Returns false
    // (and the store has no image) when the memory cannot be had. An image of
    // the same size is reused rather than allocated again.
    bool Allocate(int width, int height, float fill, bool doFill);

    int Width() const { return image ? image->width() : 0; }
    int Height() const { return image ? image->height() : 0; }
    float* Pixels() { return image ? image->pixelsF() : nullptr; }
    const float* Pixels() const { return image ? image->pixelsF() : nullptr; }

    // Positions outside the image read 0.0 and store nothing; linear indexes
    // outside 0..count-1 read 0.0 as well.
    void SetPixel(int x, int y, float value);
    float GetPixel(int x, int y) const;
    float GetPixelAt(int index) const;
    // The pixel mapped from min..max onto the range of the pixel type.
    double GetScaled(PixelType type, int x, int y) const;
    double GetScaledAt(PixelType type, int index) const;

    // Scaled values of a column, a row or the region x1 <= x < x2,
    // y1 <= y < y2 (row by row). *min, *max and *sum (any may be null) get the
    // smallest, largest and summed values, NaN left out; without values they
    // are FLT_MAX, FLT_MIN and 0.
    std::vector<float> GetColumn(int x, PixelType type, float* min, float* max, double* sum) const;
    std::vector<float> GetRow(int y, PixelType type, float* min, float* max, double* sum) const;
    std::vector<float> GetRegion(int x1, int y1, int x2, int y2, PixelType type, int* count, float* min,
                                 float* max, double* sum) const;

    // Stretch setters: modes 0..5 load their preset percentiles, mode 6 takes
    // the given ones, higher modes keep the stored pair; black and white
    // points are looked up from the histogram. SetStretch looks them up from
    // the given pair whatever the mode.
    StretchState SetStretch(std::uint8_t mode, float lowPercent, float highPercent);
    StretchState SetStretchMode(std::uint8_t mode);
    StretchState SetStretchState(StretchState state);
    StretchState GetStretchState() const { return stretch; }
    StretchState RecomputeStretch();
    // Preset percentiles of modes 0..5; false for other modes.
    static bool PresetPercentiles(std::uint8_t mode, float* lowPercent, float* highPercent);

    // count, min, max (finite pixels only) and the 1024 bins over min..max.
    // Works on the whole image, whatever region of interest was set.
    void ComputeHistogram();
    // The same with the pixels' finite range already known (gathered by the
    // operation that wrote them); the result is the same.
    void ComputeHistogram(const vexm5::FiniteRange& range);
    // The smallest and largest pixel as the user is told them: infinite
    // pixels count (-inf, inf), NaN does not; 0 and 0 when every pixel is NaN.
    // min and max stay the finite range the display stretch is built on.
    void ValueRange(float* low, float* high) const;
    void GetPercentileRange(float lowPercent, float highPercent, float* low, float* high) const;
    float PercentileToValue(float percent) const;
    float ValueToPercentile(float value) const;

    // Pixel to display byte through the stretch: dither 0 rounds, dither 1
    // diffuses the error along the caller's scan through *carry (set to 0 once
    // per picture). A NaN pixel gives 0 and leaves the carry alone.
    std::uint8_t ToByte(int x, int y, StretchState state, std::uint8_t dither, float* carry) const;
    std::uint8_t ToDisplayByte(int index, std::uint8_t dither, float* carry) const;
    std::uint8_t ToWeightedByte(int index, float weight) const;

    // The curve of a kind; an out-of-range kind gives the linear curve.
    const TransferCurve_t& GetCurve(int kind) const;
    // Rebuilds the table of a curve of kind 0..4 from its kind and gamma (the
    // user-defined curve's table is left as it is).
    static void BuildCurveTable(TransferCurve_t& curve);

private:
    float lookupPercentile(double target) const;
    void binPixels();
};

// Scale a value to a display byte and diffuse the rounding error; shared by the
// pixel store and the renderer's loops.
std::uint8_t DitherByte(double s, std::uint8_t dither, float* carry);
