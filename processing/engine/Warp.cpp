#include "Warp.h"
#include "VectorClones.h"

#include "Exception.h"
#include "parallel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vexwarp {

AffineMap AffineMap::Inverse() const {
    const double det = xx * yy - xy * yx;
    if (!std::isfinite(det) || std::fabs(det) < 1e-300) throw Exception("The transformation cannot be inverted.");
    AffineMap r;
    r.xx = yy / det;
    r.xy = -xy / det;
    r.yx = -yx / det;
    r.yy = xx / det;
    r.tx = -(r.xx * tx + r.xy * ty);
    r.ty = -(r.yx * tx + r.yy * ty);
    return r;
}

AffineMap AffineMap::After(const AffineMap& f) const {
    AffineMap r;
    r.xx = xx * f.xx + xy * f.yx;
    r.xy = xx * f.xy + xy * f.yy;
    r.tx = xx * f.tx + xy * f.ty + tx;
    r.yx = yx * f.xx + yy * f.yx;
    r.yy = yx * f.xy + yy * f.yy;
    r.ty = yx * f.tx + yy * f.ty + ty;
    return r;
}

AffineMap Translation(double dx, double dy) {
    AffineMap m;
    m.tx = dx;
    m.ty = dy;
    return m;
}

AffineMap Scaling(double sx, double sy) {
    AffineMap m;
    m.xx = sx;
    m.yy = sy;
    return m;
}

void CosSinDegrees(double degrees, double* c, double* s) {
    const double quarters = degrees / 90.0;
    if (std::isfinite(quarters) && quarters == std::floor(quarters)) {
        // Whole quarter turns map pixels onto pixels; cos(pi/2) is not 0 in doubles.
        static const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        const long long q = static_cast<long long>(std::fmod(quarters, 4.0));
        const int k = static_cast<int>((q % 4 + 4) % 4);
        *c = cs[k][0];
        *s = cs[k][1];
        return;
    }
    const double a = degrees * M_PI / 180.0;
    *c = std::cos(a);
    *s = std::sin(a);
}

AffineMap Rotation(double degrees) {
    double c, s;
    CosSinDegrees(degrees, &c, &s);
    AffineMap m;
    m.xx = c;
    m.xy = s;
    m.yx = -s;
    m.yy = c;
    return m;
}

AffineMap RotationAbout(double cx, double cy, double degrees) {
    return Translation(cx, cy).After(Rotation(degrees).After(Translation(-cx, -cy)));
}

