// The gray engine's filters on small documents built here.
#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"
#include "vexu.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

VexiImage engine;

std::unique_ptr<CCDFile> image(int w, int h, const std::function<float(int, int)>& f) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("f.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, f(x, y));
    doc->UpdateHeader(false);
    return doc;
}

std::unique_ptr<CCDFile> flat(int w, int h, float v) {
    return image(w, h, [v](int, int) { return v; });
}

// 0..1000 with structure in both directions.
std::unique_ptr<CCDFile> textured(int w = 23, int h = 17) {
    return image(w, h, [w, h](int x, int y) {
        if (x == 0 && y == 0) return 0.0f;
        if (x == w - 1 && y == h - 1) return 1000.0f;
        return 100.0f + static_cast<float>((x * 37 + y * 91 + x * y * 13) % 800);
    });
}

std::vector<float> pixels(const CCDFile& doc) {
    return std::vector<float>(doc.data->Pixels(), doc.data->Pixels() + doc.data->count);
}

void minMax(const CCDFile& doc, float* lo, float* hi) {
    std::vector<float> p = pixels(doc);
    *lo = *std::min_element(p.begin(), p.end());
    *hi = *std::max_element(p.begin(), p.end());
}

struct ThreadCount {
    int saved = cv::getNumThreads();
    explicit ThreadCount(int n) { cv::setNumThreads(n); }
    ~ThreadCount() { cv::setNumThreads(saved); }
};

} // namespace

TEST(GrayFilters, EveryFixedFilterKeepsTheRange) {
    for (int code = 0; code <= 18; ++code) {
        auto doc = textured();
        doc->header->modified = false;
        engine.FilterImage(doc.get(), static_cast<std::uint8_t>(code));
        float lo = 0, hi = 0;
        minMax(*doc, &lo, &hi);
        EXPECT_FLOAT_EQ(lo, 0.0f) << "code " << code;
        EXPECT_FLOAT_EQ(hi, 1000.0f) << "code " << code;
        EXPECT_TRUE(doc->header->modified) << "code " << code << ": the header is brought up to date";
        EXPECT_FLOAT_EQ(doc->data->max, 1000.0f) << "code " << code;
    }
}

TEST(GrayFilters, FlatImageUnchangedByEveryFilter) {
    for (int code = 0; code <= 18; ++code) {
        auto doc = flat(9, 7, 321.5f);
        engine.FilterImage(doc.get(), static_cast<std::uint8_t>(code));
        for (float v : pixels(*doc)) ASSERT_FLOAT_EQ(v, 321.5f) << "code " << code;
    }
}

TEST(GrayFilters, RankFilterCases) {
    struct Case {
        const char* name;
        std::uint8_t code;
        int w, h;
        std::function<float(int, int)> in;
        // (x, y, expected) checks
        std::vector<std::array<float, 3>> expect;
    } cases[] = {
        {"median removes a lone hot pixel and keeps the edge", 17, 7, 7,
         [](int x, int y) { return (x == 3 && y == 3) || (x == 0 && y == 2) ? 1000.0f : 10.0f; },
         {{3, 3, 10}, {2, 3, 10}, {0, 2, 1000}, {1, 2, 10}}},
        {"min on 3x3 changes only the centre", 15, 3, 3, [](int x, int y) { return 1.0f + x + 3 * y; },
         {{1, 1, 1}, {0, 0, 1}, {2, 0, 3}, {0, 1, 4}, {2, 1, 6}, {1, 2, 8}, {2, 2, 9}}},
        {"max on 3x3 changes only the centre", 16, 3, 3, [](int x, int y) { return 1.0f + x + 3 * y; },
         {{1, 1, 9}, {0, 0, 1}, {2, 2, 9}, {1, 0, 2}}},
        {"despeckle replaces a neighbourhood extreme by the median", 18, 5, 5,
         [](int x, int y) {
             if ((x == 2 && y == 2) || (x == 4 && y == 4)) return 1000.0f;
             return x == 0 && y == 0 ? 0.0f : 10.0f + x;
         },
         {{2, 2, 12}, {0, 0, 0}}},
        {"despeckle keeps a pixel strictly inside its neighbourhood's range", 18, 3, 3,
         [](int x, int y) { return 1.0f + x + 3 * y; }, {{1, 1, 5}}},
    };
    for (const Case& c : cases) {
        auto doc = image(c.w, c.h, c.in);
        engine.FilterImage(doc.get(), c.code);
        for (const auto& e : c.expect)
            EXPECT_FLOAT_EQ(doc->data->GetPixel(int(e[0]), int(e[1])), e[2])
                << c.name << " at (" << e[0] << ", " << e[1] << ")";
    }
}

