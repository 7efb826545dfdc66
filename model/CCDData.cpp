#include "CCDData.h"

#include "Exception.h"
#include "parallel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kPresets[6][2] = {
    {0.0f, 100.0f}, {0.1f, 99.99f}, {0.2f, 99.9f}, {1.0f, 99.5f}, {1.0f, 99.0f}, {5.0f, 95.0f},
};

// Nearest integer, ties to even, for values known to be small and finite
// (the default rounding mode, as _RoundToInt).
inline int roundEven(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    return static_cast<int>(std::nearbyint(x));
#endif
}

std::uint8_t clampByte(int n) {
    return static_cast<std::uint8_t>(std::clamp(n, 0, 255));
}

// The slope of the min..max -> 0..1023 map, held in single precision as the
// numeric library's _Scale holds it, so bins match _RoundToInt(_Scale(...)).
float binSlope(float mn, float mx) {
    constexpr double outSpan = HistogramBins - 1;
    if (mx == mn) return static_cast<float>(outSpan);
    return static_cast<float>(outSpan / (static_cast<double>(mx) - static_cast<double>(mn)));
}

} // namespace

std::uint8_t DitherByte(double s, std::uint8_t dither, float* carry) {
    if (std::isnan(s)) return 0; // a blank pixel must not poison the carry of the rest of the picture
    int n;
    if (dither == 1 && carry) {
        n = _RoundToInt(s + *carry + 0.5);
        *carry = static_cast<float>(*carry + (s - n));
    } else {
        n = _RoundToInt(s);
    }
    return clampByte(n);
}