namespace {

// Positions this close outside the source still read its edge, so maps that
// land exactly on an edge do not flicker between fill and image.
constexpr double kEdge = 1e-7;

inline int floorInt(double v) {
    const int i = static_cast<int>(v);
    return i - (v < static_cast<double>(i));
}

inline int clampi(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Keys' cubic convolution (a = -0.5): exact for quadratics, no ringing
// beyond the usual small overshoot.
inline void cubicWeights(double f, double w[4]) {
    const double f2 = f * f, f3 = f2 * f;
    w[0] = -0.5 * f3 + f2 - 0.5 * f;
    w[1] = 1.5 * f3 - 2.5 * f2 + 1.0;
    w[2] = -1.5 * f3 + 2.0 * f2 + 0.5 * f;
    w[3] = 0.5 * f3 - 0.5 * f2;
}

template <class T> struct Store;
template <> struct Store<float> {
    static float put(double v) { return static_cast<float>(v); }
};
template <> struct Store<std::uint8_t> {
    static std::uint8_t put(double v) {
        if (!(v > 0.0)) return 0;
        if (v >= 255.0) return 255;
        return static_cast<std::uint8_t>(v + 0.5);
    }
};

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define VEX_CLONES VEXI_HASWELL_CLONES
#else
#define VEX_CLONES
#endif

// The columns X of a row whose position a + b * (X + 0.5) lies in [lo, hi),
// narrowed by one column on each side so that rounding never lets a column
// in that the per-pixel test would refuse; empty as x0 >= x1.
void interiorSpan(double a, double b, double lo, double hi, int n, int* x0, int* x1) {
    double l = 0.0, h = n;
    if (b == 0.0) {
        if (!(a >= lo && a < hi)) h = l;
    } else {
        double t0 = (lo - a) / b - 0.5, t1 = (hi - a) / b - 0.5;
        if (t0 > t1) std::swap(t0, t1);
        l = std::max(l, std::ceil(t0) + 1.0);
        h = std::min(h, std::floor(t1));
    }
    if (!(h > l)) {
        *x0 = *x1 = 0;
        return;
    }
    *x0 = static_cast<int>(l);
    *x1 = static_cast<int>(h);
}

// The inner loops over columns whose whole neighbourhood lies inside the
// source: no clamping, no tests, so the compiler can gather.
VEX_CLONES void linearSpanF(const std::uint8_t* base, std::ptrdiff_t ss, float* out, int x0, int x1, double mxx,
                            double myx, double rx, double ry) {
    constexpr int B = 64;
    alignas(32) int ixs[B], iys[B];
    alignas(32) double fxs[B], fys[B];
    for (int X0 = x0; X0 < x1; X0 += B) {
        const int n = std::min(B, x1 - X0);
        for (int k = 0; k < n; ++k) {
            const double cx = X0 + k + 0.5;
            const double u = mxx * cx + rx - 0.5, v = myx * cx + ry - 0.5;
            const int ix = static_cast<int>(u), iy = static_cast<int>(v);
            ixs[k] = ix;
            iys[k] = iy;
            fxs[k] = u - ix;
            fys[k] = v - iy;
        }
        for (int k = 0; k < n; ++k) {
            const float* r0 = reinterpret_cast<const float*>(base + ss * iys[k]) + ixs[k];
            const float* r1 = reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(r0) + ss);
            const double fx = fxs[k];
            const double top = r0[0] + fx * (static_cast<double>(r0[1]) - r0[0]);
            const double bot = r1[0] + fx * (static_cast<double>(r1[1]) - r1[0]);
            out[X0 + k] = static_cast<float>(top + fys[k] * (bot - top));
        }
    }
}

// Positions in double; the 4 x 4 weighting in single precision. Blocks of
// columns: first the positions and weights of the block (a loop the compiler
// runs eight wide), then the taps.
VEX_CLONES void cubicSpanF(const std::uint8_t* base, std::ptrdiff_t ss, float* out, int x0, int x1, double mxx,
                           double myx, double rx, double ry) {
    constexpr int B = 64;
    alignas(32) int ixs[B], iys[B];
    alignas(32) float w[8][B];
    for (int X0 = x0; X0 < x1; X0 += B) {
        const int n = std::min(B, x1 - X0);
        for (int k = 0; k < n; ++k) {
            const double cx = X0 + k + 0.5;
            const double u = mxx * cx + rx - 0.5, v = myx * cx + ry - 0.5;
            const int ix = static_cast<int>(u), iy = static_cast<int>(v);
            ixs[k] = ix;
            iys[k] = iy;
            const float fx = static_cast<float>(u - ix), fy = static_cast<float>(v - iy);
            const float fx2 = fx * fx, fx3 = fx2 * fx, fy2 = fy * fy, fy3 = fy2 * fy;
            w[0][k] = -0.5f * fx3 + fx2 - 0.5f * fx;
            w[1][k] = 1.5f * fx3 - 2.5f * fx2 + 1.0f;
            w[2][k] = -1.5f * fx3 + 2.0f * fx2 + 0.5f * fx;
            w[3][k] = 0.5f * fx3 - 0.5f * fx2;
            w[4][k] = -0.5f * fy3 + fy2 - 0.5f * fy;
            w[5][k] = 1.5f * fy3 - 2.5f * fy2 + 1.0f;
            w[6][k] = -1.5f * fy3 + 2.0f * fy2 + 0.5f * fy;
            w[7][k] = 0.5f * fy3 - 0.5f * fy2;
        }
        for (int k = 0; k < n; ++k) {
            const float* r0 = reinterpret_cast<const float*>(base + ss * (iys[k] - 1)) + ixs[k] - 1;
            const float* r1 = reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(r0) + ss);
            const float* r2 = reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(r1) + ss);
            const float* r3 = reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(r2) + ss);
            const float a0 = w[0][k], a1 = w[1][k], a2 = w[2][k], a3 = w[3][k];
            const float h0 = a0 * r0[0] + a1 * r0[1] + a2 * r0[2] + a3 * r0[3];
            const float h1 = a0 * r1[0] + a1 * r1[1] + a2 * r1[2] + a3 * r1[3];
            const float h2 = a0 * r2[0] + a1 * r2[1] + a2 * r2[2] + a3 * r2[3];
            const float h3 = a0 * r3[0] + a1 * r3[1] + a2 * r3[2] + a3 * r3[3];
            out[X0 + k] = w[4][k] * h0 + w[5][k] * h1 + w[6][k] * h2 + w[7][k] * h3;
        }
    }
}

