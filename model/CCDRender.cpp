#include "CCDRender.h"

#include "CCDData.h"
#include "CCDFile.h"

#include "Exception.h"
#include "parallel.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

const std::array<const char*, PaletteCount> CCDRender::PaletteNames = {
    "Gray",  "Thermo 1", "Thermo 2",  "Thermo 3",  "Sunshine", "Yellow",   "Red",     "Rose",
    "Green", "Blue",     "Blackbody", "X Rain",    "Flow",     "GE Color", "Gold",    "Hot Iron",
    "NIH",   "NIH Fire", "NIH Ice",   "Rain Ramp", "Spectrum", "X Hot",    "Cardiac",
};

namespace {

// ---- Palettes ---------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

PaletteEntry entry(int r, int g, int b) {
    return PaletteEntry{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                        static_cast<std::uint8_t>(r)};
}

// The ramps of the Red, Green and Blue palettes: the integer times the
// constant in double precision, truncated.
int ramp(double factor, int i, int from) {
    return i > from ? static_cast<int>(factor * (i - from)) : 0;
}
int lowRamp(int i) {
    return i < 176 ? static_cast<int>(1.449 * i) : 255;
}

Palette thermo1() {
    Palette p;
    for (int i = 0; i < 256; ++i) {
        const int s = 17 * ((i % 32) / 4);
        Rgb c{};
        switch (i / 32) {
        case 0:
            c = {0, 0, 128 + s};
            break;
        case 1:
            c = {0, s, 255};
            break;
        case 2:
            c = {0, 128 + s, 255 - s};
            break;
        case 3:
            c = {0, 255 - s, 127 - s};
            break;
        case 4:
            c = {s, 128, 0};
            break;
        case 5:
            c = {128 + s, 128 + s, 0};
            break;
        case 6:
            c = {255, 255 - s, 0};
            break;
        default:
            c = {255, 127 - s, 0};
            break;
        }
        p[static_cast<std::size_t>(i)] = entry(c.r, c.g, c.b);
    }
    return p;
}

struct Knot {
    int index;
    Rgb colour;
};

// A palette that runs linearly between its knots (the first at 0, the last at
// 255), each channel rounded to the nearest step.
Palette fromKnots(std::initializer_list<Knot> knots) {
    Palette p;
    const Knot* k = knots.begin();
    for (; k + 1 < knots.end(); ++k) {
        const Knot& a = k[0];
        const Knot& b = k[1];
        const int span = b.index - a.index;
        for (int i = a.index; i <= b.index; ++i) {
            const double t = static_cast<double>(i - a.index) / span;
            const auto lerp = [t](int u, int v) { return static_cast<int>(std::lround(u + (v - u) * t)); };
            p[static_cast<std::size_t>(i)] = entry(lerp(a.colour.r, b.colour.r), lerp(a.colour.g, b.colour.g),
                                                   lerp(a.colour.b, b.colour.b));
        }
    }
    return p;
}

template <typename F> Palette computed(F colourOf) {
    Palette p;
    for (int i = 0; i < 256; ++i) {
        const Rgb c = colourOf(i);
        p[static_cast<std::size_t>(i)] = entry(c.r, c.g, c.b);
    }
    return p;
}

// ---- Per-pixel mapping ------------------------------------------------------

// Nearest integer, ties to even (the default rounding mode), for values known
// to be small.
inline int roundEven(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    return static_cast<int>(std::nearbyint(x));
#endif
}

// The data -> 0..255 map of the numeric library's _ScaleToType (type 0),
// with its single-precision slope, so every byte equals the pixel store's.
struct ByteScale {
    float low;
    float high;
    double dlow;
    double k;

    ByteScale(float lo, float hi) : low(lo), high(hi), dlow(lo) {
        const double span = static_cast<double>(hi) - static_cast<double>(lo);
        k = static_cast<float>(hi == lo ? 255.0 : 255.0 / span);
    }

    double scaled(float v) const {
        if (v < low) return 0.0;
        if (v > high) return 255.0;
        return (static_cast<double>(v) - dlow) * k;
    }

    // The rounded byte without diffusion; branch-free, so stretched images
    // with many pixels beyond either end cost no mispredictions. NaN gives 0.
    int rounded(float v) const {
        double t = (static_cast<double>(v) - dlow) * k;
        t = t > 0.0 ? t : 0.0;
        t = t < 255.0 ? t : 255.0;
        int r = roundEven(t);
        r = v > high ? 255 : r;
        r = v < low ? 0 : r;
        return r;
    }

