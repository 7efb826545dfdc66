#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"
#include "vexu.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

VexiImage engine;

std::unique_ptr<CCDFile> fromValues(int w, int h, const std::vector<float>& v) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("m.fit", w, h);
    for (int i = 0; i < w * h; ++i)
        doc->data->Pixels()[i] = v[static_cast<std::size_t>(i)];
    doc->UpdateHeader(false);
    return doc;
}

std::unique_ptr<CCDFile> randomDoc(int w, int h, unsigned seed, float lo = -50.0f, float hi = 3000.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(static_cast<std::size_t>(w) * h);
    for (float& x : v)
        x = dist(rng);
    return fromValues(w, h, v);
}

// Plain reference: the values of the rectangle (outside pixels 0.0, blanks
// left out) through the numeric library's statistics.
struct RefStats {
    double mean = 0, median = 0, sd = 0;
    float min = 0, max = 0;
};
RefStats referenceStats(const CCDFile& doc, TRect r) {
    std::vector<float> v;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const float p = doc.data->GetPixel(x, y);
            if (std::isfinite(p)) v.push_back(p);
        }
    RefStats s;
    _Statistics(v.data(), static_cast<int>(v.size()), &s.mean, &s.median, &s.sd, &s.min, &s.max);
    return s;
}

} // namespace

TEST(GrayMeasurement, RegionStatisticsWorkedCases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int w, h;
        std::vector<float> pixels;
        TRect rect;
        double mean, median, sd;
        float min, max;
    } cases[] = {
        {"one pixel", 3, 1, {4, 9, 2}, {1, 0, 2, 1}, 9, 9, 0, 9, 9},
        {"four values give the lower middle",
         4,
         1,
         {4, 1, 3, 2},
         {0, 0, 4, 1},
         2.5,
         2,
         std::sqrt(5.0 / 3.0),
         1,
         4},
        {"two values give their mean", 2, 1, {2, 1}, {0, 0, 2, 1}, 1.5, 1.5, std::sqrt(0.5), 1, 2},
        {"all negative", 3, 1, {-5, -2, -9}, {0, 0, 3, 1}, -16.0 / 3, -5, std::sqrt(37.0 / 3), -9, -2},
        {"two beyond the right edge count as 0", 2, 1, {3, 5}, {0, 0, 4, 1}, 2, 0, std::sqrt(6.0), 0, 5},
        {"empty rectangle", 2, 2, {1, 2, 3, 4}, {1, 1, 1, 2}, 0, 0, 0, 0, 0},
        {"blanks are left out", 3, 1, {1, nan, 3}, {0, 0, 3, 1}, 2, 2, std::sqrt(2.0), 1, 3},
        {"outside wholly", 2, 2, {1, 2, 3, 4}, {5, 5, 7, 6}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto doc = fromValues(c.w, c.h, c.pixels);
        double mean = -1, median = -1, sd = -1;
        float mn = -1, mx = -1;
        engine.RegionStatistics(doc.get(), &c.rect, &mean, &median, &sd, &mn, &mx);
        EXPECT_NEAR(mean, c.mean, 1e-9) << c.name;
        EXPECT_NEAR(median, c.median, 1e-9) << c.name;
        EXPECT_NEAR(sd, c.sd, 1e-9) << c.name;
        EXPECT_EQ(mn, c.min) << c.name;
        EXPECT_EQ(mx, c.max) << c.name;
        float mm = 0, mM = 0;
        engine.RegionMinMax(doc.get(), &c.rect, &mm, &mM);
        if (c.rect.right > c.rect.left && c.rect.bottom > c.rect.top) {
            EXPECT_EQ(mm, c.min) << c.name;
            EXPECT_EQ(mM, c.max) << c.name;
        } else {
            EXPECT_EQ(mm, FLT_MAX) << c.name << ": an empty region keeps the start values";
            EXPECT_EQ(mM, -FLT_MAX) << c.name;
        }
    }
}

