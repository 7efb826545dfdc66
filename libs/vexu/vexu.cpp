#include "vexu.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

constexpr double kIntMaxPlusOne = 2147483648.0; // 2^31
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Conversion toward zero with a defined result for every input: NaN gives 0,
// values beyond the 32-bit range give its nearest end.
inline int truncateSat(double x) {
    if (std::isnan(x)) return 0;
    if (x >= kIntMaxPlusOne) return std::numeric_limits<int>::max();
    if (x <= -kIntMaxPlusOne - 1.0) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

// Nearest integer, ties to even (the default rounding mode), saturating like truncateSat.
inline int roundSat(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::nearbyint(x);
    if (r >= kIntMaxPlusOne) return std::numeric_limits<int>::max();
    if (r < -kIntMaxPlusOne) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

inline double limitToFloatRange(double r) {
    if (r > kFloatMax) return kFloatMax;
    if (r < -kFloatMax) return -kFloatMax;
    return r;
}

// Slope of a linear map, held in single precision; an empty input range maps with
// the output span itself so that nothing divides by zero.
inline float slope(double outLo, double outHi, double inLo, double inHi) {
    if (inHi == inLo) return static_cast<float>(outHi - outLo);
    return static_cast<float>((outHi - outLo) / (inHi - inLo));
}

struct TypeRange {
    float lo, hi;
};

// Indexed by PixelType. The signed 32-bit top is 2^31, one above INT_MAX.
constexpr TypeRange kTypeRanges[] = {
    {0.0f, 255.0f},                  // unsigned 8-bit
    {-32768.0f, 32767.0f},           // signed 16-bit
    {0.0f, 65535.0f},                // unsigned 16-bit
    {-2147483648.0f, 2147483648.0f}, // signed 32-bit
    {-kFloatMax, kFloatMax},         // 32-bit float
};

// Codes outside 0-4 behave as the float type: values pass through unchanged.
inline int normalisedType(PixelType type) {
    return (type >= 0 && type <= 3) ? int{type} : int{PixelTypeFloat};
}

// Seconds with one decimal, right-aligned in at least four characters, written
// without the C library's locale-dependent decimal point.
void formatSeconds(double s, char* out, std::size_t outSize) {
    char digits[400];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, s, std::chars_format::fixed, 1);
    std::size_t len = ec == std::errc() ? static_cast<std::size_t>(end - digits) : 0;
    if (len == 0) {
        digits[0] = '?';
        len = 1;
    }
    const std::size_t pad = len < 4 ? 4 - len : 0;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pad && pos + 1 < outSize; ++i)
        out[pos++] = ' ';
    for (std::size_t i = 0; i < len && pos + 1 < outSize; ++i)
        out[pos++] = digits[i];
    out[pos] = '\0';
}

// Writes "<sign><a><unitA><b><unitB><seconds>s" into text, cut to the
// VEXU_TEXT_MAX - 1 characters callers size their buffers for.
void writeSexagesimal(char* text, const char* sign, int a, char unitA, int b, char unitB, double s) {
    char sec[VEXU_TEXT_MAX];
    formatSeconds(s, sec, sizeof sec);
    char full[64];
    const int len = std::snprintf(full, sizeof full, "%s%d%c%d%c%ss", sign, a, unitA, b, unitB, sec);
    std::size_t keep = len > 0 ? static_cast<std::size_t>(len) : 0;
    keep = std::min<std::size_t>({keep, sizeof full - 1, VEXU_TEXT_MAX - 1});
    std::memcpy(text, full, keep);
    text[keep] = '\0';
}

// Swaps a[p] and a[q] when a[p] > a[q]; written as selects so that random data
// costs no branch mispredictions.
inline void exchange(float* a, int p, int q) {
    const float x = a[p], y = a[q];
    const bool swap = x > y;
    a[p] = swap ? y : x;
    a[q] = swap ? x : y;
}