    // One step of the error diffusion along the scan; a NaN pixel gives 0 and
    // leaves the carry as it was.
    int diffused(float v, float& carry) const {
        // A range of a few denormals overflows the single-precision slope;
        // the scaled value is then held at the largest float, as the numeric
        // library holds it, and must not reach the carry as infinity.
        const double s = std::min(scaled(v), static_cast<double>(FLT_MAX));
        if (std::isnan(s)) return 0;
        // Rounding by the 1.5 x 2^52 shift keeps the carry's chain in double
        // registers (exact, ties to even, for the values a carry within one
        // level gives); the byte is taken off the chain.
        constexpr double shift = 6755399441055744.0;
        const double n = (s + carry + 0.5 + shift) - shift;
        carry = static_cast<float>(carry + (s - n));
        return static_cast<int>(std::clamp(n, 0.0, 255.0));
    }
};

// Colours in picture byte order, padded to four bytes so a pixel is stored
// with one 32-bit copy (the next pixel overwrites the spare byte).
using Colour4 = std::array<std::uint8_t, 4>;
using ColourTable = std::array<Colour4, 256>;

// Rounded byte -> curve -> inversion -> palette, built once per call.
ColourTable makeColours(const Palette& palette, const std::uint8_t* curve, bool invert) {
    ColourTable t{};
    for (int r = 0; r < 256; ++r) {
        const int c = curve ? curve[r] : r;
        const PaletteEntry& e = palette[static_cast<std::size_t>(invert ? 255 - c : c)];
        t[static_cast<std::size_t>(r)] = {e.blue, e.green, e.red, 0};
    }
    return t;
}

inline void put(std::uint8_t* dst, const Colour4& c, bool last) {
    std::memcpy(dst, c.data(), last ? 3 : 4);
}

void mapRounded(const float* src, int n, std::uint8_t* dst, const ByteScale& s, const ColourTable& colours) {
    if (n <= 0) return;
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time, the same double-precision steps as rounded():
    // clamp (NaN to 0), round to even, then the two ends by comparison.
    const __m128d dlow = _mm_set1_pd(s.dlow), k = _mm_set1_pd(s.k);
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
    const __m128 low = _mm_set1_ps(s.low), high = _mm_set1_ps(s.high);
    const __m128i white = _mm_set1_epi32(255);
    alignas(16) std::int32_t r[4];
    for (; i + 4 < n; i += 4) {
        const __m128 v = _mm_loadu_ps(src + i);
        __m128d a = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(v), dlow), k);
        __m128d b = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), dlow), k);
        a = _mm_min_pd(_mm_max_pd(a, zero), top); // max_pd gives its second operand for NaN
        b = _mm_min_pd(_mm_max_pd(b, zero), top);
        __m128i q = _mm_unpacklo_epi64(_mm_cvtpd_epi32(a), _mm_cvtpd_epi32(b));
        const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(v, high));
        const __m128i below = _mm_castps_si128(_mm_cmplt_ps(v, low));
        q = _mm_or_si128(_mm_andnot_si128(above, q), _mm_and_si128(above, white));
        q = _mm_andnot_si128(below, q);
        _mm_store_si128(reinterpret_cast<__m128i*>(r), q);
        for (int j = 0; j < 4; ++j)
            std::memcpy(dst + 3 * (i + j), colours[static_cast<std::size_t>(r[j])].data(), 4);
    }
#endif
    for (; i < n - 1; ++i)
        std::memcpy(dst + 3 * i, colours[static_cast<std::size_t>(s.rounded(src[i]))].data(), 4);
    put(dst + 3 * (n - 1), colours[static_cast<std::size_t>(s.rounded(src[n - 1]))], true);
}

void mapDiffusedExact(const float* src, int n, std::uint8_t* dst, const ByteScale& s, const ColourTable& colours,
                      float& carry) {
    for (int i = 0; i < n; ++i)
        put(dst + 3 * i, colours[static_cast<std::size_t>(s.diffused(src[i], carry))], i == n - 1);
}