// The fast passes against the plain reference, over rectangles inside,
// across the edges and with few distinct values (many equal medians).
TEST(GrayMeasurement, RegionStatisticsMatchTheReference) {
    auto noisy = randomDoc(257, 131, 7);
    auto coarse = randomDoc(64, 64, 8);
    for (int i = 0; i < 64 * 64; ++i)
        coarse->data->Pixels()[i] = std::floor(coarse->data->Pixels()[i] / 1000.0f);
    const TRect rects[] = {{0, 0, 257, 131}, {10, 7, 200, 99}, {-3, -2, 20, 15},  {250, 120, 262, 140},
                           {0, 0, 1, 1},     {5, 5, 7, 6},     {100, 0, 101, 131}};
    for (CCDFile* doc : {noisy.get(), coarse.get()})
        for (const TRect& r : rects) {
            const RefStats ref = referenceStats(*doc, r);
            double mean, median, sd;
            float mn, mx;
            engine.RegionStatistics(doc, &r, &mean, &median, &sd, &mn, &mx);
            const double tol = 1e-9 * (1 + std::fabs(ref.mean));
            EXPECT_NEAR(mean, ref.mean, tol) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            EXPECT_EQ(median, ref.median) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            EXPECT_NEAR(sd, ref.sd, 1e-9 * (1 + ref.sd));
            EXPECT_EQ(mn, ref.min);
            EXPECT_EQ(mx, ref.max);
        }
}

TEST(GrayMeasurement, HistogramMatchesTheReferenceBinning) {
    auto doc = randomDoc(90, 70, 3);
    doc->data->SetPixel(4, 4, std::numeric_limits<float>::quiet_NaN());
    doc->data->SetPixel(5, 4, std::numeric_limits<float>::infinity());
    for (const TRect& r : {TRect{0, 0, 90, 70}, TRect{-4, 10, 93, 30}, TRect{3, 3, 9, 9}}) {
        for (int nBins : {1, 2, 256, 1024}) {
            std::vector<std::int64_t> bins(static_cast<std::size_t>(nBins), -1);
            std::int64_t peak = -1;
            engine.ComputeHistogram(doc.get(), &r, bins.data(), nBins, &peak);
            float mn, mx;
            engine.RegionMinMax(doc.get(), &r, &mn, &mx);
            std::vector<std::int64_t> ref(static_cast<std::size_t>(nBins), 0);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const float v = doc->data->GetPixel(x, y);
                    if (!std::isfinite(v)) continue;
                    ++ref[static_cast<std::size_t>(_RoundToInt(_Scale(0, float(nBins - 1), v, mn, mx)))];
                }
            EXPECT_EQ(bins, ref) << nBins << " bins";
            EXPECT_EQ(peak, *std::max_element(ref.begin(), ref.end()));
        }
    }
}

TEST(GrayMeasurement, AbsurdRectanglesAreRefusedNotOverflowed) {
    auto doc = fromValues(2, 2, {1, 2, 3, 4});
    const TRect huge{-2000000000, -2000000000, 2000000000, 2000000000};
    double mean;
    float mn, mx;
    std::int64_t bins[4], peak;
    EXPECT_THROW(engine.RegionStatistics(doc.get(), &huge, &mean, nullptr, nullptr, &mn, &mx), Exception);
    EXPECT_THROW(engine.RegionMinMax(doc.get(), &huge, &mn, &mx), Exception);
    EXPECT_THROW(engine.ComputeHistogram(doc.get(), &huge, bins, 4, &peak), Exception);
}

TEST(GrayMeasurement, HistogramOfAConstantRegionIsBinZero) {
    auto doc = fromValues(4, 3, std::vector<float>(12, 42.0f));
    TRect r{0, 0, 4, 3};
    std::int64_t bins[16], peak = 0;
    engine.ComputeHistogram(doc.get(), &r, bins, 16, &peak);
    EXPECT_EQ(bins[0], 12);
    EXPECT_EQ(peak, 12);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(bins[i], 0) << i;
    TRect empty{2, 2, 2, 3};
    engine.ComputeHistogram(doc.get(), &empty, bins, 16, &peak);
    EXPECT_EQ(peak, 0);
}