// The same for three interleaved bytes, weighted in single precision.
VEX_CLONES void linearSpanBGR(const std::uint8_t* base, std::ptrdiff_t ss, std::uint8_t* out, int x0, int x1,
                              double mxx, double myx, double rx, double ry) {
    constexpr int B = 64;
    alignas(32) int ixs[B], iys[B];
    alignas(32) float fxs[B], fys[B];
    for (int X0 = x0; X0 < x1; X0 += B) {
        const int n = std::min(B, x1 - X0);
        for (int k = 0; k < n; ++k) {
            const double cx = X0 + k + 0.5;
            const double u = mxx * cx + rx - 0.5, v = myx * cx + ry - 0.5;
            const int ix = static_cast<int>(u), iy = static_cast<int>(v);
            ixs[k] = ix;
            iys[k] = iy;
            fxs[k] = static_cast<float>(u - ix);
            fys[k] = static_cast<float>(v - iy);
        }
        for (int k = 0; k < n; ++k) {
            const std::uint8_t* r0 = base + ss * iys[k] + 3 * ixs[k];
            const std::uint8_t* r1 = r0 + ss;
            const float fx = fxs[k], fy = fys[k];
            std::uint8_t* o = out + 3 * (X0 + k);
            for (int c = 0; c < 3; ++c) {
                const float top = r0[c] + fx * (static_cast<float>(r0[c + 3]) - r0[c]);
                const float bot = r1[c] + fx * (static_cast<float>(r1[c + 3]) - r1[c]);
                // A blend of bytes stays within 0..255.
                o[c] = static_cast<std::uint8_t>(top + fy * (bot - top) + 0.5f);
            }
        }
    }
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define VEX_GATHER 1
#define VEX_AVX2 __attribute__((target("avx2")))

// The byte loop above, eight columns at a time with AVX2 gathers. No FMA:
// the products and sums round as in the plain version, so the results are
// the same bytes. Each neighbour is read as a 32-bit word, the right-hand
// ones from one byte earlier, so no read goes past a pixel's last byte.
template <int Shift> VEX_AVX2 inline __m256 byteLane(__m256i p) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, Shift), _mm256_set1_epi32(0xFF)));
}

// Bytes 0..2 of each 32-bit lane, packed to 24 bytes at `o`.
VEX_AVX2 inline void storeBGR8(std::uint8_t* o, __m256i v) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(v), pack);
    const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(v, 1), pack);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), lo);
    const int l2 = _mm_extract_epi32(lo, 2);
    std::memcpy(o + 8, &l2, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), hi);
    const int h2 = _mm_extract_epi32(hi, 2);
    std::memcpy(o + 20, &h2, 4);
}

template <int Shift>
VEX_AVX2 inline __m256i lerpChannel(__m256i p00, __m256i p01, __m256i p10, __m256i p11, __m256 fx, __m256 fy) {
    const __m256 a = byteLane<Shift>(p00), b = byteLane<Shift + 8>(p01);
    const __m256 c = byteLane<Shift>(p10), d = byteLane<Shift + 8>(p11);
    const __m256 top = _mm256_add_ps(a, _mm256_mul_ps(fx, _mm256_sub_ps(b, a)));
    const __m256 bot = _mm256_add_ps(c, _mm256_mul_ps(fx, _mm256_sub_ps(d, c)));
    const __m256 v = _mm256_add_ps(_mm256_add_ps(top, _mm256_mul_ps(fy, _mm256_sub_ps(bot, top))),
                                   _mm256_set1_ps(0.5f));
    return _mm256_slli_epi32(_mm256_cvttps_epi32(v), Shift);
}

// Offsets are 32-bit: the caller takes this loop only when the source's
// bytes fit.
VEX_AVX2 void linearSpanBGRGather(const std::uint8_t* base, std::ptrdiff_t ss, std::uint8_t* out, int x0, int x1,
                                  double mxx, double myx, double rx, double ry) {
    constexpr int B = 64;
    alignas(32) int ixs[B], iys[B];
    alignas(32) float fxs[B], fys[B];
    const int* words = reinterpret_cast<const int*>(base);
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(ss));
    for (int X0 = x0; X0 < x1; X0 += B) {
        const int n = std::min(B, x1 - X0);
        for (int k = 0; k < n; ++k) {
            const double cx = X0 + k + 0.5;
            const double u = mxx * cx + rx - 0.5, v = myx * cx + ry - 0.5;
            const int ix = static_cast<int>(u), iy = static_cast<int>(v);
            ixs[k] = ix;
            iys[k] = iy;
            fxs[k] = static_cast<float>(u - ix);
            fys[k] = static_cast<float>(v - iy);
        }
        int k = 0;
        for (; k + 8 <= n; k += 8) {
            const __m256i ix = _mm256_load_si256(reinterpret_cast<const __m256i*>(ixs + k));
            const __m256i iy = _mm256_load_si256(reinterpret_cast<const __m256i*>(iys + k));
            const __m256i o0 = _mm256_add_epi32(_mm256_mullo_epi32(iy, stride),
                                                _mm256_add_epi32(ix, _mm256_add_epi32(ix, ix)));
            const __m256i o1 = _mm256_add_epi32(o0, stride);
            const __m256i two = _mm256_set1_epi32(2);
            const __m256i p00 = _mm256_i32gather_epi32(words, o0, 1);
            const __m256i p01 = _mm256_i32gather_epi32(words, _mm256_add_epi32(o0, two), 1);
            const __m256i p10 = _mm256_i32gather_epi32(words, o1, 1);
            const __m256i p11 = _mm256_i32gather_epi32(words, _mm256_add_epi32(o1, two), 1);
            const __m256 fx = _mm256_load_ps(fxs + k), fy = _mm256_load_ps(fys + k);
            const __m256i bgr = _mm256_or_si256(
                _mm256_or_si256(lerpChannel<0>(p00, p01, p10, p11, fx, fy), lerpChannel<8>(p00, p01, p10, p11, fx, fy)),
                lerpChannel<16>(p00, p01, p10, p11, fx, fy));
            storeBGR8(out + 3 * (X0 + k), bgr);
        }
        for (; k < n; ++k) {
            const std::uint8_t* r0 = base + ss * iys[k] + 3 * ixs[k];
            const std::uint8_t* r1 = r0 + ss;
            const float fx = fxs[k], fy = fys[k];
            std::uint8_t* o = out + 3 * (X0 + k);
            for (int c = 0; c < 3; ++c) {
                const float top = r0[c] + fx * (static_cast<float>(r0[c + 3]) - r0[c]);
                const float bot = r1[c] + fx * (static_cast<float>(r1[c + 3]) - r1[c]);
                o[c] = static_cast<std::uint8_t>(top + fy * (bot - top) + 0.5f);
            }
        }
    }
}

