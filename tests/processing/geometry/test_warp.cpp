// The warp against a plain reference, and across thread counts.
#include "Warp.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct Img {
    int w, h;
    std::vector<float> px;
    float at(int x, int y) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return px[static_cast<std::size_t>(y) * w + x];
    }
};

Img noise(int w, int h) {
    Img img{w, h, std::vector<float>(static_cast<std::size_t>(w) * h)};
    unsigned s = 12345;
    for (float& v : img.px) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(s >> 8) / 65536.0f;
    }
    return img;
}

// The plain reading of the pixel frame: centre (X + 0.5, Y + 0.5) maps to
// the source, fill outside, bilinear from centres at (x + 0.5, y + 0.5).
Img referenceLinear(const Img& src, int w, int h, const vexwarp::AffineMap& inv, float fill) {
    Img out{w, h, std::vector<float>(static_cast<std::size_t>(w) * h)};
    for (int Y = 0; Y < h; ++Y)
        for (int X = 0; X < w; ++X) {
            double sx, sy;
            inv.Apply(X + 0.5, Y + 0.5, &sx, &sy);
            float v = fill;
            if (sx >= 0 && sx <= src.w && sy >= 0 && sy <= src.h) {
                const double u = sx - 0.5, t = sy - 0.5;
                const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(t));
                const double fx = u - x0, fy = t - y0;
                v = static_cast<float>((1 - fy) * ((1 - fx) * src.at(x0, y0) + fx * src.at(x0 + 1, y0)) +
                                       fy * ((1 - fx) * src.at(x0, y0 + 1) + fx * src.at(x0 + 1, y0 + 1)));
            }
            out.px[static_cast<std::size_t>(Y) * w + X] = v;
        }
    return out;
}

Img run(const Img& src, int w, int h, const vexwarp::AffineMap& inv, int interp, float fill) {
    Img out{w, h, std::vector<float>(static_cast<std::size_t>(w) * h)};
    vexwarp::WarpAffine({src.px.data(), src.w, src.h, static_cast<std::ptrdiff_t>(src.w * sizeof(float))},
                        {out.px.data(), w, h, static_cast<std::ptrdiff_t>(w * sizeof(float))}, inv, interp, fill);
    return out;
}

} // namespace

TEST(Warp, LinearMatchesTheReference) {
    const Img src = noise(67, 41);
    const vexwarp::AffineMap maps[] = {
        vexwarp::RotationAbout(33.5, 20.5, 17.0).Inverse(),
        vexwarp::Translation(3.25, -7.75).Inverse(),
        vexwarp::Scaling(1.7, 0.6).Inverse(),
        vexwarp::Translation(5, 2).After(vexwarp::Rotation(-123.4).After(vexwarp::Scaling(0.8, 0.8))).Inverse(),
    };
    for (const auto& m : maps) {
        const Img ref = referenceLinear(src, 59, 47, m, -3.0f);
        const Img out = run(src, 59, 47, m, vexwarp::Linear, -3.0f);
        for (std::size_t i = 0; i < ref.px.size(); ++i)
            ASSERT_NEAR(out.px[i], ref.px[i], 1e-5) << "pixel " << i % 59 << "," << i / 59;
    }
}

TEST(Warp, ResultsDoNotDependOnTheThreadCount) {
    const Img src = noise(301, 257);
    const vexwarp::AffineMap m = vexwarp::RotationAbout(150, 128, 17.0).Inverse();
    const int threads = cv::getNumThreads();
    for (int interp = 0; interp <= 2; ++interp) {
        const Img all = run(src, 301, 257, m, interp, 0.0f);
        cv::setNumThreads(1);
        const Img one = run(src, 301, 257, m, interp, 0.0f);
        cv::setNumThreads(threads);
        EXPECT_EQ(all.px, one.px) << "interpolation " << interp;
    }
}

TEST(Warp, MapAlgebra) {
    const auto m = vexwarp::Translation(3, 4).After(vexwarp::Rotation(30).After(vexwarp::Scaling(2, 0.5)));
    const auto id = m.After(m.Inverse());
    EXPECT_NEAR(id.xx, 1, 1e-12);
    EXPECT_NEAR(id.xy, 0, 1e-12);
    EXPECT_NEAR(id.tx, 0, 1e-12);
    EXPECT_NEAR(id.yy, 1, 1e-12);
    double x, y;
    vexwarp::Rotation(90).Apply(1, 0, &x, &y);
    EXPECT_EQ(x, 0.0) << "a quarter turn is exact";
    EXPECT_EQ(y, -1.0) << "right turns to up: counter-clockwise on screen";
}

