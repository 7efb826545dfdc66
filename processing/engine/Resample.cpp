#include "Resample.h"
#include "VectorClones.h"

#include "Exception.h"
#include "parallel.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <vector>

namespace vexresample {

namespace {

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

// Taps of one output position: `count` source indexes from `first` (already
// limited to the image) and their weights.
struct Taps {
    int taps = 0;               // per output, the same for every output
    std::vector<int> index;     // outputs x taps
    std::vector<float> weight;  // outputs x taps
};

Taps buildTaps(int filter, int inSize, int outSize) {
    const double scale = static_cast<double>(outSize) / inSize;
    const double support = FilterSupport(filter);
    // Shrinking widens the filter so that every source pixel contributes.
    const double fscale = scale < 1.0 ? scale : 1.0;
    const double width = support / fscale;
    Taps t;
    // The integers strictly inside (centre - width, centre + width): never
    // more than ceil(2 width).
    t.taps = std::max(1, static_cast<int>(std::ceil(2.0 * width - 1e-9)));
    t.index.assign(static_cast<std::size_t>(outSize) * t.taps, 0);
    t.weight.assign(static_cast<std::size_t>(outSize) * t.taps, 0.0f);
    std::vector<double> w(static_cast<std::size_t>(t.taps));
    for (int i = 0; i < outSize; ++i) {
        const double centre = (i + 0.5) / scale - 0.5; // in source pixel-centre coordinates
        const int first = static_cast<int>(std::floor(centre - width)) + 1;
        double sum = 0.0;
        for (int k = 0; k < t.taps; ++k) {
            w[static_cast<std::size_t>(k)] = FilterValue(filter, (centre - (first + k)) * fscale);
            sum += w[static_cast<std::size_t>(k)];
        }
        int* idx = &t.index[static_cast<std::size_t>(i) * t.taps];
        float* wt = &t.weight[static_cast<std::size_t>(i) * t.taps];
        const bool flat = !(std::fabs(sum) > 1e-12);
        for (int k = 0; k < t.taps; ++k) {
            idx[k] = std::clamp(first + k, 0, inSize - 1);
            // A filter that gives nothing here falls back to the nearest pixel.
            wt[k] = flat ? 0.0f : static_cast<float>(w[static_cast<std::size_t>(k)] / sum);
        }
        if (flat) {
            idx[0] = std::clamp(static_cast<int>(std::floor(centre + 0.5)), 0, inSize - 1);
            wt[0] = 1.0f;
        }
    }
    return t;
}

inline std::uint8_t toByte(float v) {
    // Branch-free, so the row loops that end in it run wide.
    return static_cast<std::uint8_t>(static_cast<int>(std::min(std::max(v, 0.0f), 255.0f) + 0.5f));
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define VEX_CLONES VEXI_HASWELL_CLONES
#else
#define VEX_CLONES
#endif

// The row loops of both passes.
VEX_CLONES void scaleRow(float* out, const float* in, float w, int n) {
    for (int i = 0; i < n; ++i) out[i] = w * in[i];
}
VEX_CLONES void addRow(float* out, const float* in, float w, int n) {
    for (int i = 0; i < n; ++i) out[i] += w * in[i];
}
VEX_CLONES void scaleRow(float* out, const std::uint8_t* in, float w, int n) {
    for (int i = 0; i < n; ++i) out[i] = w * in[i];
}
VEX_CLONES void addRow(float* out, const std::uint8_t* in, float w, int n) {
    for (int i = 0; i < n; ++i) out[i] += w * in[i];
}
VEX_CLONES void toBytes(std::uint8_t* out, const float* in, int n) {
    int i = 0;
#if defined(__SSE2__)
    // Rounded to nearest and saturated to 0..255 by the packing itself.
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_cvtps_epi32(_mm_loadu_ps(in + i));
        const __m128i b = _mm_cvtps_epi32(_mm_loadu_ps(in + i + 4));
        const __m128i c = _mm_cvtps_epi32(_mm_loadu_ps(in + i + 8));
        const __m128i d = _mm_cvtps_epi32(_mm_loadu_ps(in + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
#endif
    for (; i < n; ++i) out[i] = toByte(in[i]);
}
// Two weighted rows straight into bytes: the vertical pass of growing by a
// factor up to two with the narrow filters.
VEX_CLONES void blend2ToBytes(std::uint8_t* out, const float* a, const float* b, float wa, float wb, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 va = _mm_set1_ps(wa), vb = _mm_set1_ps(wb);
    const auto mix = [&](int k) {
        return _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(va, _mm_loadu_ps(a + k)), _mm_mul_ps(vb, _mm_loadu_ps(b + k))));
    };
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_packs_epi32(mix(i), mix(i + 4)), _mm_packs_epi32(mix(i + 8), mix(i + 12))));
#endif
    for (; i < n; ++i) out[i] = toByte(wa * a[i] + wb * b[i]);
}

// Across one row of three interleaved channels; common tap counts are
// unrolled.
template <class In, int K>
void acrossFixed(const In* in, const int* index, const float* weight, int width, float* out) {
    for (int x = 0; x < width; ++x) {
        const int* ix = index + static_cast<std::size_t>(x) * K;
        const float* wx = weight + static_cast<std::size_t>(x) * K;
        float b = 0.0f, g = 0.0f, r = 0.0f;
        for (int k = 0; k < K; ++k) {
            const In* p = in + ix[k] * 3;
            b += wx[k] * p[0];
            g += wx[k] * p[1];
            r += wx[k] * p[2];
        }
        out[3 * x] = b;
        out[3 * x + 1] = g;
        out[3 * x + 2] = r;
    }
}

// Two taps on bytes: both neighbours come in one 8-byte load and are
// weighted four lanes at a time, for the outputs x0..x1-1 whose taps are
// neighbours and whose load stays inside the row; the rest take the plain
// loop.
inline void acrossTwoPlain(const std::uint8_t* in, const int* index, const float* weight, int x, float* out) {
    const int* ix = index + 2 * x;
    const float* w = weight + 2 * x;
    const std::uint8_t* p = in + ix[0] * 3;
    const std::uint8_t* q = in + ix[1] * 3;
    for (int c = 0; c < 3; ++c) out[3 * x + c] = w[0] * p[c] + w[1] * q[c];
}

VEX_CLONES void acrossTwoBytes(const std::uint8_t* in, const int* index, const float* weight, int width, int x0,
                               int x1, float* out) {
    int x = 0;
    for (; x < x0; ++x) acrossTwoPlain(in, index, weight, x, out);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x < x1; ++x) {
        const int* ix = index + 2 * x;
        const float* w = weight + 2 * x;
        // b0 g0 r0 b1 g1 r1 . . as floats in two registers.
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + ix[0] * 3));
        const __m128i words = _mm_unpacklo_epi8(bytes, zero);
        const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)); // b0 g0 r0 b1
        const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero)); // g1 r1 . .
        // b1 g1 r1 . from lo[3] and hi[0], hi[1].
        const __m128 second = _mm_shuffle_ps(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 3, 3)), hi,
                                             _MM_SHUFFLE(1, 1, 2, 0));
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[0]), lo), _mm_mul_ps(_mm_set1_ps(w[1]), second));
        alignas(16) float v[4];
        _mm_store_ps(v, sum);
        out[3 * x] = v[0];
        out[3 * x + 1] = v[1];
        out[3 * x + 2] = v[2];
    }
