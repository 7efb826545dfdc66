#include "Resample.h"

#include "Exception.h"
#include "parallel.h"

#include <algorithm>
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
    t.taps = static_cast<int>(std::ceil(2.0 * width)) + 1;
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
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v + 0.5f);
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

    // Vertical first into one float row per output row, then across: one row
    // buffer per chunk of rows, reused for all its rows.
    vexm5::parallelRows(dst.height, [&](int y0, int y1) {
        std::vector<float> col(static_cast<std::size_t>(sw3));
        for (int y = y0; y < y1; ++y) {
            const int* iy = &ty.index[static_cast<std::size_t>(y) * ty.taps];
            const float* wy = &ty.weight[static_cast<std::size_t>(y) * ty.taps];
            float* c = col.data();
            {
                const std::uint8_t* r = src.data + src.stride * iy[0];
                const float w = wy[0];
                for (int i = 0; i < sw3; ++i) c[i] = w * r[i];
            }
            for (int k = 1; k < ty.taps; ++k) {
                const float w = wy[k];
                if (w == 0.0f) continue;
                const std::uint8_t* r = src.data + src.stride * iy[k];
                for (int i = 0; i < sw3; ++i) c[i] += w * r[i];
            }
            std::uint8_t* out = dst.data + dst.stride * y;
            for (int x = 0; x < dst.width; ++x) {
                const int* ix = &tx.index[static_cast<std::size_t>(x) * tx.taps];
                const float* wx = &tx.weight[static_cast<std::size_t>(x) * tx.taps];
                float b = 0.0f, g = 0.0f, rr = 0.0f;
                for (int k = 0; k < tx.taps; ++k) {
                    const float* p = c + ix[k] * 3;
                    b += wx[k] * p[0];
                    g += wx[k] * p[1];
                    rr += wx[k] * p[2];
                }
                out[3 * x] = toByte(b);
                out[3 * x + 1] = toByte(g);
                out[3 * x + 2] = toByte(rr);
            }
        }
    }, 4);
}

} // namespace vexresample