// One channel of the cubic sum: across each of the four rows, then down, in
// the plain loop's order.
template <int Shift>
VEX_AVX2 inline __m256i cubicChannel(const __m256i (&p)[4][4], const __m256 (&wx)[4], const __m256 (&wy)[4]) {
    __m256 acc = _mm256_setzero_ps();
    for (int j = 0; j < 4; ++j) {
        __m256 h = _mm256_mul_ps(wx[0], byteLane<Shift>(p[j][0]));
        h = _mm256_add_ps(h, _mm256_mul_ps(wx[1], byteLane<Shift>(p[j][1])));
        h = _mm256_add_ps(h, _mm256_mul_ps(wx[2], byteLane<Shift>(p[j][2])));
        h = _mm256_add_ps(h, _mm256_mul_ps(wx[3], byteLane<Shift + 8>(p[j][3])));
        acc = _mm256_add_ps(acc, _mm256_mul_ps(wy[j], h));
    }
    acc = _mm256_min_ps(_mm256_max_ps(acc, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_add_ps(acc, _mm256_set1_ps(0.5f))), Shift);
}

VEX_AVX2 void cubicSpanBGRGather(const std::uint8_t* base, std::ptrdiff_t ss, std::uint8_t* out, int x0, int x1,
                                 double mxx, double myx, double rx, double ry) {
    constexpr int B = 64;
    alignas(32) int ixs[B], iys[B];
    alignas(32) float w[8][B];
    const int* words = reinterpret_cast<const int*>(base);
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(ss));
    for (int X0 = x0; X0 < x1; X0 += B) {
        const int n = std::min(B, x1 - X0);
        for (int k = 0; k < n; ++k) {
            const double cx = X0 + k + 0.5;
            const double u = mxx * cx + rx - 0.5, v = myx * cx + ry - 0.5;
            const int ix = static_cast<int>(u), iy = static_cast<int>(v);
            ixs[k] = ix;
            iys[k] = iy;
            const float fx = static_cast<float>(u - ix), fy = static_cast<float>(v - iy);
            const float fx2 = fx * fx, fx3 = fx2 * fx, fy2 = fy * fy, fy3 = fy2 * fy;
            w[0][k] = -0.5f * fx3 + fx2 - 0.5f * fx;
            w[1][k] = 1.5f * fx3 - 2.5f * fx2 + 1.0f;
            w[2][k] = -1.5f * fx3 + 2.0f * fx2 + 0.5f * fx;
            w[3][k] = 0.5f * fx3 - 0.5f * fx2;
            w[4][k] = -0.5f * fy3 + fy2 - 0.5f * fy;
            w[5][k] = 1.5f * fy3 - 2.5f * fy2 + 1.0f;
            w[6][k] = -1.5f * fy3 + 2.0f * fy2 + 0.5f * fy;
            w[7][k] = 0.5f * fy3 - 0.5f * fy2;
        }
        int k = 0;
        for (; k + 8 <= n; k += 8) {
            const __m256i ix = _mm256_load_si256(reinterpret_cast<const __m256i*>(ixs + k));
            const __m256i iy = _mm256_load_si256(reinterpret_cast<const __m256i*>(iys + k));
            // The top-left tap; the last tap of a row is read one byte early.
            __m256i o = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(iy, _mm256_set1_epi32(1)), stride),
                                         _mm256_sub_epi32(_mm256_add_epi32(ix, _mm256_add_epi32(ix, ix)),
                                                          _mm256_set1_epi32(3)));
            __m256i p[4][4];
            for (int j = 0; j < 4; ++j, o = _mm256_add_epi32(o, stride)) {
                p[j][0] = _mm256_i32gather_epi32(words, o, 1);
                p[j][1] = _mm256_i32gather_epi32(words, _mm256_add_epi32(o, _mm256_set1_epi32(3)), 1);
                p[j][2] = _mm256_i32gather_epi32(words, _mm256_add_epi32(o, _mm256_set1_epi32(6)), 1);
                p[j][3] = _mm256_i32gather_epi32(words, _mm256_add_epi32(o, _mm256_set1_epi32(8)), 1);
            }
            __m256 wx[4], wy[4];
            for (int t = 0; t < 4; ++t) {
                wx[t] = _mm256_load_ps(w[t] + k);
                wy[t] = _mm256_load_ps(w[4 + t] + k);
            }
            const __m256i bgr = _mm256_or_si256(_mm256_or_si256(cubicChannel<0>(p, wx, wy), cubicChannel<8>(p, wx, wy)),
                                                cubicChannel<16>(p, wx, wy));
            storeBGR8(out + 3 * (X0 + k), bgr);
        }
        for (; k < n; ++k) {
            const std::uint8_t* r = base + ss * (iys[k] - 1) + 3 * (ixs[k] - 1);
            std::uint8_t* o = out + 3 * (X0 + k);
            float acc[3] = {0.0f, 0.0f, 0.0f};
            for (int j = 0; j < 4; ++j, r += ss) {
                const float wy = w[4 + j][k];
                for (int c = 0; c < 3; ++c)
                    acc[c] += wy * (w[0][k] * r[c] + w[1][k] * r[c + 3] + w[2][k] * r[c + 6] + w[3][k] * r[c + 9]);
            }
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<std::uint8_t>(std::min(std::max(acc[c], 0.0f), 255.0f) + 0.5f);
        }
    }
}
#else
#define VEX_GATHER 0
#endif