CCDData::CCDData() : max(std::numeric_limits<float>::min()), min(FLT_MAX) {
    curves.reserve(TransferCurveCount);
    for (int k = 0; k < TransferCurveCount; ++k) {
        auto c = std::make_shared<TransferCurve_t>();
        c->kind = static_cast<std::uint8_t>(k);
        c->gamma = k == tcGammaLog ? 0.5f : k == tcGamma ? 1.8f : 0.0f;
        if (k == tcUserDefined) {
            for (int i = 0; i < 256; ++i)
                c->lut[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        } else {
            BuildCurveTable(*c);
        }
        curves.push_back(std::move(c));
    }
    stretch.mode = StretchManual;
}

CCDData::~CCDData() = default;

void CCDData::BuildCurveTable(TransferCurve_t& curve) {
    for (int i = 0; i < 256; ++i) {
        int v = i;
        const double logi = std::log10(i + 1.0) * 106.3;
        switch (curve.kind) {
        case tcLogarithmic:
            v = static_cast<int>(logi);
            break;
        case tcSquareRoot:
            v = static_cast<int>(std::sqrt(256.0 * i));
            break;
        case tcGammaLog:
            v = _ThresholdToInt(static_cast<float>(255.0 * std::pow(i / 255.0, 1.0 / curve.gamma)), 0.0f,
                                255.0f);
            break;
        case tcGamma:
            v = _ThresholdToInt(static_cast<float>(255.0 * std::pow(logi / 255.0, 1.0 / curve.gamma)), 0.0f,
                                255.0f);
            break;
        case tcUserDefined:
            return;
        default:
            break;
        }
        curve.lut[static_cast<std::size_t>(i)] = clampByte(v);
    }
}

const TransferCurve_t& CCDData::GetCurve(int kind) const {
    if (kind >= 0 && kind < static_cast<int>(curves.size()) && curves[static_cast<std::size_t>(kind)])
        return *curves[static_cast<std::size_t>(kind)];
    return *curves[0];
}

void CCDData::Assign(const CCDData& other) {
    if (&other == this) return;
    curves = other.curves;
    stretch = other.stretch;
    histogram = other.histogram;
    max = other.max;
    min = other.min;
    count = other.count;
    validCount = other.validCount;
    image = other.image ? vexm5::clone(*other.image) : nullptr;
}

bool CCDData::Allocate(int width, int height, float fill, bool doFill) {
    // Checked before the old image goes, so a refused size leaves it intact.
    if (width < 1 || height < 1 || width > MaxImageSide || height > MaxImageSide)
        throw Exception("Image width or height exceeds program limits.");
    if (image && image->width() == width && image->height() == height && image->channels() == 1 &&
        image->depth() == vexm5::Depth::F32) {
        // Same size: rewriting a buffer already touched is far cheaper than
        // faulting in a fresh one.
        image->clearROI();
        image->setBorderMode(vexm5::BorderMode::Replicate, vexm5::SideAll);
        if (doFill) {
            float* p = image->pixelsF();
            const int w = width;
            vexm5::parallelRows(height, [&](int b, int e) {
                std::fill(p + static_cast<std::size_t>(b) * w, p + static_cast<std::size_t>(e) * w, fill);
            });
        }
        count = width * height;
        return true;
    }
    image.reset();
    count = 0;
    try {
        image = vexm5::allocateFP(width, height, doFill, fill);
    } catch (const vexm5::Error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    image->setBorderMode(vexm5::BorderMode::Replicate, vexm5::SideAll);
    count = width * height;
    return true;
}

void CCDData::SetPixel(int x, int y, float value) {
    if (image && x >= 0 && y >= 0 && x < image->width() && y < image->height()) image->rowF(y)[x] = value;
}

float CCDData::GetPixel(int x, int y) const {
    if (image && x >= 0 && y >= 0 && x < image->width() && y < image->height()) return image->rowF(y)[x];
    return 0.0f;
}

float CCDData::GetPixelAt(int index) const {
    if (image && index >= 0 && index < count) return image->pixelsF()[index];
    return 0.0f;
}

double CCDData::GetScaled(PixelType type, int x, int y) const {
    if (image && x >= 0 && y >= 0 && x < image->width() && y < image->height())
        return _ScaleToType(type, image->rowF(y)[x], min, max);
    return 0.0;
}

double CCDData::GetScaledAt(PixelType type, int index) const {
    if (image && index >= 0 && index < count) return _ScaleToType(type, image->pixelsF()[index], min, max);
    return 0.0;
}

namespace {

struct RangeStats {
    float mn = std::numeric_limits<float>::infinity();
    float mx = -std::numeric_limits<float>::infinity();
    double sum = 0.0;
    bool any = false;

    void add(float v) {
        if (std::isnan(v)) return;
        mn = std::min(mn, v);
        mx = std::max(mx, v);
        sum += v;
        any = true;
    }
    void report(float* outMin, float* outMax, double* outSum) const {
        if (outMin) *outMin = any ? mn : FLT_MAX;
        if (outMax) *outMax = any ? mx : std::numeric_limits<float>::min();
        if (outSum) *outSum = sum;
    }
};

} // namespace

std::vector<float> CCDData::GetColumn(int x, PixelType type, float* outMin, float* outMax,
                                      double* outSum) const {
    const int h = Height();
    std::vector<float> out(static_cast<std::size_t>(h));
    RangeStats st;
    for (int y = 0; y < h; ++y) {
        const float v = static_cast<float>(GetScaled(type, x, y));
        out[static_cast<std::size_t>(y)] = v;
        st.add(v);
    }
    st.report(outMin, outMax, outSum);
    return out;
}

std::vector<float> CCDData::GetRow(int y, PixelType type, float* outMin, float* outMax,
                                   double* outSum) const {
    const int w = Width();
    std::vector<float> out(static_cast<std::size_t>(w));
    RangeStats st;
    for (int x = 0; x < w; ++x) {
        const float v = static_cast<float>(GetScaled(type, x, y));
        out[static_cast<std::size_t>(x)] = v;
        st.add(v);
    }
    st.report(outMin, outMax, outSum);
    return out;
}

std::vector<float> CCDData::GetRegion(int x1, int y1, int x2, int y2, PixelType type, int* outCount,
                                      float* outMin, float* outMax, double* outSum) const {
    std::vector<float> out;
    RangeStats st;
    if (x2 > x1 && y2 > y1) {
        const std::size_t w = static_cast<std::size_t>(static_cast<long long>(x2) - x1);
        const std::size_t h = static_cast<std::size_t>(static_cast<long long>(y2) - y1);
        out.resize(w * h);
        std::size_t i = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) {
                const float v = static_cast<float>(GetScaled(type, x, y));
                out[i++] = v;
                st.add(v);
            }
    }
    if (outCount) *outCount = static_cast<int>(out.size());
    st.report(outMin, outMax, outSum);
    return out;
}

bool CCDData::PresetPercentiles(std::uint8_t mode, float* lowPercent, float* highPercent) {
    if (mode > 5) return false;
    if (lowPercent) *lowPercent = kPresets[mode][0];
    if (highPercent) *highPercent = kPresets[mode][1];
    return true;
}

StretchState CCDData::SetStretch(std::uint8_t mode, float lowPercent, float highPercent) {
    stretch.mode = mode;
    if (mode == StretchManual) {
        stretch.lowPercent = lowPercent;
        stretch.highPercent = highPercent;
    } else {
        PresetPercentiles(mode, &stretch.lowPercent, &stretch.highPercent);
    }
    GetPercentileRange(lowPercent, highPercent, &stretch.lowValue, &stretch.highValue);
    return stretch;
}

StretchState CCDData::SetStretchMode(std::uint8_t mode) {
    stretch.mode = mode;
    PresetPercentiles(mode, &stretch.lowPercent, &stretch.highPercent);
    return RecomputeStretch();
}

StretchState CCDData::SetStretchState(StretchState state) {
    stretch.mode = state.mode;
    if (state.mode == StretchManual) {
        stretch.lowPercent = state.lowPercent;
        stretch.highPercent = state.highPercent;
    } else {
        PresetPercentiles(state.mode, &stretch.lowPercent, &stretch.highPercent);
    }
    return RecomputeStretch();
}

StretchState CCDData::RecomputeStretch() {
    GetPercentileRange(stretch.lowPercent, stretch.highPercent, &stretch.lowValue, &stretch.highValue);
    return stretch;
}

void CCDData::ComputeHistogram() {
    histogram.fill(0.0f);
    validCount = 0;
    if (!image) {
        count = 0;
        return;
    }
    const int w = image->width(), h = image->height();
    count = w * h;
    {
        // The statistic covers the whole image and leaves the image's own
        // region of interest as it found it, also when it throws.
        struct RoiKeeper {
            vexm5::Image& img;
            std::unique_ptr<vexm5::ROI> saved;
            ~RoiKeeper() { img.setROI(std::move(saved)); }
        } keep{*image, image->roi() ? std::make_unique<vexm5::ROI>(*image->roi()) : nullptr};
        image->clearROI();
        vexm5::minMaxFP(*image, &min, &max);
    }

    // Fixed row blocks, each with integer bins of its own, summed in block
    // order: the result does not depend on the thread count, and integer
    // counts do not stall past 2^24 as float counters would.
    const int blockRows = std::max(8, (h + 255) / 256);
    const int blocks = (h + blockRows - 1) / blockRows;
    std::vector<std::uint32_t> bins(static_cast<std::size_t>(blocks) * HistogramBins, 0u);
    const double dmin = min;
    const double k = binSlope(min, max);
    const vexm5::Image& img = *image;
    vexm5::parallelRows(
        blocks,
        [&](int bb, int be) {
            // Neighbouring pixels of a sky frame mostly share a bin; counting
            // alternate pixels into two tables keeps the increments of one
            // counter from waiting on each other.
            std::vector<std::uint32_t> odd(HistogramBins);
            auto binOf = [&](float v) {
                return std::clamp(roundEven((static_cast<double>(v) - dmin) * k), 0, HistogramBins - 1);
            };
            for (int b = bb; b < be; ++b) {
                std::uint32_t* local = bins.data() + static_cast<std::size_t>(b) * HistogramBins;
                std::fill(odd.begin(), odd.end(), 0u);
                const int y1 = std::min(h, (b + 1) * blockRows);
                for (int y = b * blockRows; y < y1; ++y) {
                    const float* p = img.rowF(y);
                    int x = 0;
#if defined(__SSE2__)
                    // Four samples at a time: the position in double as in
                    // binOf, clamped before the rounding (the same bin for
                    // every finite sample), rounded to even by the converter.
                    const __m128d vmin = _mm_set1_pd(dmin), vk = _mm_set1_pd(k), zero = _mm_setzero_pd(),
                                  top = _mm_set1_pd(HistogramBins - 1);
                    for (; x + 4 <= w; x += 4) {
                        const __m128 v = _mm_loadu_ps(p + x);
                        const int finite = _mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps()));
                        __m128d a = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(v), vmin), vk);
                        __m128d b = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), vmin), vk);
                        a = _mm_min_pd(_mm_max_pd(a, zero), top);
                        b = _mm_min_pd(_mm_max_pd(b, zero), top);
                        const __m128i ia = _mm_cvtpd_epi32(a), ib = _mm_cvtpd_epi32(b);
                        if (finite & 1) ++local[_mm_cvtsi128_si32(ia)]; // blanks have no bin
                        if (finite & 2) ++odd[static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(ia, 1)))];
                        if (finite & 4) ++local[_mm_cvtsi128_si32(ib)];
                        if (finite & 8) ++odd[static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(ib, 1)))];
                    }