TEST(GrayMeasurement, SigmaClippedBackground) {
    auto flat = fromValues(50, 40, std::vector<float>(2000, 321.5f));
    EXPECT_DOUBLE_EQ(engine.SigmaClippedBackground(flat.get(), 100.0f, 3.0f, 10), 321.5);

    // A sky of 1000 +- 20 with a few hot pixels: the clipped mean ignores them.
    std::mt19937 rng(11);
    std::normal_distribution<float> sky(1000.0f, 20.0f);
    std::vector<float> v(200 * 150);
    for (float& x : v)
        x = sky(rng);
    for (int i = 0; i < 300; ++i)
        v[static_cast<std::size_t>(i * 97)] = 60000.0f;
    auto doc = fromValues(200, 150, v);
    const double clipped = engine.SigmaClippedBackground(doc.get(), 0.01f, 3.0f, 10);
    EXPECT_NEAR(clipped, 1000.0, 0.5);

    struct Refused {
        const char* name;
        CCDFile* doc;
        float tolerance;
        int iterations;
    } refused[] = {
        {"no document", nullptr, 100, 10}, {"tolerance 0", doc.get(), 0, 10}, {"no pass", doc.get(), 100, 0}};
    for (const Refused& r : refused)
        EXPECT_EQ(engine.SigmaClippedBackground(r.doc, r.tolerance, 3.0f, r.iterations), 0.0) << r.name;

    // kappa 0 keeps only pixels equal to the mean, i.e. none: the last mean stays.
    auto two = fromValues(2, 1, {1.0f, 2.0f});
    EXPECT_DOUBLE_EQ(engine.SigmaClippedBackground(two.get(), 100.0f, 0.0f, 10), 1.5);
}

TEST(GrayMeasurement, FWHMOfProfiles) {
    struct Case {
        const char* name;
        std::vector<float> row;
        int halfWidth;
        double expected;
    } cases[] = {
        {"0 1 4 1 0 crosses at 1.33333 and 2.66667", {0, 1, 4, 1, 0}, 2, 4.0 / 3.0},
        {"never falls to half before the end", {3, 3.5, 4, 3.5, 3}, 2, -1.0},
        {"crossing between the first two samples", {1, 4, 3, 1, 0}, 2, -1.0},
        {"half-width 0 has no width", {0, 1, 4, 1, 0}, 0, -1.0},
        {"a wider star", {0, 0, 2, 6, 10, 6, 2, 0, 0}, 4, 2.5},
    };
    for (const Case& c : cases) {
        const int w = static_cast<int>(c.row.size());
        auto doc = fromValues(w, 1, c.row);
        double wx = 0, wy = 0;
        engine.MeasureFWHM(doc.get(), w / 2, 0, c.halfWidth, 0.0, &wx, &wy);
        EXPECT_NEAR(wx, c.expected, 1e-5) << c.name;
    }
    // The column profile through the same star, the background subtracted.
    auto col = fromValues(1, 5, {10, 11, 14, 11, 10});
    double wx = 0, wy = 0;
    engine.MeasureFWHM(col.get(), 0.2, 1.6, 2, 10.0, &wx, &wy);
    EXPECT_NEAR(wy, 4.0 / 3.0, 1e-5);
}