template <std::size_t N, std::size_t... I>
inline void runNetworkUnrolled(float* a, const unsigned char (&net)[N][2], std::index_sequence<I...>) {
    (exchange(a, net[I][0], net[I][1]), ...);
}

template <std::size_t N> inline void runNetwork(float* a, const unsigned char (&net)[N][2]) {
    runNetworkUnrolled(a, net, std::make_index_sequence<N>{});
}

constexpr unsigned char kNet3[][2] = {{0, 1}, {1, 2}, {0, 1}};
constexpr unsigned char kNet5[][2] = {{0, 1}, {3, 4}, {0, 3}, {1, 4}, {1, 2}, {2, 3}, {1, 2}};
constexpr unsigned char kNet7[][2] = {{0, 5}, {0, 3}, {1, 6}, {2, 4}, {0, 1}, {3, 5}, {2, 6},
                                      {2, 3}, {3, 6}, {4, 5}, {1, 4}, {1, 3}, {3, 4}};
constexpr unsigned char kNet9[][2] = {{1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {1, 2},
                                      {4, 5}, {7, 8}, {0, 3}, {5, 8}, {4, 7}, {3, 6}, {1, 4},
                                      {2, 5}, {4, 7}, {4, 2}, {6, 4}, {4, 2}};
constexpr unsigned char kNet25[][2] = {
    {0, 1},   {3, 4},   {2, 4},   {2, 3},   {6, 7},   {5, 7},   {5, 6},   {9, 10},  {8, 10},  {8, 9},
    {12, 13}, {11, 13}, {11, 12}, {15, 16}, {14, 16}, {14, 15}, {18, 19}, {17, 19}, {17, 18}, {21, 22},
    {20, 22}, {20, 21}, {23, 24}, {2, 5},   {3, 6},   {0, 6},   {0, 3},   {4, 7},   {1, 7},   {1, 4},
    {11, 14}, {8, 14},  {8, 11},  {12, 15}, {9, 15},  {9, 12},  {13, 16}, {10, 16}, {10, 13}, {20, 23},
    {17, 23}, {17, 20}, {21, 24}, {18, 24}, {18, 21}, {19, 22}, {8, 17},  {9, 18},  {0, 18},  {0, 9},
    {10, 19}, {1, 19},  {1, 10},  {11, 20}, {2, 20},  {2, 11},  {12, 21}, {3, 21},  {3, 12},  {13, 22},
    {4, 22},  {4, 13},  {14, 23}, {5, 23},  {5, 14},  {15, 24}, {6, 24},  {6, 15},  {7, 16},  {7, 19},
    {13, 21}, {15, 23}, {7, 13},  {7, 15},  {1, 9},   {3, 11},  {5, 17},  {11, 17}, {9, 17},  {4, 10},
    {6, 12},  {7, 14},  {4, 6},   {4, 7},   {12, 14}, {10, 14}, {6, 7},   {10, 12}, {6, 10},  {6, 17},
    {12, 17}, {7, 17},  {7, 10},  {12, 18}, {7, 12},  {10, 18}, {12, 20}, {10, 20}, {10, 12}};
static_assert(std::size(kNet25) == 99);

// Wirth's selection: the k-th smallest value, reordering a in place.
float selectKth(float* a, int n, int k) {
    int l = 0, m = n - 1;
    while (l < m) {
        const float x = a[k];
        int i = l, j = m;
        do {
            while (a[i] < x)
                ++i;
            while (x < a[j])
                --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j < k) l = i;
        if (k < i) m = j;
    }
    return a[k];
}

// One generator for the process, seeded on first use; the mutex makes the
// draw safe from any thread.
std::mutex gRandomMutex;

} // namespace