#if defined(__SSE2__)
// The fast diffusion. The carry is one dependency chain through the image,
// so everything that does not need it is taken off that chain: for a carry
// within [carryLow, carryHigh] the rounded level can only be one of three
// neighbours m, m+1, m+2 of the scaled value, and which one follows from
// comparing scaled + carry against thresholds that depend on the level
// alone. The three possible next carries are formed side by side and the
// comparison picks one, so the chain is an add, the rounding to single
// precision and a select. Every step is the same double operation as in
// ByteScale::diffused, so the bits are the same; a row that leaves the
// assumptions (a carry outside the bounds, a scaled value past
// kFastLimit, a level spread over more than three) is redone exactly.
constexpr double kCarryLow = -1.0 - 1.0 / 1048576.0;
constexpr double kCarryHigh = 1.0 / 1048576.0;
constexpr double kFastLimit = 1000.0;
constexpr int kLevelBase = 4; // table index of level 0
constexpr int kLevelCount = 1040;
// Step's levels run from -1 to kTopLevel + 2.
constexpr int kTopLevel = 256;

// The rounded level of a scaled value plus carry, by the same steps.
inline double levelOf(double sum) {
    constexpr double shift = 6755399441055744.0;
    return (sum + 0.5 + shift) - shift;
}

std::int64_t orderedKey(double x) {
    std::int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits < 0 ? -(bits & INT64_MAX) : bits;
}
double fromKey(std::int64_t key) {
    const std::int64_t bits = key < 0 ? ((-key) | INT64_MIN) : key;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// threshold[kLevelBase + j]: the smallest sum whose level is at least j.
const std::array<double, kLevelCount>& levelThresholds() {
    static const std::array<double, kLevelCount> table = [] {
        std::array<double, kLevelCount> t{};
        for (int i = 0; i < kLevelCount; ++i) {
            const double j = i - kLevelBase;
            std::int64_t lo = orderedKey(j - 3.0), hi = orderedKey(j + 1.0); // level(lo) < j <= level(hi)
            while (hi > lo + 1) { // the keys span more than half the range of int64
                const std::int64_t mid = (lo >> 1) + (hi >> 1) + (lo & hi & 1);
                (levelOf(fromKey(mid)) >= j ? hi : lo) = mid;
            }
            t[static_cast<std::size_t>(i)] = fromKey(hi);
        }
        return t;
    }();
    return table;
}

// The AVX2 functions below are compiled for AVX2 on their own and called only
// where the processor has it. Clang ignores GCC's target pragma (its
// intrinsics would then fail to inline), so it gets its own form.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// What a run of pixels needs on the chain, worked out ahead four at a time.
struct DiffusionAhead {
    // The arrays are padded so that no two lie a multiple of 4 KB apart:
    // loads would otherwise wait on unrelated stores of the next run.
    static constexpr int kRun = 256;
    static constexpr int kPad = kRun + 24;
    alignas(64) double sum[kPad];      // scaled value (0 for NaN)
    alignas(64) double error[3][kPad]; // scaled value minus each possible level
    alignas(64) double step[2][kPad];  // sums from which the level is one, two above the first
    alignas(64) std::int32_t first[kPad];
    char spare[320];
};

class Diffuser {
public:
    explicit Diffuser(const ByteScale& s)
        : threshold(levelThresholds().data() + kLevelBase), dlow(_mm256_set1_pd(s.dlow)), k(_mm256_set1_pd(s.k)),
          vlow(_mm256_set1_pd(s.low)), vhigh(_mm256_set1_pd(s.high)) {}

    // Pixels i .. i+3 of src[0..n) into ahead (past n: copies of the last).
    void Ahead(const float* src, int i, int n, DiffusionAhead& ahead) {
        const __m256d white = _mm256_set1_pd(255.0), largest = _mm256_set1_pd(FLT_MAX);
        const __m256d limit = _mm256_set1_pd(kFastLimit), never = _mm256_set1_pd(HUGE_VAL);
        const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0);
        const __m256d low = _mm256_set1_pd(kCarryLow), high = _mm256_set1_pd(kCarryHigh);
        __m128 raw;
        if (i + 4 <= n) {
            raw = _mm_loadu_ps(src + i);
        } else {
            alignas(16) float tail[4];
            for (int j = 0; j < 4; ++j)
                tail[j] = src[std::min(i + j, n - 1)];
            raw = _mm_load_ps(tail);
        }
        // The scaled value as ByteScale gives it, without branches.
        const __m256d v = _mm256_cvtps_pd(raw);
        __m256d t = _mm256_mul_pd(_mm256_sub_pd(v, dlow), k);
        const __m256d above = _mm256_cmp_pd(v, vhigh, _CMP_GT_OQ), below = _mm256_cmp_pd(v, vlow, _CMP_LT_OQ);
        t = _mm256_andnot_pd(below, _mm256_blendv_pd(t, white, above));
        t = _mm256_min_pd(largest, t);                       // NaN stays NaN
        const __m256d nan = _mm256_cmp_pd(t, t, _CMP_UNORD_Q); // leaves the carry, draws level 0
        __m256d wrong = _mm256_cmp_pd(t, limit, _CMP_GT_OQ);
        const __m256d tc = _mm256_andnot_pd(nan, _mm256_min_pd(t, limit));
        const __m256d first = level(_mm256_add_pd(tc, low));
        wrong = _mm256_or_pd(wrong, _mm256_cmp_pd(_mm256_sub_pd(level(_mm256_add_pd(tc, high)), first), two, _CMP_GT_OQ));
        wrong_ = _mm_or_pd(wrong_, _mm_or_pd(_mm256_castpd256_pd128(wrong), _mm256_extractf128_pd(wrong, 1)));
        const __m128i m = _mm256_cvttpd_epi32(first);
        // Levels past white draw white: the first level is held where the
        // colour table of Step still reaches.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ahead.first + i), _mm_min_epi32(m, _mm_set1_epi32(kTopLevel)));
        _mm256_storeu_pd(ahead.sum + i, tc);
        _mm256_storeu_pd(ahead.error[0] + i, _mm256_andnot_pd(nan, _mm256_sub_pd(tc, first)));
        _mm256_storeu_pd(ahead.error[1] + i, _mm256_andnot_pd(nan, _mm256_sub_pd(tc, _mm256_add_pd(first, one))));
        _mm256_storeu_pd(ahead.error[2] + i, _mm256_andnot_pd(nan, _mm256_sub_pd(tc, _mm256_add_pd(first, two))));
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        const __m256d s1 = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), threshold + 1, m, all, 8);
        const __m256d s2 = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), threshold + 2, m, all, 8);
        _mm256_storeu_pd(ahead.step[0] + i, _mm256_blendv_pd(s1, never, nan));
        _mm256_storeu_pd(ahead.step[1] + i, _mm256_blendv_pd(s2, never, nan));
    }

    // One step of the chain for pixel i of ahead: the sum picks one of the
    // three carries formed side by side. Returns the level.
    int Step(const DiffusionAhead& ahead, int i, __m128d& c) {
        const __m128d sum = _mm_add_sd(_mm_load_sd(ahead.sum + i), c);
        const __m128d k1 = _mm_cmp_sd(sum, _mm_load_sd(ahead.step[0] + i), _CMP_GE_OQ);
        const __m128d k2 = _mm_cmp_sd(sum, _mm_load_sd(ahead.step[1] + i), _CMP_GE_OQ);
        const __m128d c0 = toSingle(_mm_add_sd(c, _mm_load_sd(ahead.error[0] + i)));
        const __m128d c1 = toSingle(_mm_add_sd(c, _mm_load_sd(ahead.error[1] + i)));
        const __m128d c2 = toSingle(_mm_add_sd(c, _mm_load_sd(ahead.error[2] + i)));
        c = _mm_blendv_pd(_mm_blendv_pd(c0, c1, k1), c2, k2);
        lowest_ = _mm_min_sd(lowest_, c);
        highest_ = _mm_max_sd(highest_, c);
        return ahead.first[i] + (_mm_movemask_pd(k1) & 1) + (_mm_movemask_pd(k2) & 1);
    }

    // Whether every pixel met the assumptions, carries included.
    bool Sound() const {
        const __m128d outside = _mm_or_pd(_mm_cmplt_sd(lowest_, _mm_set_sd(kCarryLow)),
                                          _mm_cmpgt_sd(highest_, _mm_set_sd(kCarryHigh)));
        return _mm_movemask_pd(wrong_) == 0 && (_mm_movemask_pd(outside) & 1) == 0;
    }
    void Track(__m128d c) {
        lowest_ = c;
        highest_ = c;
    }