#endif
                    for (; x + 1 < w; x += 2) {
                        const float v0 = p[x], v1 = p[x + 1];
                        if (std::isfinite(v0)) ++local[binOf(v0)]; // blanks have no bin
                        if (std::isfinite(v1)) ++odd[static_cast<std::size_t>(binOf(v1))];
                    }
                    if (x < w && std::isfinite(p[x])) ++local[binOf(p[x])];
                }
                for (int i = 0; i < HistogramBins; ++i) local[i] += odd[static_cast<std::size_t>(i)];
            }
        },
        1);
    long long total = 0;
    for (int i = 0; i < HistogramBins; ++i) {
        std::uint64_t s = 0;
        for (int b = 0; b < blocks; ++b)
            s += bins[static_cast<std::size_t>(b) * HistogramBins + static_cast<std::size_t>(i)];
        histogram[static_cast<std::size_t>(i)] = static_cast<float>(s);
        total += static_cast<long long>(s);
    }
    validCount = static_cast<std::int32_t>(total);
}

float CCDData::lookupPercentile(double target) const {
    const double binWidth = std::fabs(static_cast<double>(max) - static_cast<double>(min)) * (1.0 / 1023.0);
    double total = 0.0;
    for (int i = 0; i < HistogramBins; ++i) {
        total += histogram[static_cast<std::size_t>(i)];
        if (total >= target) return static_cast<float>(i * binWidth + min);
    }
    // A target never reached (above 100 percent, not a number) gives the top.
    return max;
}