// A plane inside a larger buffer: the rows and columns just outside it hold
// NaN, so any read beyond the plane shows in the result.
TEST(Warp, ReadsNothingOutsideTheSourceNearItsEdges) {
    const int w = 40, h = 20, bw = w + 4, bh = h + 4;
    for (int interp = 0; interp <= 2; ++interp) {
        const vexwarp::AffineMap maps[] = {vexwarp::Translation(10, 0), vexwarp::Translation(0, 0),
                                           vexwarp::Translation(-0.25, 0.5), vexwarp::Translation(0, -3),
                                           vexwarp::RotationAbout(20, 10, 90)};
        for (const auto& m : maps) {
            std::vector<float> buf(static_cast<std::size_t>(bw) * bh, std::nanf(""));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) buf[static_cast<std::size_t>(y + 2) * bw + x + 2] = float(x + y);
            std::vector<float> out(static_cast<std::size_t>(w) * h);
            vexwarp::WarpAffine({buf.data() + 2 * bw + 2, w, h, static_cast<std::ptrdiff_t>(bw * sizeof(float))},
                                {out.data(), w, h, static_cast<std::ptrdiff_t>(w * sizeof(float))}, m.Inverse(),
                                interp, -1.0f);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_FALSE(std::isnan(out[i])) << "interpolation " << interp << " at " << i % w << "," << i / w;
        }
    }
}

// The same for colour pictures: a flat picture inside a frame of 255s.
TEST(Warp, ColourReadsNothingOutsideTheSource) {
    const int w = 40, h = 20, bw = w + 4, bh = h + 4;
    for (int interp = 0; interp <= 2; ++interp) {
        const vexwarp::AffineMap maps[] = {vexwarp::Translation(10, 0), vexwarp::Translation(-0.25, 0.5),
                                           vexwarp::Translation(0, -3), vexwarp::RotationAbout(20, 10, 17),
                                           vexwarp::RotationAbout(20, 10, 90)};
        for (const auto& m : maps) {
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(bw) * bh * 3, 255);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 3 * w; ++x) buf[static_cast<std::size_t>(y + 2) * bw * 3 + 6 + x] = 100;
            std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
            const std::uint8_t fill[3] = {100, 100, 100};
            vexwarp::WarpAffineBGR({buf.data() + 2 * bw * 3 + 6, w, h, static_cast<std::ptrdiff_t>(bw * 3)},
                                   {out.data(), w, h, static_cast<std::ptrdiff_t>(w * 3)}, m.Inverse(), interp, fill);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], 100) << "interpolation " << interp << " at byte " << i % (3 * w) << ", row "
                                       << i / (3 * w);
        }
    }
}

// The two-pass resize gives the samples of the warp with the scaling map.
TEST(Warp, ResizeMatchesTheScalingWarp) {
    const Img src = noise(53, 41);
    for (int interp = 0; interp <= 2; ++interp)
        for (auto [w, h] : {std::pair{101, 67}, std::pair{20, 17}, std::pair{53, 90}, std::pair{1, 1}}) {
            const auto inv = vexwarp::Scaling(double(w) / src.w, double(h) / src.h).Inverse();
            const Img warped = run(src, w, h, inv, interp, -1.0f);
            Img resized{w, h, std::vector<float>(static_cast<std::size_t>(w) * h)};
            vexwarp::Resize({src.px.data(), src.w, src.h, static_cast<std::ptrdiff_t>(src.w * sizeof(float))},
                            {resized.px.data(), w, h, static_cast<std::ptrdiff_t>(w * sizeof(float))}, interp);
            for (std::size_t i = 0; i < warped.px.size(); ++i)
                ASSERT_NEAR(resized.px[i], warped.px[i], 1e-3)
                    << "interpolation " << interp << " to " << w << "x" << h << " at " << i % w << "," << i / w;
        }
}

namespace {

// A colour picture with rows padded to four bytes, as QImage keeps them.
struct Bgr {
    int w, h;
    std::ptrdiff_t stride;
    std::vector<std::uint8_t> px;
    int at(int x, int y, int c) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return px[static_cast<std::size_t>(y * stride + 3 * x + c)];
    }
};

Bgr bgrNoise(int w, int h) {
    const std::ptrdiff_t stride = (3 * w + 3) / 4 * 4;
    Bgr img{w, h, stride, std::vector<std::uint8_t>(static_cast<std::size_t>(stride * h))};
    unsigned s = 777;
    for (auto& v : img.px) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(s >> 24);
    }
    return img;
}