private:
    // Rounds to single precision and back, as the store into the float carry does.
    static __m128d toSingle(__m128d x) { return _mm_cvtss_sd(x, _mm_cvtsd_ss(_mm_castpd_ps(x), x)); }
    static __m256d level(__m256d x) {
        const __m256d half = _mm256_set1_pd(0.5), shift = _mm256_set1_pd(6755399441055744.0);
        return _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(x, half), shift), shift);
    }

    const double* threshold;
    __m256d dlow, k, vlow, vhigh;
    __m128d wrong_ = _mm_setzero_pd();
    __m128d lowest_ = _mm_setzero_pd(), highest_ = _mm_setzero_pd();
};

// Returns false when the row left the assumptions; dst then holds garbage.
bool mapDiffusedFast(const float* src, int n, std::uint8_t* dst, const ByteScale& s, const ColourTable& colours,
                     float& carry) {
    if (n <= 0) return true;
    constexpr int kRun = DiffusionAhead::kRun;
    DiffusionAhead ahead[2]; // about 30 KB on the stack: stays in the first-level cache
    Diffuser d(s);
    __m128d c = _mm_set_sd(static_cast<double>(carry));
    d.Track(c);
    std::array<Colour4, kTopLevel + 4> levels; // levels -1 .. kTopLevel + 2, clamped to the table
    for (int j = -1; j <= kTopLevel + 2; ++j)
        levels[static_cast<std::size_t>(j + 1)] = colours[static_cast<std::size_t>(std::clamp(j, 0, 255))];
    const auto colourOf = [&](int level) { return levels[static_cast<std::size_t>(level + 1)].data(); };
    for (int i = 0; i < std::min(n, kRun); i += 4)
        d.Ahead(src, i, std::min(n, kRun), ahead[0]);
    for (int from = 0, r = 0; from < n; from += kRun, ++r) {
        // The next run is worked out between the steps of this one, in the
        // slots the chain leaves idle.
        const DiffusionAhead& now = ahead[r & 1];
        DiffusionAhead& next = ahead[(r + 1) & 1];
        const int run = std::min(kRun, n - from);
        const int nextRun = std::clamp(n - from - kRun, 0, kRun);
        const float* nextSrc = nextRun > 0 ? src + from + kRun : src;
        std::uint8_t* out = dst + 3 * static_cast<std::size_t>(from);
        const int whole = from + run == n ? run - 1 : run; // the row's last pixel has no spare byte
        int i = 0;
        for (; i + 3 < whole; i += 4) {
            if (i < nextRun) d.Ahead(nextSrc, i, nextRun, next);
            for (int j = i; j < i + 4; ++j)
                std::memcpy(out + 3 * j, colourOf(d.Step(now, j, c)), 4);
        }
        for (; i < whole; ++i)
            std::memcpy(out + 3 * i, colourOf(d.Step(now, i, c)), 4);
        if (whole < run) std::memcpy(out + 3 * whole, colourOf(d.Step(now, whole, c)), 3);
        for (int j = i & ~3; j < nextRun; j += 4)
            d.Ahead(nextSrc, j, nextRun, next);
    }
    if (!d.Sound()) return false;
    carry = static_cast<float>(_mm_cvtsd_f64(c));
    return true;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

void mapDiffused(const float* src, int n, std::uint8_t* dst, const ByteScale& s, const ColourTable& colours,
                 float& carry) {
#if defined(__SSE2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && mapDiffusedFast(src, n, dst, s, colours, carry)) return;
#endif
    mapDiffusedExact(src, n, dst, s, colours, carry);
}

void fillColour(std::uint8_t* dst, int n, const Colour4& c) {
    for (int i = 0; i < n; ++i)
        put(dst + 3 * i, c, i == n - 1);
}

void diffuseConstant(float v, int n, std::uint8_t* dst, const ByteScale& s, const ColourTable& colours,
                     float& carry) {
    for (int i = 0; i < n; ++i)
        put(dst + 3 * i, colours[static_cast<std::size_t>(s.diffused(v, carry))], i == n - 1);
}

// The block of the picture last let go, kept for the next picture of the
// same size: a new window's first render then rewrites memory already
// touched instead of paying a page fault for every 2 MB of it (about
// 40 ms against 3 ms for a 4096 x 4096 picture). At most one is kept.
struct PictureBlock {
    void* memory = nullptr;
    std::size_t bytes = 0;
};

std::mutex spareLock;
PictureBlock spare;

void freeBlock(void* info) {
    auto* block = static_cast<PictureBlock*>(info);
    PictureBlock older;
    {
        const std::lock_guard<std::mutex> hold(spareLock);
        older = spare;
        spare = *block;
    }
    std::free(older.memory);
    delete block;
}

void* takeBlock(std::size_t bytes) {
    const std::lock_guard<std::mutex> hold(spareLock);
    if (!spare.memory || spare.bytes != bytes) return nullptr;
    return std::exchange(spare, PictureBlock{}).memory;
}

// A Format_BGR888 picture with rows padded to 4 bytes. Large ones live in a
// block that asks for transparent huge pages: a fresh display picture is
// otherwise dominated by page faults.
QImage newPicture(int width, int height) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    QImage picture;
    if (bytes >= hugePage) {
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        void* memory = takeBlock(rounded);
        if (!memory) {
            memory = std::aligned_alloc(hugePage, rounded);
#if defined(MADV_HUGEPAGE)
            if (memory) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
        }
        if (memory) {
            auto* block = new PictureBlock{memory, rounded};
            picture = QImage(static_cast<uchar*>(memory), width, height, static_cast<qsizetype>(stride),
                             QImage::Format_BGR888, freeBlock, block);
            if (picture.isNull()) {
                std::free(memory);
                delete block;
            }
        }
    } else {
        picture = QImage(width, height, QImage::Format_BGR888);
    }
    if (picture.isNull()) throw Exception("Not enough memory for the picture.");
    return picture;
}

} // namespace

