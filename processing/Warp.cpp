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
    constexpr double a = -0.5;
    const double t0 = 1.0 + f, t1 = f, t2 = 1.0 - f;
    w[0] = ((a * t0 - 5.0 * a) * t0 + 8.0 * a) * t0 - 4.0 * a;
    w[1] = ((a + 2.0) * t1 - (a + 3.0)) * t1 * t1 + 1.0;
    w[2] = ((a + 2.0) * t2 - (a + 3.0)) * t2 * t2 + 1.0;
    w[3] = 1.0 - w[0] - w[1] - w[2];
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
            for (int X = 0; X < dst.width; ++X, out += C) {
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
