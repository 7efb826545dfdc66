#include "Warp.h"

#include "Exception.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>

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
#define VEX_CLONES __attribute__((target_clones("arch=haswell", "default")))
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
    for (int X = x0; X < x1; ++X) {
        const double cx = X + 0.5;
        const double u = mxx * cx + rx - 0.5, v = myx * cx + ry - 0.5;
        const int ix = static_cast<int>(u), iy = static_cast<int>(v);
        const double fx = u - ix, fy = v - iy;
        const float* r0 = reinterpret_cast<const float*>(base + ss * iy) + ix;
        const float* r1 = reinterpret_cast<const float*>(base + ss * (iy + 1)) + ix;
        const double top = r0[0] + fx * (static_cast<double>(r0[1]) - r0[0]);
        const double bot = r1[0] + fx * (static_cast<double>(r1[1]) - r1[0]);
        out[X] = static_cast<float>(top + fy * (bot - top));
    }
}

// Positions in double; the 4 x 4 weighting in single precision, which is
// what lets the taps run eight wide.
VEX_CLONES void cubicSpanF(const std::uint8_t* base, std::ptrdiff_t ss, float* out, int x0, int x1, double mxx,
                           double myx, double rx, double ry) {
    for (int X = x0; X < x1; ++X) {
        const double cx = X + 0.5;
        const double u = mxx * cx + rx - 0.5, v = myx * cx + ry - 0.5;
        const int ix = static_cast<int>(u), iy = static_cast<int>(v);
        const float fx = static_cast<float>(u - ix), fy = static_cast<float>(v - iy);
        const float fx2 = fx * fx, fx3 = fx2 * fx, fy2 = fy * fy, fy3 = fy2 * fy;
        const float wx0 = -0.5f * fx3 + fx2 - 0.5f * fx, wx1 = 1.5f * fx3 - 2.5f * fx2 + 1.0f,
                    wx2 = -1.5f * fx3 + 2.0f * fx2 + 0.5f * fx, wx3 = 0.5f * fx3 - 0.5f * fx2;
        const float wy0 = -0.5f * fy3 + fy2 - 0.5f * fy, wy1 = 1.5f * fy3 - 2.5f * fy2 + 1.0f,
                    wy2 = -1.5f * fy3 + 2.0f * fy2 + 0.5f * fy, wy3 = 0.5f * fy3 - 0.5f * fy2;
        const float* r0 = reinterpret_cast<const float*>(base + ss * (iy - 1)) + ix - 1;
        const float* r1 = reinterpret_cast<const float*>(base + ss * iy) + ix - 1;
        const float* r2 = reinterpret_cast<const float*>(base + ss * (iy + 1)) + ix - 1;
        const float* r3 = reinterpret_cast<const float*>(base + ss * (iy + 2)) + ix - 1;
        const float h0 = wx0 * r0[0] + wx1 * r0[1] + wx2 * r0[2] + wx3 * r0[3];
        const float h1 = wx0 * r1[0] + wx1 * r1[1] + wx2 * r1[2] + wx3 * r1[3];
        const float h2 = wx0 * r2[0] + wx1 * r2[1] + wx2 * r2[2] + wx3 * r2[3];
        const float h3 = wx0 * r3[0] + wx1 * r3[1] + wx2 * r3[2] + wx3 * r3[3];
        out[X] = wy0 * h0 + wy1 * h1 + wy2 * h2 + wy3 * h3;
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

    vexm5::parallelRows(dst.height, [&](int y0, int y1) {
        for (int Y = y0; Y < y1; ++Y) {
            T* out = reinterpret_cast<T*>(dbase + dst.stride * Y);
            const double cy = Y + 0.5;
            const double rx = m.xy * cy + m.tx, ry = m.yy * cy + m.ty;
            // Columns whose neighbourhood lies wholly inside the source take
            // the fast loop; the rest, near the edges, the general one.
            int fast0 = 0, fast1 = 0;
            if constexpr (C == 1 && Interp != Nearest) {
                const double lo = Interp == Linear ? 0.5 : 1.5, margin = Interp == Linear ? 0.5 : 1.5;
                int a0, a1, b0, b1;
                interiorSpan(rx, m.xx, lo, sw - margin, dst.width, &a0, &a1);
                interiorSpan(ry, m.yx, lo, sh - margin, dst.width, &b0, &b1);
                fast0 = std::max(a0, b0);
                fast1 = std::min(a1, b1);
                if (fast1 <= fast0) fast0 = fast1 = 0;
            }
            for (int X = 0; X < dst.width; ++X, out += C) {
                if constexpr (C == 1 && Interp != Nearest) {
                    if (X == fast0 && fast1 > fast0) {
                        float* o = reinterpret_cast<float*>(out) - X;
                        if constexpr (Interp == Linear)
                            linearSpanF(sbase, ss, o, fast0, fast1, m.xx, m.yx, rx, ry);
                        else
                            cubicSpanF(sbase, ss, o, fast0, fast1, m.xx, m.yx, rx, ry);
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

void WarpAffine(Plane<const float> src, Plane<float> dst, const AffineMap& inverse, int interpolation, float fill) {
    warp<float, 1>(src, dst, inverse, interpolation, &fill);
}

void WarpAffineBGR(Plane<const std::uint8_t> src, Plane<std::uint8_t> dst, const AffineMap& inverse,
                   int interpolation, const std::uint8_t fill[3]) {
    warp<std::uint8_t, 3>(src, dst, inverse, interpolation, fill);
}

} // namespace vexwarp