CCDRender::CCDRender() {
    palettes[0] = computed([](int i) { return Rgb{i, i, i}; });
    palettes[1] = thermo1();
    palettes[2] = palettes[1];
    for (int i = 250; i < 256; ++i)
        palettes[2][static_cast<std::size_t>(i)] = entry(255, 0, 51 * (i - 250));
    for (int i = 0; i < 256; ++i)
        palettes[3][static_cast<std::size_t>(i)] = palettes[1][static_cast<std::size_t>(4 * (i % 64))];
    palettes[4] = computed([](int i) {
        return i < 128 ? Rgb{255, i + 128, 0} : Rgb{255, 255, 2 * (i - 128)};
    });
    palettes[5] = computed([](int i) { return Rgb{i, i, 0}; });
    palettes[6] = computed([](int i) { return Rgb{lowRamp(i), ramp(1.889, i, 120), ramp(3.923, i, 190)}; });
    palettes[7] = computed([](int i) {
        return i < 128 ? Rgb{2 * i, 0, 0} : Rgb{255, 2 * (i - 128), 2 * (i - 128)};
    });
    palettes[8] = computed([](int i) { return Rgb{ramp(1.889, i, 120), lowRamp(i), ramp(3.923, i, 190)}; });
    palettes[9] = computed([](int i) { return Rgb{ramp(3.923, i, 190), ramp(1.889, i, 120), lowRamp(i)}; });
    palettes[10] = computed([](int i) {
        return Rgb{std::min(255, 3 * i), std::clamp(3 * (i - 85), 0, 255), std::max(0, 3 * (i - 170))};
    });
    palettes[11] = fromKnots({{0, {0, 0, 0}},
                              {32, {64, 0, 128}},
                              {64, {0, 0, 255}},
                              {96, {0, 255, 0}},
                              {160, {255, 255, 0}},
                              {193, {255, 189, 0}},
                              {255, {255, 3, 0}}});
    palettes[12] = fromKnots({{0, {32, 200, 255}},
                              {60, {20, 20, 255}},
                              {61, {20, 20, 255}},
                              {66, {19, 19, 236}},
                              {128, {0, 0, 0}},
                              {129, {0, 0, 0}},
                              {130, {4, 0, 0}},
                              {192, {255, 2, 0}},
                              {223, {255, 126, 0}},
                              {255, {255, 255, 255}}});
    palettes[13] = fromKnots({{0, {0, 0, 0}},
                              {63, {0, 128, 125}},
                              {64, {1, 126, 127}},
                              {128, {128, 0, 255}},
                              {192, {255, 128, 0}},
                              {255, {255, 255, 255}}});
    palettes[14] = fromKnots({{0, {0, 0, 0}},
                              {32, {60, 32, 5}},
                              {64, {112, 64, 11}},
                              {96, {156, 96, 16}},
                              {128, {192, 128, 32}},
                              {160, {220, 160, 63}},
                              {192, {239, 192, 109}},
                              {224, {251, 224, 173}},
                              {255, {255, 255, 255}}});
    palettes[15] = fromKnots(
        {{0, {0, 0, 0}}, {128, {255, 0, 0}}, {191, {255, 126, 0}}, {254, {255, 252, 252}}, {255, {0, 0, 0}}});
    palettes[16] = fromKnots({{0, {0, 0, 0}},
                              {32, {0, 0, 90}},
                              {64, {0, 5, 255}},
                              {96, {0, 175, 170}},
                              {128, {5, 255, 5}},
                              {160, {255, 249, 0}},
                              {192, {255, 81, 0}},
                              {224, {239, 0, 0}},
                              {254, {173, 0, 0}},
                              {255, {0, 0, 0}}});
    palettes[17] = fromKnots({{0, {0, 0, 31}},
                              {32, {46, 0, 161}},
                              {64, {141, 0, 214}},
                              {96, {191, 0, 103}},
                              {128, {235, 69, 2}},
                              {160, {255, 139, 0}},
                              {192, {255, 195, 0}},
                              {224, {255, 250, 49}},
                              {255, {255, 255, 254}}});
    palettes[18] = fromKnots({{0, {0, 156, 140}},
                              {32, {0, 189, 170}},
                              {64, {45, 174, 231}},
                              {96, {127, 113, 249}},
                              {128, {210, 90, 247}},
                              {160, {250, 93, 213}},
                              {192, {251, 67, 136}},
                              {224, {250, 32, 92}},
                              {255, {230, 0, 27}}});
    palettes[19] = fromKnots({{0, {0, 0, 0}},
                              {32, {96, 0, 96}},
                              {64, {66, 0, 192}},
                              {96, {18, 96, 72}},
                              {128, {70, 164, 0}},
                              {160, {182, 196, 0}},
                              {192, {255, 144, 42}},
                              {224, {255, 64, 154}},
                              {255, {255, 255, 255}}});
    palettes[20] = fromKnots({{0, {255, 0, 255}},
                              {51, {0, 0, 255}},
                              {102, {0, 255, 255}},
                              {153, {0, 255, 0}},
                              {204, {255, 255, 0}},
                              {255, {255, 0, 0}}});
    palettes[21] = fromKnots({{0, {0, 0, 0}},
                              {128, {179, 0, 0}},
                              {182, {255, 151, 0}},
                              {192, {255, 179, 0}},
                              {219, {255, 255, 107}},
                              {255, {255, 255, 251}}});
    palettes[22] = fromKnots({{0, {73, 193, 3}},
                              {32, {0, 222, 255}},
                              {64, {0, 74, 255}},
                              {96, {20, 0, 230}},
                              {128, {90, 0, 165}},
                              {160, {222, 0, 57}},
                              {192, {255, 99, 0}},
                              {224, {255, 239, 0}},
                              {255, {73, 193, 3}}});
}