extern "C" {

int _RoundToInt(double x) {
    return roundSat(x);
}

unsigned char _UCharAdd(unsigned char a, unsigned char b) {
    const unsigned t = static_cast<unsigned>(a) * b + 128u;
    return static_cast<unsigned char>((t + (t >> 8)) >> 8);
}

extern "C++" {
namespace {

// Saturating byte arithmetic over a buffer: packed 16-byte steps where SSE2
// is there, then the remaining bytes one at a time with the same rule.
template <class Packed, class Scalar>
void saturate(unsigned char* buf, int n, unsigned char v, Packed packed, Scalar scalar) {
    if (!buf || n <= 0) return;
    std::size_t i = 0;
    const std::size_t count = static_cast<std::size_t>(n);
#if defined(__SSE2__)
    const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
    for (; i + 64 <= count; i += 64) {
        auto* p = reinterpret_cast<__m128i*>(buf + i);
        const __m128i a0 = _mm_loadu_si128(p), a1 = _mm_loadu_si128(p + 1);
        const __m128i a2 = _mm_loadu_si128(p + 2), a3 = _mm_loadu_si128(p + 3);
        _mm_storeu_si128(p, packed(a0, vv));
        _mm_storeu_si128(p + 1, packed(a1, vv));
        _mm_storeu_si128(p + 2, packed(a2, vv));
        _mm_storeu_si128(p + 3, packed(a3, vv));
    }
    for (; i + 16 <= count; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(buf + i);
        _mm_storeu_si128(p, packed(_mm_loadu_si128(p), vv));
    }
#else
    (void)packed;
#endif
    for (; i < count; ++i) buf[i] = scalar(buf[i], v);
}

} // namespace
} // extern "C++"

void _AddWithSaturation(unsigned char* buf, int n, unsigned char v) {
    saturate(
        buf, n, v, [](auto a, auto b) { return _mm_adds_epu8(a, b); },
        [](unsigned char b, unsigned char k) {
            const unsigned s = static_cast<unsigned>(b) + k;
            return static_cast<unsigned char>(s > 255u ? 255u : s);
        });
}

void _SubWithSaturation(unsigned char* buf, int n, unsigned char v) {
    saturate(
        buf, n, v, [](auto a, auto b) { return _mm_subs_epu8(a, b); },
        [](unsigned char b, unsigned char k) { return static_cast<unsigned char>(b > k ? b - k : 0); });
}

unsigned int _GetCPUCaps(void) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return edx;
#endif
    return 0;
}

void _DegToRA(double deg, int* h, int* m, double* s) {
    const double x = deg * (1.0 / 15.0);
    const int hh = truncateSat(x);
    const double f = x - hh;
    const int mm = truncateSat(60.0 * f);
    if (h) *h = hh;
    if (m) *m = mm;
    if (s) *s = 60.0 * (60.0 * f - mm);
}

void _DegToRAStr(double deg, char* text) {
    if (!text) return;
    int h = 0, m = 0;
    double s = 0.0;
    _DegToRA(deg, &h, &m, &s);
    writeSexagesimal(text, "", h, 'h', m, 'm', s);
}

void _DegToDec(double deg, int* d, int* m, double* s) {
    const int dd = truncateSat(deg);
    const double f = deg - dd;
    double whole = 0.0;
    const double frac = std::modf(60.0 * f, &whole);
    if (d) *d = dd;
    if (m) *m = truncateSat(std::fabs(whole));
    if (s) *s = std::fabs(frac) * 60.0;
}

void _DegToDecStr(double deg, char* text) {
    if (!text) return;
    int d = 0, m = 0;
    double s = 0.0;
    _DegToDec(deg, &d, &m, &s);
    // Between -1 and 0 degrees the whole degrees are 0 and cannot carry the sign.
    const char* sign = (d == 0 && deg < 0.0) ? "-" : "";
    writeSexagesimal(text, sign, d, 'd', m, 'm', s);
}

double _HMSToDec(short h, short m, short s, short ms) {
    const double msec = ms * 0.001;
    return h + (m + (s + msec) / 60.0) / 60.0;
}

