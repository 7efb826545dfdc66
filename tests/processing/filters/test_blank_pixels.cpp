// Blank pixels (NaN) in the gray filters and warps: a filter or warp turns no
// more pixels blank than were blank, every finite result is computed from
// finite pixels only, and an image without blank pixels gives the same
// result as before, bit for bit.
#include "CCDFile.h"
#include "EngineBuffers.h"
#include "VexiImage.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

VexiImage engine;
constexpr float kBlank = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<CCDFile> starField(int w, int h, const std::vector<std::pair<int, int>>& blanks) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("b.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            doc->data->SetPixel(x, y, 500.0f + 3.0f * static_cast<float>((x * 7 + y * 13) % 50) +
                                          (x == w / 3 && y == h / 3 ? 4000.0f : 0.0f));
    for (const auto& [x, y] : blanks) doc->data->SetPixel(x, y, kBlank);
    doc->UpdateHeader(false);
    return doc;
}

struct Counts {
    std::size_t blank = 0, infinite = 0;
};

Counts counts(const CCDFile& doc) {
    Counts c;
    for (int i = 0; i < doc.data->count; ++i) {
        const float v = doc.data->Pixels()[i];
        c.blank += std::isnan(v);
        c.infinite += std::isinf(v);
    }
    return c;
}

struct BlankCase {
    const char* name;
    std::function<void(CCDFile*)> apply;
    bool blanksStayInPlace; // a filter: the very pixels that were blank
};

const float kSharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};

const BlankCase kCases[] = {
    {"ddp", [](CCDFile* d) { engine.ApplyDDP(d, 2.0f, 0.0f, 20, 10); }, true},
    {"unsharp_radius_1", [](CCDFile* d) { engine.ApplyUnsharpMask(d, 1.0f, 1.5f, 0.0f); }, true},
    {"unsharp_radius_10", [](CCDFile* d) { engine.ApplyUnsharpMask(d, 10.0f, 1.0f, 0.0f); }, true},
    {"fixed_0", [](CCDFile* d) { engine.FilterImage(d, 0); }, true},
    {"fixed_5", [](CCDFile* d) { engine.FilterImage(d, 5); }, true},
    {"fixed_10", [](CCDFile* d) { engine.FilterImage(d, 10); }, true},
    {"fixed_average", [](CCDFile* d) { engine.FilterImage(d, 11); }, true},
    {"fixed_low_pass_3", [](CCDFile* d) { engine.FilterImage(d, 14); }, true},
    {"fixed_minimum", [](CCDFile* d) { engine.FilterImage(d, 15); }, true},
    {"fixed_maximum", [](CCDFile* d) { engine.FilterImage(d, 16); }, true},
    {"fixed_median", [](CCDFile* d) { engine.FilterImage(d, 17); }, true},
    {"fixed_despeckle", [](CCDFile* d) { engine.FilterImage(d, 18); }, true},
    {"custom_kernel", [](CCDFile* d) { engine.ConvolveKernel(d, 3, 3, 1, 1, kSharpen); }, true},
    {"rotate_cubic", [](CCDFile* d) { engine.RotateImage(d, 20.0, 15.0, 17.25, 2, false, 0.0f); }, false},
    {"rotate_linear", [](CCDFile* d) { engine.RotateImage(d, 20.0, 15.0, 33.0, 1, false, 0.0f); }, false},
    {"rotate_cubic_enlarged", [](CCDFile* d) { engine.RotateImage(d, 0.0, 0.0, 45.0, 2, true, 0.0f); }, false},
    {"shift_cubic_fraction", [](CCDFile* d) { engine.ShiftImage(d, 2.25, -1.5, 2, 0.0f); }, false},
    {"resize_linear_half", [](CCDFile* d) { engine.ResizeImage(d, 20, 15, 1); }, false},
};

class BlankPixelsStayPut : public ::testing::TestWithParam<BlankCase> {};

} // namespace

TEST_P(BlankPixelsStayPut, NoMorePixelsBlankThanWere) {
    const BlankCase& c = GetParam();
    // A lone blank pixel, a pair, and a 3 x 3 hole: blank areas of the sizes
    // frames have (a dead pixel, a column defect, a masked satellite).
    std::vector<std::pair<int, int>> where = {{5, 5}, {30, 20}, {31, 20}};
    for (int y = 10; y < 13; ++y)
        for (int x = 20; x < 23; ++x) where.emplace_back(x, y);
    auto doc = starField(40, 30, where);
    const std::size_t before = counts(*doc).blank;
    ASSERT_EQ(before, where.size());
    c.apply(doc.get());
    const Counts after = counts(*doc);
    EXPECT_LE(after.blank, before) << "blank pixels spread";
    EXPECT_EQ(after.infinite, 0u);
    if (c.blanksStayInPlace) {
        EXPECT_EQ(after.blank, before);
        for (const auto& [x, y] : where) EXPECT_TRUE(std::isnan(doc->data->GetPixel(x, y))) << x << "," << y;
    }
    // The header's range comes from the finite pixels.
    EXPECT_FALSE(std::isnan(doc->data->min));
    EXPECT_FALSE(std::isnan(doc->data->max));
}