CCDRender::~CCDRender() = default;

const Palette& CCDRender::GetPalette(int index) const {
    return palettes[static_cast<std::size_t>(std::clamp(index, 0, PaletteCount - 1))];
}

void CCDRender::Render(const CCDFile* file, int firstColumn, int firstRow, QImage* picture) const {
    if (!file || !picture) return;
    const CCDData& data = *file->data;
    const float* pixels = data.Pixels();
    if (!pixels) {
        *picture = QImage();
        return;
    }
    const int w = data.Width();
    const int h = data.Height();
    // Rendering after every change: a picture of the right size that nobody
    // shares is rewritten in place, sparing the page faults of a fresh buffer.
    if (picture->format() != QImage::Format_BGR888 || picture->width() != w || picture->height() != h ||
        !picture->isDetached())
        *picture = newPicture(w, h);

    std::uint8_t* bits = picture->bits();
    const std::size_t stride = static_cast<std::size_t>(picture->bytesPerLine());
    const int fc = std::clamp(firstColumn, 0, w);
    const int fr = std::clamp(firstRow, 0, h);
    const int rowLen = w - fc;
    if (fr > 0) std::memset(bits, 0, stride * static_cast<std::size_t>(fr));
    if (fc > 0)
        for (int y = fr; y < h; ++y)
            std::memset(bits + stride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(rowLen), 0,
                        3 * static_cast<std::size_t>(fc));
    if (rowLen == 0) return;

    const ColourTable colours =
        makeColours(GetPalette(file->palette), data.GetCurve(file->curve).lut.data(), file->invert == 1);
    const ByteScale scale(data.stretch.lowValue, data.stretch.highValue);
    const auto source = [&](int y) { return pixels + static_cast<std::size_t>(y - fr) * rowLen; };
    const auto target = [&](int y) { return bits + stride * static_cast<std::size_t>(y); };

    if (file->dither == 1) {
        // The carry runs through the whole picture in scan order: one pass.
        float carry = 0.0f;
        for (int y = fr; y < h; ++y)
            mapDiffused(source(y), rowLen, target(y), scale, colours, carry);
        return;
    }
    vexm5::parallelRows(h - fr, [&](int begin, int end) {
        for (int y = fr + begin; y < fr + end; ++y)
            mapRounded(source(y), rowLen, target(y), scale, colours);
    });
}