VEX_CLONES void cubicSpanBGR(const std::uint8_t* base, std::ptrdiff_t ss, std::uint8_t* out, int x0, int x1,
                             double mxx, double myx, double rx, double ry) {
    constexpr int B = 64;
    alignas(32) int ixs[B], iys[B];
    alignas(32) float w[8][B];
    for (int X0 = x0; X0 < x1; X0 += B) {
        const int n = std::min(B, x1 - X0);
        for (int k = 0; k < n; ++k) {
            const double cx = X0 + k + 0.5;
            const double u = mxx * cx + rx - 0.5, v = myx * cx + ry - 0.5;
            const int ix = static_cast<int>(u), iy = static_cast<int>(v);
            ixs[k] = ix;
            iys[k] = iy;
            const float fx = static_cast<float>(u - ix), fy = static_cast<float>(v - iy);
            const float fx2 = fx * fx, fx3 = fx2 * fx, fy2 = fy * fy, fy3 = fy2 * fy;
            w[0][k] = -0.5f * fx3 + fx2 - 0.5f * fx;
            w[1][k] = 1.5f * fx3 - 2.5f * fx2 + 1.0f;
            w[2][k] = -1.5f * fx3 + 2.0f * fx2 + 0.5f * fx;
            w[3][k] = 0.5f * fx3 - 0.5f * fx2;
            w[4][k] = -0.5f * fy3 + fy2 - 0.5f * fy;
            w[5][k] = 1.5f * fy3 - 2.5f * fy2 + 1.0f;
            w[6][k] = -1.5f * fy3 + 2.0f * fy2 + 0.5f * fy;
            w[7][k] = 0.5f * fy3 - 0.5f * fy2;
        }
        for (int k = 0; k < n; ++k) {
            const std::uint8_t* r = base + ss * (iys[k] - 1) + 3 * (ixs[k] - 1);
            std::uint8_t* o = out + 3 * (X0 + k);
            float acc[3] = {0.0f, 0.0f, 0.0f};
            for (int j = 0; j < 4; ++j, r += ss) {
                const float wy = w[4 + j][k];
                for (int c = 0; c < 3; ++c)
                    acc[c] += wy * (w[0][k] * r[c] + w[1][k] * r[c + 3] + w[2][k] * r[c + 6] + w[3][k] * r[c + 9]);
            }
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<std::uint8_t>(std::min(std::max(acc[c], 0.0f), 255.0f) + 0.5f);
        }
    }
}

