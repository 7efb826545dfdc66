#include "CCDData.h"

#include "Exception.h"
#include "parallel.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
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

namespace {

// Smallest and largest finite pixel of a contiguous float buffer (0 and 0
// when none is finite), eight samples at a time; min and max are exact, so
// any split over threads gives the same result.
void finiteRange(const float* p, std::size_t n, float* outMin, float* outMax) {
    vexm5::FiniteRange range;
    std::mutex merge;
    constexpr std::size_t kChunk = 1 << 16;
    const int chunks = static_cast<int>((n + kChunk - 1) / kChunk);
    vexm5::parallelRows(
        chunks,
        [&](int cb, int ce) {
            const std::size_t b = static_cast<std::size_t>(cb) * kChunk;
            const std::size_t e = std::min(n, static_cast<std::size_t>(ce) * kChunk);
            vexm5::FiniteRange part;
            part.add(p + b, e - b);
            const std::lock_guard<std::mutex> lock(merge);
            range.merge(part);
        },
        1);
    *outMin = range.any() ? range.min : 0.0f;
    *outMax = range.any() ? range.max : 0.0f;
}

} // namespace

void CCDData::ComputeHistogram() {
    histogram.fill(0.0f);
    validCount = 0;
    if (!image) {
        count = 0;
        return;
    }
    const int w = image->width(), h = image->height();
    count = w * h;
    // The statistic covers the whole image, whatever region of interest the
    // image carries, and leaves that region as it is. Rows are contiguous, so
    // the pixels are one buffer.
    finiteRange(image->pixelsF(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), &min, &max);
    binPixels();
}

void CCDData::ValueRange(float* low, float* high) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo = min, hi = max;
    // The histogram counted every pixel as finite: nothing to look for.
    if (image && validCount < count) {
        const float* p = image->pixelsF();
        bool negInf = false, posInf = false;
        for (std::size_t i = 0, n = static_cast<std::size_t>(count); i < n && !(negInf && posInf); ++i) {
            negInf |= p[i] == -inf;
            posInf |= p[i] == inf;
        }
        if (negInf) lo = -inf;
        if (posInf) hi = inf;
        if (validCount == 0 && negInf != posInf) lo = hi = negInf ? -inf : inf;
    }
    if (low) *low = lo;
    if (high) *high = hi;
}

void CCDData::ComputeHistogram(const vexm5::FiniteRange& range) {
    histogram.fill(0.0f);
    validCount = 0;
    if (!image) {
        count = 0;
        return;
    }
    count = image->width() * image->height();
    min = range.any() ? range.min : 0.0f;
    max = range.any() ? range.max : 0.0f;
    binPixels();
}