QImage CCDRender::RenderToDIB(const CCDFile* file, std::uint8_t pixelFormat, PaletteReducer reduce) const {
    constexpr std::uint8_t trueColour = 5;
    if (pixelFormat > trueColour) throw Exception("Unknown pixel format.");
    if (pixelFormat != trueColour && !reduce) throw Exception("No colour reduction for this pixel format.");
    QImage picture;
    Render(file, 0, 0, &picture);
    if (pixelFormat == trueColour || picture.isNull()) return picture;
    return reduce(picture, pixelFormat);
}

QImage CCDRender::RenderRegion(const CCDFile* file, int x0, int y0, int x1, int y1, StretchState stretch,
                               const std::uint8_t* curveTable) const {
    if (!file) return QImage();
    const long long rw = static_cast<long long>(x1) - x0;
    const long long rh = static_cast<long long>(y1) - y0;
    if (rw <= 0 || rh <= 0) return QImage();
    if (rw > INT_MAX / 4 || rh > INT_MAX / 4) throw Exception("Not enough memory for the picture.");
    const int outW = static_cast<int>(rw);
    const int outH = static_cast<int>(rh);
    QImage picture = newPicture(outW, outH);

    const CCDData& data = *file->data;
    const float* pixels = data.Pixels();
    const int w = pixels ? data.Width() : 0;
    const int h = pixels ? data.Height() : 0;
    std::uint8_t* bits = picture.bits();
    const std::size_t stride = static_cast<std::size_t>(picture.bytesPerLine());
    const ColourTable colours = makeColours(GetPalette(file->palette), curveTable, file->invert == 1);
    const ByteScale scale(stretch.lowValue, stretch.highValue);

    // Columns of the rectangle that fall inside the image: [left, left + inside).
    const long long firstX = std::clamp<long long>(-static_cast<long long>(x0), 0, rw);
    const long long lastX = std::clamp<long long>(static_cast<long long>(w) - x0, firstX, rw);
    const int left = static_cast<int>(firstX);
    const int inside = static_cast<int>(lastX - firstX);
    const auto rowOf = [&](int r) -> const float* {
        const long long y = static_cast<long long>(y0) + r;
        if (y < 0 || y >= h || inside == 0) return nullptr;
        return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(static_cast<long long>(x0) + left);
    };

    if (file->dither == 1) {
        float carry = 0.0f;
        for (int r = 0; r < outH; ++r) {
            std::uint8_t* dst = bits + stride * static_cast<std::size_t>(r);
            const float* src = rowOf(r);
            if (!src) {
                diffuseConstant(0.0f, outW, dst, scale, colours, carry);
                continue;
            }
            diffuseConstant(0.0f, left, dst, scale, colours, carry);
            mapDiffused(src, inside, dst + 3 * static_cast<std::size_t>(left), scale, colours, carry);
            diffuseConstant(0.0f, outW - left - inside, dst + 3 * static_cast<std::size_t>(left + inside),
                            scale, colours, carry);
        }
        return picture;
    }
    const Colour4 outside = colours[static_cast<std::size_t>(scale.rounded(0.0f))];
    vexm5::parallelRows(outH, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            std::uint8_t* dst = bits + stride * static_cast<std::size_t>(r);
            const float* src = rowOf(r);
            if (!src) {
                fillColour(dst, outW, outside);
                continue;
            }
            fillColour(dst, left, outside);
            mapRounded(src, inside, dst + 3 * static_cast<std::size_t>(left), scale, colours);
            fillColour(dst + 3 * static_cast<std::size_t>(left + inside), outW - left - inside, outside);
        }
    });
    return picture;
}