template <class T, int C, int Interp>
void warpRows(const Plane<const T>& src, const Plane<T>& dst, const AffineMap& m, const T* fill) {
    const int sw = src.width, sh = src.height;
    const double maxX = sw + kEdge, maxY = sh + kEdge;
    const std::uint8_t* sbase = reinterpret_cast<const std::uint8_t*>(src.data);
    std::uint8_t* dbase = reinterpret_cast<std::uint8_t*>(dst.data);
    const std::ptrdiff_t ss = src.stride;
    auto row = [&](int y) { return reinterpret_cast<const T*>(sbase + ss * y); };

    // A turned row walks across many source rows; in bands of columns the
    // rows of a chunk reread the few source rows their band touches while
    // they are still in cache. Every pixel is still computed on its own.
    constexpr int kBand = 1024;
    auto spanBGR = linearSpanBGR;
    auto cubicBGR = cubicSpanBGR;
#if VEX_GATHER
    // An Intel Haswell-family processor takes the FMA clone of the plain
    // loop, whose rounding the gather loop does not repeat.
    static const bool gatherCpu = __builtin_cpu_supports("avx2") && !__builtin_cpu_is("haswell");
    if (gatherCpu && ss > 0 && ss * sh <= INT_MAX - 16) {
        spanBGR = linearSpanBGRGather;
        cubicBGR = cubicSpanBGRGather;
    }
#endif
    vexm5::parallelRows(dst.height, [&](int y0, int y1) {
        for (int xa = 0; xa < dst.width; xa += kBand) {
            const int xb = std::min(dst.width, xa + kBand);
            for (int Y = y0; Y < y1; ++Y) {
                T* out = reinterpret_cast<T*>(dbase + dst.stride * Y) + C * xa;
                const double cy = Y + 0.5;
                const double rx = m.xy * cy + m.tx, ry = m.yy * cy + m.ty;
                // Columns whose neighbourhood lies wholly inside the source take
                // the fast loop; the rest, near the edges, the general one.
                int fast0 = 0, fast1 = 0;
                if constexpr (Interp != Nearest) {
                    const double lo = Interp == Linear ? 0.5 : 1.5, margin = Interp == Linear ? 0.5 : 1.5;
                    int a0, a1, b0, b1;
                    interiorSpan(rx, m.xx, lo, sw - margin, dst.width, &a0, &a1);
                    interiorSpan(ry, m.yx, lo, sh - margin, dst.width, &b0, &b1);
                    fast0 = std::max({a0, b0, xa});
                    fast1 = std::min({a1, b1, xb});
                    if (fast1 <= fast0) fast0 = fast1 = 0;
                }
                for (int X = xa; X < xb; ++X, out += C) {
                    if constexpr (Interp != Nearest) {
                        if (X == fast0 && fast1 > fast0) {
                            T* o = out - C * X;
                            if constexpr (C == 1 && Interp == Linear)
                                linearSpanF(sbase, ss, o, fast0, fast1, m.xx, m.yx, rx, ry);
                            else if constexpr (C == 1)
                                cubicSpanF(sbase, ss, o, fast0, fast1, m.xx, m.yx, rx, ry);
                            else if constexpr (Interp == Linear)
                                spanBGR(sbase, ss, o, fast0, fast1, m.xx, m.yx, rx, ry);
                            else
                                cubicBGR(sbase, ss, o, fast0, fast1, m.xx, m.yx, rx, ry);
                            out += C * (fast1 - fast0 - 1);
                            X = fast1 - 1;
                            continue;
                        }
                    }
                    const double cx = X + 0.5;
                    const double sx = m.xx * cx + rx, sy = m.yx * cx + ry;
                    // Written so that NaN positions fill as well.
                    if (!(sx >= -kEdge && sx <= maxX && sy >= -kEdge && sy <= maxY)) {
                        for (int c = 0; c < C; ++c) out[c] = fill[c];
                        continue;
                    }
                    if constexpr (Interp == Nearest) {
                        const T* p = row(clampi(floorInt(sy), sh - 1)) + clampi(floorInt(sx), sw - 1) * C;
                        for (int c = 0; c < C; ++c) out[c] = p[c];
                    } else if constexpr (Interp == Linear) {
                        const double u = sx - 0.5, v = sy - 0.5;
                        const int ix = floorInt(u), iy = floorInt(v);
                        const double fx = u - ix, fy = v - iy;
                        const T *a, *b, *c0, *d;
                        if (static_cast<unsigned>(ix) < static_cast<unsigned>(sw - 1) &&
                            static_cast<unsigned>(iy) < static_cast<unsigned>(sh - 1)) {
                            a = row(iy) + ix * C;
                            b = a + C;
                            c0 = row(iy + 1) + ix * C;
                            d = c0 + C;
                        } else {
                            const int x0 = clampi(ix, sw - 1), x1 = clampi(ix + 1, sw - 1);
                            const int yA = clampi(iy, sh - 1), yB = clampi(iy + 1, sh - 1);
                            a = row(yA) + x0 * C;
                            b = row(yA) + x1 * C;
                            c0 = row(yB) + x0 * C;
                            d = row(yB) + x1 * C;
                        }
                        for (int c = 0; c < C; ++c) {
                            const double top = a[c] + fx * (static_cast<double>(b[c]) - a[c]);
                            const double bot = c0[c] + fx * (static_cast<double>(d[c]) - c0[c]);
                            out[c] = Store<T>::put(top + fy * (bot - top));
                        }
                    } else {
                        const double u = sx - 0.5, v = sy - 0.5;
                        const int ix = floorInt(u), iy = floorInt(v);
                        double wx[4], wy[4];
                        cubicWeights(u - ix, wx);
                        cubicWeights(v - iy, wy);
                        const T* rows[4];
                        int cols[4];
                        if (ix >= 1 && ix + 2 < sw && iy >= 1 && iy + 2 < sh) {
                            for (int k = 0; k < 4; ++k) {
                                rows[k] = row(iy - 1 + k);
                                cols[k] = (ix - 1 + k) * C;
                            }
                        } else {
                            for (int k = 0; k < 4; ++k) {
                                rows[k] = row(clampi(iy - 1 + k, sh - 1));
                                cols[k] = clampi(ix - 1 + k, sw - 1) * C;
                            }
                        }
                        for (int c = 0; c < C; ++c) {
                            double acc = 0.0;
                            for (int j = 0; j < 4; ++j) {
                                const T* r = rows[j] + c;
                                const double h = wx[0] * r[cols[0]] + wx[1] * r[cols[1]] + wx[2] * r[cols[2]] +
                                                 wx[3] * r[cols[3]];
                                acc += wy[j] * h;
                            }
                            out[c] = Store<T>::put(acc);
                        }
                    }
                }
            }
        }
    }, 4);
}