double _YMDHToJD(short year, short month, short day, double hours) {
    const int y = year, mo = month, d = day;
    const int a = (mo - 14) / 12;
    const int jdn =
        d - 32075 + 1461 * (y + 4800 + a) / 4 + 367 * (mo - 2 - 12 * a) / 12 - 3 * ((y + 4900 + a) / 100) / 4;
    return jdn - 0.5 + hours / 24.0;
}

void _JDToYMDH(double jd, short* year, short* month, short* day, double* hours) {
    const double x = jd + 0.5;
    const int whole = truncateSat(x);
    // 64-bit steps keep far-off dates free of overflow.
    long long l = static_cast<long long>(whole) + 68569;
    const long long n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    const long long i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const long long j = 80 * l / 2447;
    const long long dd = l - 2447 * j / 80;
    const long long k = j / 11;
    const long long mm = j + 2 - 12 * k;
    const long long yy = 100 * (n - 49) + i + k;
    if (hours) *hours = std::isfinite(x) ? 24.0 * (x - std::trunc(x)) : 0.0;
    if (day) *day = static_cast<short>(dd);
    if (month) *month = static_cast<short>(mm);
    if (year) *year = static_cast<short>(yy);
}

int _Gaussian1D(float radius, float** kernel) {
    if (!kernel) return 0;
    *kernel = nullptr;
    if (!std::isfinite(radius)) return 0;
    const float sigma = std::fabs(radius) + 1.0f;
    const float cutoff = 2.0f * sigma;
    const double half = std::ceil(static_cast<double>(cutoff) - 0.5);
    // A kernel that cannot be indexed with an int is treated like a failed allocation.
    if (half > (std::numeric_limits<int>::max() - 1) / 2) return 0;
    const int c = static_cast<int>(half);
    int n = 2 * c + 1;
    if (n < 1) n = 1;
    auto* k = static_cast<float*>(std::malloc(static_cast<std::size_t>(n) * sizeof(float)));
    if (!k) return 0;
    *kernel = k;

    const double twoSigma2 = 2.0 * static_cast<double>(sigma) * static_cast<double>(sigma);
    for (int i = c + 1; i < n; ++i) {
        const double x0 = i - c - 0.5;
        double sum = 0.0;
        for (int j = 1; j <= 50; ++j) {
            const double t = x0 + 0.02 * j;
            if (t > cutoff) continue;
            sum += std::exp(-t * t / twoSigma2);
        }
        k[i] = static_cast<float>(0.02 * sum);
    }
    for (int i = 0; i < c; ++i)
        k[i] = k[n - 1 - i];
    double centre = 0.0;
    for (int j = 0; j <= 50; ++j) {
        const double t = -0.5 + 0.02 * j;
        centre += std::exp(-t * t / twoSigma2);
    }
    k[c] = static_cast<float>(centre / 51.0);

    double total = 0.0;
    for (int i = 0; i < n; ++i)
        total += k[i];
    for (int i = 0; i < n; ++i)
        k[i] = static_cast<float>(k[i] / total);
    return n;
}

float _Gaussian2D(float x, float y, float sigma) {
    const float r2 = static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y);
    const double s = sigma;
    const float norm = static_cast<float>(1.0 / (std::sqrt(2.0 * std::numbers::pi) * s));
    return static_cast<float>(std::exp(-r2 / (2.0 * s * s)) * norm);
}

float _RandomGauss(float sigma) {
    double z;
    {
        std::lock_guard<std::mutex> lock(gRandomMutex);
        static std::mt19937 engine{std::random_device{}()};
        static std::normal_distribution<double> standard(0.0, 1.0);
        z = standard(engine);
    }
    return static_cast<float>(z * sigma);
}

float _Median(float* a, int n) {
    if (!a || n < 1) return 0.0f;
    switch (n) {
    case 1:
        return a[0];
    case 2:
        return static_cast<float>((static_cast<double>(a[0]) + a[1]) * 0.5);
    case 3:
        runNetwork(a, kNet3);
        return a[1];
    case 5:
        runNetwork(a, kNet5);
        return a[2];
    case 7:
        runNetwork(a, kNet7);
        return a[3];
    case 9:
        runNetwork(a, kNet9);
        return a[4];
    case 25:
        runNetwork(a, kNet25);
        return a[12];
    default:
        return selectKth(a, n, (n % 2) ? n / 2 : n / 2 - 1);
    }
}