TEST(GrayFilters, MedianMatchesSortedNeighbourhood) {
    auto doc = textured(31, 29);
    auto ref = textured(31, 29);
    engine.FilterImage(doc.get(), 17);
    // The textured image keeps its range, so the median needs no rescaling
    // once the extremes sit on the frame.
    for (int y = 1; y < 28; ++y)
        for (int x = 1; x < 30; ++x) {
            std::vector<float> n;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) n.push_back(ref->data->GetPixel(x + dx, y + dy));
            std::nth_element(n.begin(), n.begin() + 4, n.end());
            ASSERT_FLOAT_EQ(doc->data->GetPixel(x, y), n[4]) << x << ", " << y;
        }
}

TEST(GrayFilters, CodeAboveRangeIsRefusedAndChangesNothing) {
    auto doc = textured();
    const std::vector<float> before = pixels(*doc);
    doc->header->modified = false;
    EXPECT_THROW(engine.FilterImage(doc.get(), 19), Exception);
    EXPECT_EQ(pixels(*doc), before);
    EXPECT_FALSE(doc->header->modified);
}

TEST(GrayFilters, KernelIsCorrelationWithTheAnchorOverTheOutputPixel) {
    // One impulse; an asymmetric kernel shows which way it is applied.
    auto impulse = [] {
        return image(7, 7, [](int x, int y) { return x == 3 && y == 3 ? 1000.0f : 0.0f; });
    };
    struct Case {
        const char* name;
        int rows, cols, ax, ay;
        std::vector<float> k;
        int ex, ey; // where the impulse lands
    } cases[] = {
        {"right cell, centre anchor reads the right neighbour", 3, 3, 1, 1, {0, 0, 0, 0, 0, 1, 0, 0, 0}, 2, 3},
        {"bottom cell, centre anchor reads the lower neighbour", 3, 3, 1, 1, {0, 0, 0, 0, 0, 0, 0, 1, 0}, 3, 2},
        {"top-left cell, anchor bottom-right", 2, 2, 1, 1, {1, 0, 0, 0}, 4, 4},
        {"1 x 1 kernel, anchor 0, 0", 1, 1, 0, 0, {1}, 3, 3},
    };
    for (const Case& c : cases) {
        auto doc = impulse();
        engine.ConvolveKernel(doc.get(), c.rows, c.cols, c.ax, c.ay, c.k.data());
        EXPECT_FLOAT_EQ(doc->data->GetPixel(c.ex, c.ey), 1000.0f) << c.name;
        EXPECT_FLOAT_EQ(doc->data->GetPixel(3, 3), c.ex == 3 && c.ey == 3 ? 1000.0f : 0.0f) << c.name;
    }
}

