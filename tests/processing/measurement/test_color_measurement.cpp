#include "Exception.h"
#include "RGBImage.h"

#include <QImage>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

RGBImage engine;

// w x h picture whose pixel (x, y) is (blue, green, red) = f(x, y).
template <class F> QImage make(int w, int h, F f) {
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = f(x, y);
            uchar* p = img.scanLine(y) + 3 * x;
            p[0] = uchar(c[0]);
            p[1] = uchar(c[1]);
            p[2] = uchar(c[2]);
        }
    return img;
}

} // namespace

TEST(ColorMeasurement, RowsAndColumnsSkipThePadding) {
    QImage img = make(5, 3, [](int x, int y) { return std::array<int, 3>{x, y, 10 * x + y}; });
    ASSERT_EQ(img.bytesPerLine(), 16) << "5 pixels: 15 bytes, stride 16";
    const std::vector<std::uint8_t> row = engine.GetRow(&img, 0);
    ASSERT_EQ(row.size(), 15u);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(row[3 * x], x);
        EXPECT_EQ(row[3 * x + 1], 0) << "row 0 is the top row";
        EXPECT_EQ(row[3 * x + 2], 10 * x);
    }
    const std::vector<std::uint8_t> col = engine.GetColumn(&img, 4);
    ASSERT_EQ(col.size(), 9u);
    EXPECT_EQ(col[1], 0) << "the top pixel first";
    EXPECT_EQ(col[7], 2);

    std::vector<std::uint8_t> back(row.rbegin(), row.rend());
    engine.SetRow(&img, 2, back.data());
    EXPECT_EQ(engine.GetRow(&img, 2), back);
    std::vector<std::uint8_t> c9(9, 77);
    engine.SetColumn(&img, 1, c9.data());
    EXPECT_EQ(engine.GetColumn(&img, 1), c9);
    EXPECT_EQ(engine.GetRow(&img, 0)[0], 0) << "column 0 untouched";
    EXPECT_THROW(engine.GetRow(&img, 3), Exception);
    EXPECT_THROW(engine.GetColumn(&img, -1), Exception);
}