void _Statistics(float* a, int n, double* mean, double* median, double* sd, float* min, float* max) {
    if (!a || n < 1) {
        *mean = 0.0;
        *median = 0.0;
        *sd = 0.0;
        *min = 0.0f;
        *max = 0.0f;
        return;
    }
    float lo = a[0], hi = a[0];
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const float v = a[i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        sum += v;
    }
    *min = lo;
    *max = hi;
    *median = _Median(a, n);
    const double mu = sum / n;
    *mean = mu;
    if (n > 1) {
        double sq = 0.0;
        for (int i = 0; i < n; ++i) {
            const double d = a[i] - mu;
            sq += d * d;
        }
        *sd = std::sqrt(sq / (n - 1));
    } else {
        *sd = 0.0;
    }
}

float _Threshold(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

int _ThresholdToInt(float v, float lo, float hi) {
    if (v < lo) return truncateSat(lo);
    if (v > hi) return truncateSat(hi);
    return roundSat(v);
}

double _Scale(float outLo, float outHi, float v, float inLo, float inHi) {
    if (v < inLo) return outLo;
    if (v > inHi) return outHi;
    const float k = slope(outLo, outHi, inLo, inHi);
    return limitToFloatRange((static_cast<double>(v) - inLo) * k + outLo);
}

double _ScaleToType(PixelType type, float v, float inLo, float inHi) {
    const int t = normalisedType(type);
    const TypeRange range = kTypeRanges[t];
    if (v < inLo) return range.lo;
    if (v > inHi) return range.hi;
    if (t == PixelTypeFloat) return limitToFloatRange(v);
    const float k = slope(range.lo, range.hi, inLo, inHi);
    return limitToFloatRange((static_cast<double>(v) - inLo) * k + range.lo);
}

int _ScaleToUChar(float v, float inLo, float inHi) {
    return roundSat(_ScaleToType(PixelTypeUInt8, v, inLo, inHi));
}

int _ScaleToShort(float v, float inLo, float inHi) {
    return roundSat(_ScaleToType(PixelTypeInt16, v, inLo, inHi));
}

int _ScaleToUShort(float v, float inLo, float inHi) {
    return roundSat(_ScaleToType(PixelTypeUInt16, v, inLo, inHi));
}

int _ScaleToInt(float v, float inLo, float inHi) {
    return roundSat(_ScaleToType(PixelTypeInt32, v, inLo, inHi));
}

void _Convert(float outLo, float outHi, float* buf, float inLo, float inHi, int n) {
    if (!buf || n <= 0) return;
    const float k = slope(outLo, outHi, inLo, inHi);
    for (int i = 0; i < n; ++i) {
        const float v = buf[i];
        if (v <= inLo)
            buf[i] = outLo;
        else if (v >= inHi)
            buf[i] = outHi;
        else
            buf[i] = static_cast<float>((static_cast<double>(v) - inLo) * k + outLo);
    }
}

void _ConvertToInt(PixelType type, float* buf, float inLo, float inHi, int n) {
    const int t = normalisedType(type);
    if (!buf || n <= 0 || t == PixelTypeFloat) return;
    const TypeRange range = kTypeRanges[t];
    const float k = slope(range.lo, range.hi, inLo, inHi);
    for (int i = 0; i < n; ++i) {
        const float v = buf[i];
        if (v <= inLo)
            buf[i] = range.lo;
        else if (v >= inHi)
            buf[i] = range.hi;
        else
            buf[i] = static_cast<float>(roundSat((static_cast<double>(v) - inLo) * k + range.lo));
    }
}

} // extern "C"