TEST(GrayFilters, KernelWithAnchorOutsideIsRefused) {
    const float k[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const int bad[][2] = {{3, 1}, {1, 3}, {-1, 0}, {0, -1}};
    for (const auto& a : bad) {
        auto doc = textured();
        const std::vector<float> before = pixels(*doc);
        EXPECT_THROW(engine.ConvolveKernel(doc.get(), 3, 3, a[0], a[1], k), Exception) << a[0] << ", " << a[1];
        EXPECT_EQ(pixels(*doc), before);
    }
}

TEST(GrayFilters, UnsharpMaskCases) {
    struct Case {
        const char* name;
        float amount, threshold;
        bool changes;
    } cases[] = {
        {"amount 0 is the identity", 0.0f, 0.0f, false},
        {"threshold 0 uses every difference", 1.0f, 0.0f, true},
        {"a threshold above every difference leaves the image", 1.0f, 1e30f, false},
    };
    for (const Case& c : cases) {
        auto doc = textured();
        const std::vector<float> before = pixels(*doc);
        engine.ApplyUnsharpMask(doc.get(), 1.0f, c.amount, c.threshold);
        EXPECT_EQ(pixels(*doc) != before, c.changes) << c.name;
    }
}

TEST(GrayFilters, BlurKernelLongerThanTheImage) {
    // Radius 20 gives 85 weights over a 23 x 17 image; edges replicate.
    auto flatDoc = flat(23, 17, 50.0f);
    engine.ApplyUnsharpMask(flatDoc.get(), 20.0f, 2.0f, 0.0f);
    for (float v : pixels(*flatDoc)) ASSERT_NEAR(v, 50.0f, 1e-3f);
    auto doc = textured();
    engine.ApplyDDP(doc.get(), 20.0f, 0.0f, 10, 1);
    for (float v : pixels(*doc)) ASSERT_TRUE(std::isfinite(v));
}

TEST(GrayFilters, UnsharpMaskHugeDifferenceIsNotTakenForSmall) {
    // 2 |d| far beyond the range of an int must still pass a threshold of 10.
    auto doc = image(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 3e9f : 0.0f; });
    engine.ApplyUnsharpMask(doc.get(), 1.0f, 1.0f, 10.0f);
    EXPECT_GT(doc->data->GetPixel(4, 4), 3e9f);
}

TEST(GrayFilters, UnsharpMaskMatchesItsDefinition) {
    // A flat image with one bright pixel: the blur is known in closed form.
    auto doc = image(15, 15, [](int x, int y) { return x == 7 && y == 7 ? 100.0f : 0.0f; });
    float* w = nullptr;
    const int n = _Gaussian1D(1.0f, &w);
    const float centre = w[n / 2] * w[n / 2];
    std::free(w);
    engine.ApplyUnsharpMask(doc.get(), 1.0f, 2.0f, 0.0f);
    EXPECT_NEAR(doc->data->GetPixel(7, 7), 100.0f + 2.0f * (100.0f - 100.0f * centre), 1e-3f);
}

TEST(GrayFilters, DigitalDevelopmentCases) {
    struct Case {
        const char* name;
        int a, b;
        float expected; // on a flat 100 image, m = 100
    } cases[] = {
        {"ordinary: m v / (a + B) + b", 0, 10, 100.0f * 100.0f / 100.0f + 10.0f},
        {"a + B = 0 gives m v + b", -100, 10, 100.0f * 100.0f + 10.0f},
        {"a negative denominator takes the zero rule", -200, 5, 100.0f * 100.0f + 5.0f},
        {"bend 100", 100, 0, 100.0f * 100.0f / 200.0f},
    };
    for (const Case& c : cases)
        for (float background : {0.0f, 1000.0f}) {
            auto doc = flat(8, 6, 100.0f);
            engine.ApplyDDP(doc.get(), 1.0f, background, c.a, c.b);
            EXPECT_NEAR(doc->data->GetPixel(3, 2), c.expected, 1e-4f * c.expected) << c.name << ", background " << background;
        }
}

TEST(GrayFilters, ResultsDoNotDependOnThreadCount) {
    auto run = [](int threads) {
        ThreadCount t(threads);
        std::vector<std::vector<float>> out;
        for (int code : {4, 11, 15, 17, 18}) {
            auto doc = textured(301, 257);
            engine.FilterImage(doc.get(), static_cast<std::uint8_t>(code));
            out.push_back(pixels(*doc));
        }
        auto u = textured(301, 257);
        engine.ApplyUnsharpMask(u.get(), 2.0f, 1.5f, 4.0f);
        out.push_back(pixels(*u));
        auto d = textured(301, 257);
        engine.ApplyDDP(d.get(), 1.5f, 0.0f, 50, 3);
        out.push_back(pixels(*d));
        return out;
    };
    const auto one = run(1);
    const auto all = run(cv::getNumberOfCPUs());
    ASSERT_EQ(one.size(), all.size());
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i], all[i]) << "operation " << i;
}