void CCDData::GetPercentileRange(float lowPercent, float highPercent, float* low, float* high) const {
    const float lowTarget = static_cast<float>(lowPercent * 0.01 * validCount);
    const float highTarget = static_cast<float>(highPercent * 0.01 * validCount);
    if (low) *low = lookupPercentile(lowTarget);
    if (high) *high = lookupPercentile(highTarget);
}

float CCDData::PercentileToValue(float percent) const {
    return lookupPercentile(percent * 0.01 * validCount);
}

float CCDData::ValueToPercentile(float value) const {
    if (std::isnan(value)) return 0.0f;
    if (value >= max) return 100.0f;
    if (value <= min || validCount <= 0) return 0.0f;
    const double binWidth = std::fabs(static_cast<double>(max) - static_cast<double>(min)) * (1.0 / 1023.0);
    double total = 0.0;
    for (int i = 0; i < HistogramBins; ++i) {
        total += histogram[static_cast<std::size_t>(i)];
        if (i * binWidth + min >= value) return static_cast<float>(total / validCount * 100.0);
    }
    return 100.0f;
}

std::uint8_t CCDData::ToByte(int x, int y, StretchState state, std::uint8_t dither, float* carry) const {
    return DitherByte(_ScaleToType(0, GetPixel(x, y), state.lowValue, state.highValue), dither, carry);
}

std::uint8_t CCDData::ToDisplayByte(int index, std::uint8_t dither, float* carry) const {
    return DitherByte(_ScaleToType(0, GetPixelAt(index), stretch.lowValue, stretch.highValue), dither, carry);
}

std::uint8_t CCDData::ToWeightedByte(int index, float weight) const {
    const double s = _ScaleToType(0, GetPixelAt(index) * weight, stretch.lowValue, stretch.highValue);
    return clampByte(_RoundToInt(s));
}
