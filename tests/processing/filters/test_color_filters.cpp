// The colour engine's filters on small pictures built here.
#include "Exception.h"
#include "RGBImage.h"
#include "vexu.h"

#include <QImage>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

RGBImage engine;

// Width 7 leaves padding at the end of every row.
QImage picture(int w, int h, const std::function<int(int, int, int)>& f) {
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(Qt::black);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) img.scanLine(y)[3 * x + c] = static_cast<uchar>(f(x, y, c));
    return img;
}

QImage flat(int v) {
    return picture(7, 5, [v](int, int, int) { return v; });
}

QImage textured(int w = 37, int h = 23) {
    return picture(w, h, [](int x, int y, int c) { return (x * 29 + y * 53 + c * 71 + x * y * 7) % 256; });
}

int at(const QImage& img, int x, int y, int c) { return img.constScanLine(y)[3 * x + c]; }

bool samePixels(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width()) * 3) != 0)
            return false;
    return true;
}

// The row and column passes of the unsharp mask written out with BlurLine.
QImage referenceUnsharp(const QImage& in, float radius, float amount, float threshold) {
    float* w = nullptr;
    const int n = _Gaussian1D(radius, &w);
    const int W = in.width(), H = in.height();
    std::vector<uchar> rows(static_cast<std::size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y) RGBImage::BlurLine(w, n, in.constScanLine(y), rows.data() + y * W * 3, W);
    std::vector<uchar> col(H * 3), out(H * 3);
    std::vector<uchar> blurred(rows.size());
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y)
            for (int c = 0; c < 3; ++c) col[y * 3 + c] = rows[(y * W + x) * 3 + c];
        RGBImage::BlurLine(w, n, col.data(), out.data(), H);
        for (int y = 0; y < H; ++y)
            for (int c = 0; c < 3; ++c) blurred[(y * W + x) * 3 + c] = out[y * 3 + c];
    }
    std::free(w);
    QImage res = in.copy();
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < W * 3; ++i) {
            const int o = in.constScanLine(y)[i];
            int d = o - blurred[y * W * 3 + i];
            if (std::fabs(2.0f * d) < threshold) d = 0;
            res.scanLine(y)[i] = static_cast<uchar>(_ScaleToUChar(o + amount * d, 0, 255));
        }
    return res;
}

} // namespace

TEST(ColorFilters, FlatPictureCases) {
    struct Case {
        std::uint8_t code;
        int expected;
    } cases[] = {
        {0, 0}, {4, 0}, {6, 100}, {7, 100}, {10, 100}, {11, 100}, {12, 100},
        {13, 100}, {14, 100}, {15, 100}, {16, 100}, {17, 100}, {18, 100},
    };
    for (const Case& c : cases) {
        QImage img = flat(100);
        engine.FilterImage(&img, c.code);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(at(img, x, y, 1), c.expected) << "code " << int(c.code) << " at " << x << ", " << y;
    }
}

TEST(ColorFilters, DespeckleAndUnknownCodesLeaveThePicture) {
    QImage img = textured();
    const QImage before = img.copy();
    engine.FilterImage(&img, 18);
    EXPECT_TRUE(samePixels(img, before));
    EXPECT_THROW(engine.FilterImage(&img, 19), Exception);
    EXPECT_TRUE(samePixels(img, before));
}

TEST(ColorFilters, RankAndKernelOrientation) {
    // One bright pixel at (3, 2) on 10.
    auto dot = [] { return picture(7, 5, [](int x, int y, int) { return x == 3 && y == 2 ? 250 : 10; }); };
    QImage mx = dot();
    engine.FilterImage(&mx, 16);
    EXPECT_EQ(at(mx, 2, 1, 0), 250);
    EXPECT_EQ(at(mx, 5, 2, 0), 10);
    QImage mn = dot();
    engine.FilterImage(&mn, 15);
    EXPECT_EQ(at(mn, 3, 2, 2), 10);
    QImage med = dot();
    engine.FilterImage(&med, 17);
    EXPECT_EQ(at(med, 3, 2, 2), 10);
    // Right-hand cell: the output reads its right neighbour.
    QImage k = dot();
    const int right[9] = {0, 0, 0, 0, 0, 1, 0, 0, 0};
    engine.ConvolveKernel(&k, right, 1, 0);
    EXPECT_EQ(at(k, 2, 2, 0), 250);
    EXPECT_EQ(at(k, 3, 2, 0), 10);
}