#endif
    for (; x < width; ++x) acrossTwoPlain(in, index, weight, x, out);
}

template <class In>
VEX_CLONES void acrossRow(const In* in, const int* index, const float* weight, int taps, int width, float* out) {
    switch (taps) {
    case 2: acrossFixed<In, 2>(in, index, weight, width, out); return;
    case 3: acrossFixed<In, 3>(in, index, weight, width, out); return;
    case 4: acrossFixed<In, 4>(in, index, weight, width, out); return;
    case 5: acrossFixed<In, 5>(in, index, weight, width, out); return;
    case 6: acrossFixed<In, 6>(in, index, weight, width, out); return;
    case 7: acrossFixed<In, 7>(in, index, weight, width, out); return;
    default: break;
    }
    for (int x = 0; x < width; ++x) {
        const int* ix = index + static_cast<std::size_t>(x) * taps;
        const float* wx = weight + static_cast<std::size_t>(x) * taps;
        float b = 0.0f, g = 0.0f, r = 0.0f;
        for (int k = 0; k < taps; ++k) {
            const In* p = in + ix[k] * 3;
            b += wx[k] * p[0];
            g += wx[k] * p[1];
            r += wx[k] * p[2];
        }
        out[3 * x] = b;
        out[3 * x + 1] = g;
        out[3 * x + 2] = r;
    }
}

} // namespace

double FilterSupport(int filter) {
    switch (filter) {
    case Triangle: return 1.0;
    case Hermite: return 1.0;
    case Bell: return 1.5;
    case BSpline: return 2.0;
    case Lanczos3: return 3.0;
    case Mitchell: return 2.0;
    default: throw Exception("Unknown resampling filter.");
    }
}