template <class T, int C>
void warp(const Plane<const T>& src, const Plane<T>& dst, const AffineMap& inverse, int interpolation,
          const T* fill) {
    if (!src.data || !dst.data || src.width < 1 || src.height < 1 || dst.width < 0 || dst.height < 0)
        throw Exception("The warp has no pixels to work on.");
    switch (interpolation) {
    case Nearest: warpRows<T, C, Nearest>(src, dst, inverse, fill); break;
    case Linear: warpRows<T, C, Linear>(src, dst, inverse, fill); break;
    case Cubic: warpRows<T, C, Cubic>(src, dst, inverse, fill); break;
    default: throw Exception("Unknown interpolation.");
    }
}

} // namespace

namespace {

// Taps of one axis: for each output position the first source index and the
// weights of `taps` neighbours, indexes limited to the image.
struct AxisTaps {
    int taps = 0;
    std::vector<int> index;    // out x taps
    std::vector<float> weight; // out x taps
};

AxisTaps axisTaps(int in, int out, int interpolation) {
    AxisTaps t;
    t.taps = interpolation == Linear ? 2 : 4;
    t.index.resize(static_cast<std::size_t>(out) * t.taps);
    t.weight.resize(static_cast<std::size_t>(out) * t.taps);
    const double step = static_cast<double>(in) / out;
    for (int i = 0; i < out; ++i) {
        const double u = (i + 0.5) * step - 0.5;
        const int iu = floorInt(u);
        const double f = u - iu;
        int* idx = &t.index[static_cast<std::size_t>(i) * t.taps];
        float* w = &t.weight[static_cast<std::size_t>(i) * t.taps];
        if (interpolation == Linear) {
            idx[0] = clampi(iu, in - 1);
            idx[1] = clampi(iu + 1, in - 1);
            w[0] = static_cast<float>(1.0 - f);
            w[1] = static_cast<float>(f);
        } else {
            double cw[4];
            cubicWeights(f, cw);
            for (int k = 0; k < 4; ++k) {
                idx[k] = clampi(iu - 1 + k, in - 1);
                w[k] = static_cast<float>(cw[k]);
            }
        }
    }
    return t;
}

VEX_CLONES void weightedRows(float* out, const float* const* rows, const float* w, int taps, int n) {
    for (int i = 0; i < n; ++i) out[i] = w[0] * rows[0][i];
    for (int k = 1; k < taps; ++k) {
        const float* r = rows[k];
        const float wk = w[k];
        for (int i = 0; i < n; ++i) out[i] += wk * r[i];
    }
}

VEX_CLONES void acrossTaps(float* out, const float* in, const int* index, const float* weight, int taps, int n) {
    if (taps == 2) {
        for (int x = 0; x < n; ++x) {
            const int* ix = index + 2 * x;
            const float* w = weight + 2 * x;
            out[x] = w[0] * in[ix[0]] + w[1] * in[ix[1]];
        }
        return;
    }
    for (int x = 0; x < n; ++x) {
        const int* ix = index + 4 * x;
        const float* w = weight + 4 * x;
        out[x] = w[0] * in[ix[0]] + w[1] * in[ix[1]] + w[2] * in[ix[2]] + w[3] * in[ix[3]];
    }
}

} // namespace

namespace {

bool hasBlank(const Plane<const float>& src) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(src.data);
    std::vector<unsigned char> rowHas(static_cast<std::size_t>(src.height), 0);
    vexm5::parallelRows(src.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* r = reinterpret_cast<const float*>(base + src.stride * y);
            bool any = false;
            for (int x = 0; x < src.width; ++x) any |= std::isnan(r[x]);
            rowHas[static_cast<std::size_t>(y)] = any;
        }
    });
    return std::find(rowHas.begin(), rowHas.end(), 1) != rowHas.end();
}