TEST(ColorFilters, CustomKernelCases) {
    struct Case {
        const char* name;
        int kernel[9];
        int divisor, offset;
        int in, expected;
    } cases[] = {
        {"identity", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0, 100, 100},
        {"identity with offset 10 adds 10", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 10, 100, 110},
        {"offset saturates at 255", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 10, 250, 255},
        {"negative offset saturates at 0", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, -30, 20, 0},
        {"divisor 0 acts as 1", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 0, 77, 77},
        {"a cell of 200 is 200, not a byte", {0, 0, 0, 0, 200, 0, 0, 0, 0}, 100, 0, 60, 120},
        {"a divisor of 135 is 135", {15, 15, 15, 15, 15, 15, 15, 15, 15}, 135, 0, 90, 90},
        {"sums saturate before the offset", {0, 0, 0, 0, 3, 0, 0, 0, 0}, 1, -100, 100, 155},
        {"zero-sum kernel on a flat picture", {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 0, 5, 100, 5},
    };
    for (const Case& c : cases) {
        QImage img = flat(c.in);
        engine.ConvolveKernel(&img, c.kernel, c.divisor, c.offset);
        EXPECT_EQ(at(img, 3, 2, 0), c.expected) << c.name;
        EXPECT_EQ(at(img, 0, 0, 2), c.expected) << c.name << " (corner)";
    }
}

TEST(ColorFilters, BlurLineCases) {
    const float k5[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
    const uchar constant[3 * 6] = {80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80};
    uchar out[3 * 6] = {};
    RGBImage::BlurLine(k5, 5, constant, out, 6);
    for (uchar v : out) EXPECT_EQ(v, 80) << "a constant line stays constant, at the ends too";

    const float k[5] = {1, 2, 3, 4, 5};
    const uchar line[9] = {10, 10, 10, 100, 100, 100, 200, 200, 200};
    uchar got[9] = {};
    RGBImage::BlurLine(k, 5, line, got, 3);
    const double s[3] = {10, 100, 200};
    const double expect[3] = {(s[0] * 3 + s[1] * 4 + s[2] * 5) / 12, (s[0] * 2 + s[1] * 3 + s[2] * 4) / 9,
                              (s[0] * 1 + s[1] * 2 + s[2] * 3) / 6};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(got[3 * r], static_cast<int>(std::nearbyint(expect[r]))) << "position " << r;
}

TEST(ColorFilters, UnsharpMaskCases) {
    struct Case {
        const char* name;
        float radius, amount, threshold;
        bool identity;
    } cases[] = {
        {"amount 0", 1.0f, 0.0f, 0.0f, true},
        {"threshold above 510", 1.0f, 3.0f, 511.0f, true},
        {"ordinary", 1.0f, 1.0f, 10.0f, false},
        {"kernel longer than the picture", 20.0f, 1.5f, 0.0f, false},
        {"fractional radius", 0.5f, 2.0f, 4.0f, false},
    };
    for (const Case& c : cases) {
        QImage img = textured();
        const QImage ref = referenceUnsharp(img, c.radius, c.amount, c.threshold);
        engine.ApplyUnsharpMask(&img, c.radius, c.amount, c.threshold);
        int worst = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int i = 0; i < img.width() * 3; ++i)
                worst = std::max(worst, std::abs(img.constScanLine(y)[i] - ref.constScanLine(y)[i]));
        // The fast path sums in single precision: a rounding tie may land
        // one level away from the double-precision line blur.
        EXPECT_LE(worst, 1) << c.name;
        if (c.identity) {
            EXPECT_TRUE(samePixels(img, textured())) << c.name;
        }
    }
}

TEST(ColorFilters, ResultsDoNotDependOnThreadCount) {
    auto run = [](int threads) {
        const int saved = cv::getNumThreads();
        cv::setNumThreads(threads);
        std::vector<QImage> out;
        for (int code : {2, 11, 12, 17}) {
            QImage img = textured(211, 197);
            engine.FilterImage(&img, static_cast<std::uint8_t>(code));
            out.push_back(img);
        }
        QImage u = textured(211, 197);
        engine.ApplyUnsharpMask(&u, 2.0f, 1.5f, 4.0f);
        out.push_back(u);
        cv::setNumThreads(saved);
        return out;
    };
    const auto one = run(1), all = run(cv::getNumberOfCPUs());
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(samePixels(one[i], all[i])) << "operation " << i;
}