Bgr runBgr(const Bgr& src, int w, int h, const vexwarp::AffineMap& inv, int interp) {
    const std::ptrdiff_t stride = (3 * w + 3) / 4 * 4;
    Bgr out{w, h, stride, std::vector<std::uint8_t>(static_cast<std::size_t>(stride * h))};
    const std::uint8_t fill[3] = {7, 130, 250};
    vexwarp::WarpAffineBGR({src.px.data(), src.w, src.h, src.stride}, {out.px.data(), w, h, stride}, inv, interp,
                           fill);
    return out;
}

// Keys' cubic (a = -0.5), written out plainly.
double keys(double t) {
    t = std::fabs(t);
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

// The plain reading of a colour warp in double: bilinear or cubic from the
// centres, edges replicated, rounded and limited to a byte.
int referenceBgr(const Bgr& src, double sx, double sy, int c, int interp) {
    const double u = sx - 0.5, t = sy - 0.5;
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(t));
    const double fx = u - x0, fy = t - y0;
    double v = 0;
    if (interp == vexwarp::Linear) {
        v = (1 - fy) * ((1 - fx) * src.at(x0, y0, c) + fx * src.at(x0 + 1, y0, c)) +
            fy * ((1 - fx) * src.at(x0, y0 + 1, c) + fx * src.at(x0 + 1, y0 + 1, c));
    } else {
        for (int j = -1; j <= 2; ++j)
            for (int i = -1; i <= 2; ++i) v += keys(fx - i) * keys(fy - j) * src.at(x0 + i, y0 + j, c);
    }
    return static_cast<int>(std::floor(std::clamp(v, 0.0, 255.0) + 0.5));
}

} // namespace

// Every channel of every pixel against the plain reading; the fast loops
// weigh in single precision, so a byte may round the other way.
TEST(Warp, ColourMatchesTheReference) {
    struct Case {
        int sw, sh, dw, dh;
        vexwarp::AffineMap inv;
    };
    const Case cases[] = {
        {67, 41, 59, 47, vexwarp::RotationAbout(33.5, 20.5, 17.0).Inverse()},
        {37, 29, 37, 29, vexwarp::Translation(3.25, -7.75).Inverse()},
        {101, 61, 130, 70, vexwarp::Scaling(1.7, 0.6).Inverse()},
        {203, 151, 211, 160,
         vexwarp::Translation(5, 2).After(vexwarp::Rotation(-123.4).After(vexwarp::Scaling(0.8, 0.8))).Inverse()},
    };
    const std::uint8_t fill[3] = {7, 130, 250};
    for (int interp : {vexwarp::Linear, vexwarp::Cubic})
        for (const Case& k : cases) {
            const Bgr src = bgrNoise(k.sw, k.sh);
            const Bgr out = runBgr(src, k.dw, k.dh, k.inv, interp);
            for (int Y = 0; Y < k.dh; ++Y)
                for (int X = 0; X < k.dw; ++X) {
                    double sx, sy;
                    k.inv.Apply(X + 0.5, Y + 0.5, &sx, &sy);
                    const bool inside = sx >= 0 && sx <= k.sw && sy >= 0 && sy <= k.sh;
                    for (int c = 0; c < 3; ++c) {
                        const int expected = inside ? referenceBgr(src, sx, sy, c, interp) : fill[c];
                        const int actual = out.px[static_cast<std::size_t>(Y * out.stride + 3 * X + c)];
                        ASSERT_LE(std::abs(actual - expected), 1)
                            << "interpolation " << interp << ", " << k.sw << "x" << k.sh << " pixel " << X << ","
                            << Y << " channel " << c << ": expected " << expected << ", got " << actual;
                    }
                }
        }
}

// Also a picture wider than the warp's bands of columns.
TEST(Warp, ColourResultsDoNotDependOnTheThreadCount) {
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {{301, 257, 290, 270}, {2500, 70, 2600, 64}};
    const int threads = cv::getNumThreads();
    for (const Case& k : cases) {
        const Bgr src = bgrNoise(k.sw, k.sh);
        const vexwarp::AffineMap maps[] = {vexwarp::RotationAbout(k.sw / 2.0, k.sh / 2.0, 17.0).Inverse(),
                                           vexwarp::Translation(-2.3, 4.6).Inverse()};
        for (const auto& m : maps)
            for (int interp = 0; interp <= 2; ++interp) {
                const Bgr all = runBgr(src, k.dw, k.dh, m, interp);
                cv::setNumThreads(1);
                const Bgr one = runBgr(src, k.dw, k.dh, m, interp);
                cv::setNumThreads(threads);
                EXPECT_EQ(all.px, one.px) << k.dw << "x" << k.dh << " interpolation " << interp;
            }
    }
}