TEST(GrayMeasurement, DistanceAndAngle) {
    struct Case {
        double x1, y1, x2, y2, distance, angle;
    } cases[] = {
        {0, 0, 1, 1, 1.414214, -45}, {0, 0, 0, -1, 1, 90}, {0, 0, -3, 0, 3, -180},
        {2, 2, 5, 6, 5, -53.130102}, {0, 0, 0, 2, 2, -90}, {1, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        double d = -1, a = -1;
        engine.DistanceAngle(nullptr, c.x1, c.y1, c.x2, c.y2, &d, &a);
        EXPECT_NEAR(d, c.distance, 1e-6);
        EXPECT_NEAR(a, c.angle, 1e-6) << c.x2 << "," << c.y2;
        EXPECT_GE(a, -180.0);
        EXPECT_LT(a, 180.0);
    }
    double d, a;
    engine.DistanceAngle(nullptr, 0, 0, -1, -0.0, &d, &a);
    EXPECT_EQ(a, -180.0) << "straight left is -180 whatever the sign of the zero";
}

// Every whole-image pass must give bit-identical results with one thread
// and with all of them.
TEST(GrayMeasurement, OneThreadGivesTheSameResultsAsAll) {
    auto doc = randomDoc(1531, 1207, 5, -100.0f, 65000.0f);
    auto run = [&] {
        struct Out {
            double mean, median, sd, clipped;
            float mn, mx;
            std::vector<std::int64_t> bins;
            std::vector<float> afterOps;
        } o;
        const TRect r{-7, 3, 1500, 1210};
        engine.RegionStatistics(doc.get(), &r, &o.mean, &o.median, &o.sd, &o.mn, &o.mx);
        o.clipped = engine.SigmaClippedBackground(doc.get(), 0.001f, 2.0f, 10);
        o.bins.resize(1024);
        std::int64_t peak;
        engine.ComputeHistogram(doc.get(), &r, o.bins.data(), 1024, &peak);
        auto work = std::make_unique<CCDFile>();
        work->Assign(*doc);
        engine.MultiplyScalar(work.get(), 1.7f);
        engine.StretchImage(work.get(), -1.0f, 1.0f);
        engine.ThresholdImage(work.get(), -0.5f, 0.5f);
        engine.FlipLeftRight(work.get());
        engine.AddGaussianNoise(work.get(), 0.0f, 0.1f);
        o.afterOps.assign(work->data->Pixels(), work->data->Pixels() + work->data->count);
        return o;
    };
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const auto one = run();
    cv::setNumThreads(threads);
    const auto all = run();
    EXPECT_EQ(one.mean, all.mean);
    EXPECT_EQ(one.median, all.median);
    EXPECT_EQ(one.sd, all.sd);
    EXPECT_EQ(one.clipped, all.clipped);
    EXPECT_EQ(one.mn, all.mn);
    EXPECT_EQ(one.mx, all.mx);
    EXPECT_EQ(one.bins, all.bins);
    EXPECT_TRUE(one.afterOps == all.afterOps);
}

// The store's 1024-bin histogram (the one every operation's header update
// computes) against the plain rule: rounded position on 0..1023, blanks
// left out.
TEST(GrayMeasurement, StoreHistogramMatchesThePlainBinning) {
    auto doc = randomDoc(333, 77, 12, -3.0f, 1e5f);
    doc->data->SetPixel(3, 3, std::numeric_limits<float>::quiet_NaN());
    doc->data->SetPixel(4, 3, -std::numeric_limits<float>::infinity());
    doc->data->SetPixel(330, 76, 1e5f);
    doc->UpdateHeader(false);
    const CCDData& d = *doc->data;
    const double k = static_cast<float>(1023.0 / (static_cast<double>(d.max) - d.min));
    std::vector<double> ref(1024, 0.0);
    for (int i = 0; i < d.count; ++i) {
        const float v = d.Pixels()[i];
        if (!std::isfinite(v)) continue;
        const int b =
            std::clamp(static_cast<int>(std::nearbyint((static_cast<double>(v) - d.min) * k)), 0, 1023);
        ref[static_cast<std::size_t>(b)] += 1.0;
    }
    for (int b = 0; b < 1024; ++b)
        ASSERT_EQ(d.histogram[static_cast<std::size_t>(b)], ref[static_cast<std::size_t>(b)]) << b;
    EXPECT_EQ(d.validCount, d.count - 2);
}