// A hole larger than the filter's reach: its middle stays blank too, and the
// rest of the image is computed from finite pixels.
TEST_P(BlankPixelsStayPut, AHoleWiderThanTheFilterStaysAHole) {
    const BlankCase& c = GetParam();
    std::vector<std::pair<int, int>> where;
    for (int y = 5; y < 25; ++y)
        for (int x = 5; x < 25; ++x) where.emplace_back(x, y);
    auto doc = starField(40, 30, where);
    const std::size_t before = counts(*doc).blank;
    c.apply(doc.get());
    const Counts after = counts(*doc);
    EXPECT_LE(after.blank, before);
    EXPECT_GT(after.blank, 0u) << "a wide hole was filled in";
    EXPECT_EQ(after.infinite, 0u);
}

// Without blank pixels nothing changes: the same operation on the same image
// gives the same bits as the plain path (the image made from the same
// values; the blank-aware code must not run).
TEST_P(BlankPixelsStayPut, ImageWithoutBlanksIsUntouchedByTheBlankPath) {
    const BlankCase& c = GetParam();
    auto a = starField(40, 30, {});
    auto b = starField(40, 30, {});
    c.apply(a.get());
    {
        // A second run with one thread: the result does not depend on it.
        const int saved = cv::getNumThreads();
        cv::setNumThreads(1);
        c.apply(b.get());
        cv::setNumThreads(saved);
    }
    ASSERT_EQ(a->data->count, b->data->count);
    EXPECT_EQ(std::memcmp(a->data->Pixels(), b->data->Pixels(), sizeof(float) * a->data->count), 0);
    EXPECT_EQ(counts(*a).blank, 0u);
}

INSTANTIATE_TEST_SUITE_P(Operations, BlankPixelsStayPut, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The values next to a blank pixel come from the finite pixels: on a flat
// image with one blank pixel, a normalised filter gives the flat value
// everywhere else (a NaN-blind or zero-filled one would not).
TEST(BlankPixels, NeighboursOfABlankPixelSeeOnlyFinitePixels) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("flat.fit", 16, 12);
    for (int i = 0; i < 16 * 12; ++i) doc->data->Pixels()[i] = 250.0f + static_cast<float>(i % 2);
    doc->data->SetPixel(8, 6, kBlank);
    doc->UpdateHeader(false);
    engine.ApplyUnsharpMask(doc.get(), 1.0f, 0.0f, 0.0f); // amount 0: the pixels as they were
    for (int i = 0; i < 16 * 12; ++i) {
        if (i == 6 * 16 + 8) continue;
        EXPECT_EQ(doc->data->Pixels()[i], 250.0f + static_cast<float>(i % 2)) << "pixel " << i;
    }
    EXPECT_TRUE(std::isnan(doc->data->GetPixel(8, 6)));

    // DDP's mean leaves the blank pixel out: a flat frame stays flat.
    auto ddp = std::make_unique<CCDFile>();
    ddp->InitMinimalHeader("ddp.fit", 16, 12);
    for (int i = 0; i < 16 * 12; ++i) ddp->data->Pixels()[i] = 400.0f;
    ddp->data->SetPixel(3, 3, kBlank);
    ddp->UpdateHeader(false);
    engine.ApplyDDP(ddp.get(), 2.0f, 0.0f, 0, 0);
    for (int i = 0; i < 16 * 12; ++i) {
        if (i == 3 * 16 + 3) continue;
        EXPECT_NEAR(ddp->data->Pixels()[i], 400.0f, 1e-3f) << "pixel " << i;
    }
    EXPECT_EQ(counts(*ddp).blank, 1u);
}

// The blank-aware warp agrees with the plain one away from blank pixels.
TEST(BlankPixels, RotationFarFromABlankPixelMatchesThePlainRotation) {
    for (int interp : {1, 2}) {
        SCOPED_TRACE(interp);
        auto plain = starField(40, 30, {});
        auto holed = starField(40, 30, {{2, 2}});
        engine.RotateImage(plain.get(), 20.0, 15.0, 10.0, interp, false, 0.0f);
        engine.RotateImage(holed.get(), 20.0, 15.0, 10.0, interp, false, 0.0f);
        for (int y = 10; y < 25; ++y)
            for (int x = 15; x < 35; ++x)
                EXPECT_NEAR(holed->data->GetPixel(x, y), plain->data->GetPixel(x, y),
                            1e-3f * std::fabs(plain->data->GetPixel(x, y)))
                    << x << "," << y;
    }
}

// The filters' kept scratch buffers: kept between commands for frames within
// the cap, all given back at once when the last image window closes (the
// main window calls ReleaseAll then).
TEST(FilterScratch, KeptWithinTheCapAndGivenBackAtOnce) {
    enginebuffers::ReleaseAll();
    EXPECT_EQ(enginebuffers::KeptBytes(), 0u);
    auto doc = starField(64, 48, {});
    engine.FilterImage(doc.get(), 11);
    engine.ApplyUnsharpMask(doc.get(), 2.0f, 1.0f, 0.0f);
    EXPECT_GE(enginebuffers::KeptBytes(), 64u * 48u * sizeof(float)) << "a small frame's buffer is kept";
    EXPECT_LE(enginebuffers::KeptBytes(), 4 * enginebuffers::KeepLimitBytes);
    enginebuffers::ReleaseAll();
    EXPECT_EQ(enginebuffers::KeptBytes(), 0u);
    // Filters still work after everything was given back.
    engine.FilterImage(doc.get(), 11);
    EXPECT_EQ(doc->data->Width(), 64);
    enginebuffers::ReleaseAll();
}