TEST(ColorMeasurement, LuminanceTable) {
    struct Case {
        int r, g, b, expected;
    } cases[] = {
        {255, 255, 255, 255},
        {0, 0, 0, 0},
        {1, 0, 0, 0},
        {0, 1, 0, 1},
        // 89.40 + 26.58 + 9.02 = 125.00 in the table; computed in doubles the
        // green weight would be 89.39 and the sum fall just below.
        {125, 125, 125, 125},
        {0, 125, 0, 89},
        {255, 0, 0, 54},
        {0, 0, 255, 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RGBImage::Luminance(c.r, c.g, c.b), c.expected) << c.r << "," << c.g << "," << c.b;
}

TEST(ColorMeasurement, RegionStatisticsCases) {
    struct Case {
        const char* name;
        TRect rect;
        int mean[3];
        float sd[3];
        int min[3], max[3];
    };
    // blue: 1 in column 0, 2 in column 1; green 50; red 7 * x.
    QImage img = make(2, 1, [](int x, int) { return std::array<int, 3>{1 + x, 50, 7 * x}; });
    const Case cases[] = {
        {"values 1 and 2: mean 1, sd 1.0",
         {0, 0, 2, 1},
         {1, 50, 3},
         {1.0f, 0.0f, std::sqrt(25.0f)},
         {1, 50, 0},
         {2, 50, 7}},
        {"one pixel is min = max = mean", {1, 0, 2, 1}, {2, 50, 7}, {0, 0, 0}, {2, 50, 7}, {2, 50, 7}},
        {"clipped to the picture", {-5, -5, 1, 9}, {1, 50, 0}, {0, 0, 0}, {1, 50, 0}, {1, 50, 0}},
        {"wholly outside", {4, 4, 9, 9}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        int mean[3], mn[3], mx[3];
        float sd[3];
        engine.RegionStatistics(&img, &c.rect, mean, sd, mn, mx);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(mean[ch], c.mean[ch]) << c.name << " channel " << ch;
            EXPECT_FLOAT_EQ(sd[ch], c.sd[ch]) << c.name << " channel " << ch;
            EXPECT_EQ(mn[ch], c.min[ch]) << c.name << " channel " << ch;
            EXPECT_EQ(mx[ch], c.max[ch]) << c.name << " channel " << ch;
        }
        engine.RegionStatistics(&img, &c.rect, mean, nullptr, mn, mx); // sd is optional
    }
}

TEST(ColorMeasurement, LargeRegionDeviationDoesNotWrap) {
    // 3000 x 2000 alternating 0 and 255: sd about 127.5 over six million pixels.
    QImage img = make(3000, 2000, [](int x, int y) {
        const int v = ((x + y) & 1) ? 255 : 0;
        return std::array<int, 3>{v, v, 255 - v};
    });
    TRect r{0, 0, 3000, 2000};
    int mean[3], mn[3], mx[3];
    float sd[3];
    engine.RegionStatistics(&img, &r, mean, sd, mn, mx);
    EXPECT_EQ(mean[0], 127);
    EXPECT_NEAR(sd[0], 127.5f, 0.01f);
    EXPECT_NEAR(sd[2], 127.5f, 0.01f);
}

TEST(ColorMeasurement, HistogramAndMinMax) {
    QImage red = make(10, 1, [](int, int) { return std::array<int, 3>{0, 0, 255}; });
    TRect r{0, 0, 10, 1};
    int h[256][4];
    engine.ComputeHistogram(&red, &r, h);
    EXPECT_EQ(h[255][2], 10);
    EXPECT_EQ(h[0][0], 10);
    EXPECT_EQ(h[0][1], 10);
    EXPECT_EQ(h[255][3], 2);
    EXPECT_EQ(h[0][3], 8);
    EXPECT_EQ(h[128][0], 0);

    int mm[8];
    engine.RegionMinMax(&red, &r, mm);
    const int expected[8] = {0, 0, 255, 255, 0, 0, 255, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(mm[i], expected[i]) << i;
    TRect empty{3, 0, 3, 1};
    engine.RegionMinMax(&red, &empty, mm);
    const int start[8] = {255, 255, 255, 255, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(mm[i], start[i]) << i;
}

TEST(ColorMeasurement, OneThreadGivesTheSameResultsAsAll) {
    std::mt19937 rng(3);
    QImage img = make(1201, 977, [&](int, int) {
        return std::array<int, 3>{int(rng() & 255), int(rng() & 255), int(rng() & 255)};
    });
    auto run = [&] {
        std::vector<int> out;
        TRect r{-3, 5, 1100, 990};
        int mean[3], mn[3], mx[3], mm[8];
        float sd[3];
        static int h[256][4];
        engine.RegionStatistics(&img, &r, mean, sd, mn, mx);
        engine.ComputeHistogram(&img, &r, h);
        engine.RegionMinMax(&img, &r, mm);
        out.insert(out.end(), mean, mean + 3);
        for (float s : sd)
            out.push_back(static_cast<int>(s * 1000));
        out.insert(out.end(), &h[0][0], &h[0][0] + 1024);
        out.insert(out.end(), mm, mm + 8);
        return out;
    };
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const auto one = run();
    cv::setNumThreads(threads);
    EXPECT_EQ(one, run());
}

// The parallel passes against a plain per-pixel reference of the same rules.
TEST(ColorMeasurement, StatisticsAndHistogramMatchThePlainReference) {
    std::mt19937 rng(21);
    QImage img = make(211, 97, [&](int x, int) {
        return std::array<int, 3>{int(rng() & 255), int(rng() % 7) + 100, x};
    });
    for (const TRect& r : {TRect{0, 0, 211, 97}, TRect{-4, 10, 50, 300}, TRect{200, 90, 215, 99}}) {
        const int x0 = std::max(0, r.left), y0 = std::max(0, r.top), x1 = std::min(211, r.right),
                  y1 = std::min(97, r.bottom);
        long long n = 0, sum[3] = {0, 0, 0};
        int mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
        std::vector<int> hist(768, 0);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uchar* p = img.constScanLine(y) + 3 * x;
                for (int c = 0; c < 3; ++c) {
                    mn[c] = std::min<int>(mn[c], p[c]);
                    mx[c] = std::max<int>(mx[c], p[c]);
                    sum[c] += p[c];
                    ++hist[static_cast<std::size_t>(p[c]) * 3 + c];
                }
                ++n;
            }
        int mean[3], gmn[3], gmx[3];
        float sd[3];
        engine.RegionStatistics(&img, &r, mean, sd, gmn, gmx);
        int h[256][4];
        engine.ComputeHistogram(&img, &r, h);
        for (int c = 0; c < 3; ++c) {
            const int mu = int(sum[c] / n);
            long long sq = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const long long d = img.constScanLine(y)[3 * x + c] - mu;
                    sq += d * d;
                }
            EXPECT_EQ(mean[c], mu) << c;
            EXPECT_FLOAT_EQ(sd[c], float(std::sqrt(double(sq / (n - 1))))) << c;
            EXPECT_EQ(gmn[c], mn[c]) << c;
            EXPECT_EQ(gmx[c], mx[c]) << c;
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(h[v][c], hist[static_cast<std::size_t>(v) * 3 + c]) << v << "," << c;
        }
    }
}