// The float warp of an image with blank pixels (NaN). An output pixel is
// blank only when every source pixel of positive weight in its bilinear
// neighbourhood is blank; otherwise it is interpolated from the finite taps
// alone, their weights renormalised, so a blank pixel never spreads into its
// neighbours. Where the finite cubic taps weigh too little (the negative
// lobes), the finite bilinear taps give the value.
void warpBlankAware(const Plane<const float>& src, const Plane<float>& dst, const AffineMap& m, int interpolation,
                    float fill) {
    const int sw = src.width, sh = src.height;
    const double maxX = sw + kEdge, maxY = sh + kEdge;
    const auto* sbase = reinterpret_cast<const std::uint8_t*>(src.data);
    auto* dbase = reinterpret_cast<std::uint8_t*>(dst.data);
    auto at = [&](int x, int y) {
        return reinterpret_cast<const float*>(sbase + src.stride * clampi(y, sh - 1))[clampi(x, sw - 1)];
    };
    constexpr float blank = std::numeric_limits<float>::quiet_NaN();
    vexm5::parallelRows(dst.height, [&](int y0, int y1) {
        for (int Y = y0; Y < y1; ++Y) {
            float* out = reinterpret_cast<float*>(dbase + dst.stride * Y);
            const double cy = Y + 0.5;
            for (int X = 0; X < dst.width; ++X) {
                const double cx = X + 0.5;
                const double sx = m.xx * cx + m.xy * cy + m.tx, sy = m.yx * cx + m.yy * cy + m.ty;
                if (!(sx >= -kEdge && sx <= maxX && sy >= -kEdge && sy <= maxY)) {
                    out[X] = fill;
                    continue;
                }
                if (interpolation == Nearest) {
                    out[X] = at(floorInt(sx), floorInt(sy));
                    continue;
                }
                const double u = sx - 0.5, v = sy - 0.5;
                const int ix = floorInt(u), iy = floorInt(v);
                const double fx = u - ix, fy = v - iy;
                // The bilinear neighbourhood: its finite taps.
                const double bw[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
                const float bv[4] = {at(ix, iy), at(ix + 1, iy), at(ix, iy + 1), at(ix + 1, iy + 1)};
                double lsum = 0.0, lw = 0.0;
                for (int k = 0; k < 4; ++k)
                    if (bw[k] > 0.0 && !std::isnan(bv[k])) {
                        lsum += bw[k] * bv[k];
                        lw += bw[k];
                    }
                if (!(lw > 0.0)) {
                    out[X] = blank;
                    continue;
                }
                if (interpolation == Linear) {
                    out[X] = static_cast<float>(lsum / lw);
                    continue;
                }
                double wx[4], wy[4];
                cubicWeights(fx, wx);
                cubicWeights(fy, wy);
                double csum = 0.0, cw = 0.0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const float t = at(ix - 1 + i, iy - 1 + j);
                        if (std::isnan(t)) continue;
                        const double w = wx[i] * wy[j];
                        csum += w * t;
                        cw += w;
                    }
                out[X] = static_cast<float>(cw > 0.5 ? csum / cw : lsum / lw);
            }
        }
    }, 4);
}

} // namespace

void Resize(Plane<const float> src, Plane<float> dst, int interpolation) {
    if (!src.data || !dst.data || src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1)
        throw Exception("The resize has no pixels to work on.");
    if (interpolation == Nearest || ((interpolation == Linear || interpolation == Cubic) && hasBlank(src))) {
        // Also the blank-aware path for an image with blank pixels.
        WarpAffine(src, dst, Scaling(static_cast<double>(dst.width) / src.width,
                                     static_cast<double>(dst.height) / src.height)
                                 .Inverse(),
                   interpolation, 0.0f);
        return;
    }
    if (interpolation != Linear && interpolation != Cubic) throw Exception("Unknown interpolation.");
    const AxisTaps tx = axisTaps(src.width, dst.width, interpolation);
    const AxisTaps ty = axisTaps(src.height, dst.height, interpolation);
    const auto* sbase = reinterpret_cast<const std::uint8_t*>(src.data);
    auto* dbase = reinterpret_cast<std::uint8_t*>(dst.data);
    // Down the rows first (whole rows, run wide), then across.
    vexm5::parallelRows(dst.height, [&](int y0, int y1) {
        thread_local std::vector<float> column;
        column.resize(static_cast<std::size_t>(src.width));
        const float* rows[4];
        for (int y = y0; y < y1; ++y) {
            const int* iy = &ty.index[static_cast<std::size_t>(y) * ty.taps];
            for (int k = 0; k < ty.taps; ++k) rows[k] = reinterpret_cast<const float*>(sbase + src.stride * iy[k]);
            weightedRows(column.data(), rows, &ty.weight[static_cast<std::size_t>(y) * ty.taps], ty.taps, src.width);
            acrossTaps(reinterpret_cast<float*>(dbase + dst.stride * y), column.data(), tx.index.data(),
                       tx.weight.data(), tx.taps, dst.width);
        }
    }, 4);
}

void WarpAffine(Plane<const float> src, Plane<float> dst, const AffineMap& inverse, int interpolation, float fill) {
    if ((interpolation == Linear || interpolation == Cubic) && src.data && src.width > 0 && src.height > 0 &&
        dst.data && hasBlank(src)) {
        warpBlankAware(src, dst, inverse, interpolation, fill);
        return;
    }
    warp<float, 1>(src, dst, inverse, interpolation, &fill);
}

void WarpAffineBGR(Plane<const std::uint8_t> src, Plane<std::uint8_t> dst, const AffineMap& inverse,
                   int interpolation, const std::uint8_t fill[3]) {
    warp<std::uint8_t, 3>(src, dst, inverse, interpolation, fill);
}

} // namespace vexwarp