namespace {

#ifdef VEXI_NO_CLONES
#define VEXI_HISTOGRAM_CLONES
#else
#define VEXI_HISTOGRAM_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// Bins past the last one take the samples that have no bin (NaN and the
// infinities), so the counting loop has no branch.
constexpr int kBinsWithBlank = HistogramBins + 1;

typedef float F8 __attribute__((vector_size(32)));
typedef double D4 __attribute__((vector_size(32)));
typedef long long L4 __attribute__((vector_size(32)));

// Counts p[0..n-1] into four interleaved copies of the bins. The position
// is taken in double as in the scalar rule, clamped to 0..1023 and rounded
// half to even by adding 1.5 * 2^52 (the integer lands in the low bits).
VEXI_HISTOGRAM_CLONES
void countBins(const float* p, std::size_t n, double dmin, double k, std::uint32_t* bins) {
    constexpr double magic = 6755399441055744.0;
    const D4 vmin = {dmin, dmin, dmin, dmin}, vk = {k, k, k, k}, zero = {0, 0, 0, 0},
             top = {HistogramBins - 1.0, HistogramBins - 1.0, HistogramBins - 1.0, HistogramBins - 1.0},
             vmagic = {magic, magic, magic, magic};
    std::size_t i = 0;
    const L4 blank = {HistogramBins, HistogramBins, HistogramBins, HistogramBins};
    // Positions for a block first (all vector work), then the counting.
    constexpr std::size_t kBlock = 256;
    alignas(32) long long idx[kBlock];
    for (; i + kBlock <= n; i += kBlock) {
        for (std::size_t j = 0; j < kBlock; j += 8) {
            F8 v;
            std::memcpy(&v, p + i + j, sizeof v);
            const D4 lo = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), D4);
            const D4 hi = __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), D4);
            // x - x is 0 exactly for a finite x, NaN otherwise.
            const L4 finiteLo = (lo - lo) == zero, finiteHi = (hi - hi) == zero;
            D4 xl = (lo - vmin) * vk, xh = (hi - vmin) * vk;
            xl = xl < zero ? zero : xl;
            xh = xh < zero ? zero : xh;
            xl = xl > top ? top : xl;
            xh = xh > top ? top : xh;
            L4 bl = reinterpret_cast<L4>(xl + vmagic) & 0xFFFFF, bh = reinterpret_cast<L4>(xh + vmagic) & 0xFFFFF;
            bl = finiteLo ? bl : blank;
            bh = finiteHi ? bh : blank;
            std::memcpy(idx + j, &bl, sizeof bl);
            std::memcpy(idx + j + 4, &bh, sizeof bh);
        }
        std::uint32_t* b0 = bins;
        std::uint32_t* b1 = bins + kBinsWithBlank;
        std::uint32_t* b2 = bins + 2 * kBinsWithBlank;
        std::uint32_t* b3 = bins + 3 * kBinsWithBlank;
        for (std::size_t j = 0; j < kBlock; j += 4) {
            ++b0[idx[j]];
            ++b1[idx[j + 1]];
            ++b2[idx[j + 2]];
            ++b3[idx[j + 3]];
        }
    }
    for (; i < n; ++i) {
        const float v = p[i];
        const int bin = std::isfinite(v) ? std::clamp(roundEven((static_cast<double>(v) - dmin) * k), 0, HistogramBins - 1)
                                         : HistogramBins;
        ++bins[bin];
    }
}

} // namespace

void CCDData::binPixels() {
    const float* pixels = image->pixelsF();
    const std::size_t n = static_cast<std::size_t>(image->width()) * static_cast<std::size_t>(image->height());
    // Integer bins per worker, added up at the end: integer sums do not
    // depend on the order or the thread count, and integer counts do not
    // stall past 2^24 as float counters would. Four interleaved copies per
    // worker keep runs of equal bins from queueing on one counter.
    std::array<std::uint64_t, HistogramBins> totals{};
    std::mutex merge;
    const double dmin = min;
    const double k = binSlope(min, max);
    constexpr std::size_t kChunk = 1 << 16;
    const int chunks = static_cast<int>((n + kChunk - 1) / kChunk);
    vexm5::parallelRows(
        chunks,
        [&](int cb, int ce) {
            std::vector<std::uint32_t> local(4 * static_cast<std::size_t>(kBinsWithBlank), 0u);
            const std::size_t b = static_cast<std::size_t>(cb) * kChunk;
            const std::size_t e = std::min(n, static_cast<std::size_t>(ce) * kChunk);
            countBins(pixels + b, e - b, dmin, k, local.data());
            const std::lock_guard<std::mutex> lock(merge);
            for (int bin = 0; bin < HistogramBins; ++bin) {
                std::uint64_t sum = 0;
                for (int q = 0; q < 4; ++q) sum += local[static_cast<std::size_t>(q * kBinsWithBlank + bin)];
                totals[static_cast<std::size_t>(bin)] += sum;
            }
        },
        1);
    long long total = 0;
    for (int i = 0; i < HistogramBins; ++i) {
        histogram[static_cast<std::size_t>(i)] = static_cast<float>(totals[static_cast<std::size_t>(i)]);
        total += static_cast<long long>(totals[static_cast<std::size_t>(i)]);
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