double FilterValue(int filter, double t) {
    t = std::fabs(t);
    switch (filter) {
    case Triangle: return t < 1.0 ? 1.0 - t : 0.0;
    case Hermite: return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
    case Bell:
        if (t < 0.5) return 0.75 - t * t;
        if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
        return 0.0;
    case BSpline:
        if (t < 1.0) return (0.5 * t - 1.0) * t * t + 2.0 / 3.0;
        if (t < 2.0) return (2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0;
        return 0.0;
    case Lanczos3: return t < 3.0 ? sinc(t) * sinc(t / 3.0) : 0.0;
    case Mitchell: {
        constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
        if (t < 1.0)
            return ((12.0 - 9.0 * B - 6.0 * C) * t * t * t + (-18.0 + 12.0 * B + 6.0 * C) * t * t + (6.0 - 2.0 * B)) /
                   6.0;
        if (t < 2.0)
            return ((-B - 6.0 * C) * t * t * t + (6.0 * B + 30.0 * C) * t * t + (-12.0 * B - 48.0 * C) * t +
                    (8.0 * B + 24.0 * C)) /
                   6.0;
        return 0.0;
    }
    default: throw Exception("Unknown resampling filter.");
    }
}

void ResizeBGR(vexwarp::Plane<const std::uint8_t> src, vexwarp::Plane<std::uint8_t> dst, int filter) {
    FilterSupport(filter); // refuses an unknown filter before any work
    if (!src.data || !dst.data || src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1)
        throw Exception("The resize has no pixels to work on.");
    const Taps tx = buildTaps(filter, src.width, dst.width);
    const Taps ty = buildTaps(filter, src.height, dst.height);
    const int sw3 = src.width * 3;

    if (dst.height >= src.height) {
        // Growing in height: every source row is filtered across once per
        // chunk of output rows, and the output rows combine whole filtered
        // rows (a loop the compiler runs wide).
        const int dw3 = dst.width * 3;
        // The outputs whose 8-byte load from the first tap stays in the row,
        // and whose second tap is the pixel right after the first.
        int twoLo = 0, twoHi = 0;
        if (tx.taps == 2) {
            const auto fits = [&](int x) {
                return tx.index[2 * x] * 3 + 8 <= sw3 && tx.index[2 * x + 1] == tx.index[2 * x] + 1;
            };
            while (twoLo < dst.width && !fits(twoLo)) ++twoLo;
            twoHi = twoLo;
            while (twoHi < dst.width && fits(twoHi)) ++twoHi;
        }
        vexm5::parallelRows(dst.height, [&](int y0, int y1) {
            const int lo = ty.index[static_cast<std::size_t>(y0) * ty.taps];
            const int hi = ty.index[static_cast<std::size_t>(y1 - 1) * ty.taps + ty.taps - 1];
            thread_local std::vector<float> rows, acc;
            rows.resize(static_cast<std::size_t>(hi - lo + 1) * dw3);
            acc.resize(static_cast<std::size_t>(dw3));
            for (int r = lo; r <= hi; ++r) {
                float* o = rows.data() + static_cast<std::size_t>(r - lo) * dw3;
                if (tx.taps == 2)
                    acrossTwoBytes(src.data + src.stride * r, tx.index.data(), tx.weight.data(), dst.width, twoLo,
                                   twoHi, o);
                else
                    acrossRow(src.data + src.stride * r, tx.index.data(), tx.weight.data(), tx.taps, dst.width, o);
            }
            float* a = acc.data();
            for (int y = y0; y < y1; ++y) {
                const int* iy = &ty.index[static_cast<std::size_t>(y) * ty.taps];
                const float* wy = &ty.weight[static_cast<std::size_t>(y) * ty.taps];
                if (ty.taps == 2) {
                    blend2ToBytes(dst.data + dst.stride * y, rows.data() + static_cast<std::size_t>(iy[0] - lo) * dw3,
                                  rows.data() + static_cast<std::size_t>(iy[1] - lo) * dw3, wy[0], wy[1], dw3);
                    continue;
                }
                scaleRow(a, rows.data() + static_cast<std::size_t>(iy[0] - lo) * dw3, wy[0], dw3);
                for (int k = 1; k < ty.taps; ++k)
                    if (wy[k] != 0.0f) addRow(a, rows.data() + static_cast<std::size_t>(iy[k] - lo) * dw3, wy[k], dw3);
                toBytes(dst.data + dst.stride * y, a, dw3);
            }
        }, 4);
        return;
    }

    // Shrinking in height: vertical first into one float row per output row,
    // then across.
    const int dw3 = dst.width * 3;
    vexm5::parallelRows(dst.height, [&](int y0, int y1) {
        thread_local std::vector<float> col, across;
        col.resize(static_cast<std::size_t>(sw3));
        across.resize(static_cast<std::size_t>(dw3));
        for (int y = y0; y < y1; ++y) {
            const int* iy = &ty.index[static_cast<std::size_t>(y) * ty.taps];
            const float* wy = &ty.weight[static_cast<std::size_t>(y) * ty.taps];
            float* c = col.data();
            scaleRow(c, src.data + src.stride * iy[0], wy[0], sw3);
            for (int k = 1; k < ty.taps; ++k)
                if (wy[k] != 0.0f) addRow(c, src.data + src.stride * iy[k], wy[k], sw3);
            acrossRow(static_cast<const float*>(c), tx.index.data(), tx.weight.data(), tx.taps, dst.width,
                      across.data());
            toBytes(dst.data + dst.stride * y, across.data(), dw3);
        }
    }, 4);
}

} // namespace vexresample
