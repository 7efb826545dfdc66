// Registration of gray images onto a master's points.
#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

VexiImage engine;
using P = VexiImage::RegistrationPoint;
const P unset{};

std::unique_ptr<CCDFile> document(int w, int h, const std::function<float(int, int)>& f) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("a.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, f(x, y));
    doc->UpdateHeader(false);
    return doc;
}

struct Star {
    double x, y, flux;
};

// Gaussian stars (sigma 1.4) on a flat sky of 100, pixel k centred on k.
std::unique_ptr<CCDFile> starField(int w, int h, const std::vector<Star>& stars) {
    return document(w, h, [&](int x, int y) {
        double v = 100.0;
        for (const Star& s : stars) {
            const double dx = x - s.x, dy = y - s.y;
            v += s.flux * std::exp(-(dx * dx + dy * dy) / (2 * 1.4 * 1.4));
        }
        return static_cast<float>(v);
    });
}

P centroid(CCDFile* doc, double x, double y) {
    double cx, cy, bg;
    engine.FindCentroid(doc, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), 6, 9, 12,
                        VexiImage::bgMedian, &cx, &cy, &bg);
    return {cx, cy};
}

} // namespace

TEST(Align, WorkedCases) {
    const struct {
        const char* name;
        int method;
        P i1, i2, m1, m2;
        double shiftX, shiftY, scale, degrees;
    } cases[] = {
        {"shift only", 0, {97.5, 83.25}, unset, {100, 80}, unset, 2.5, -3.25, 0.0, 0.0},
        {"100 px apart on the master against 50", 1, {10, 20}, {60, 20}, {10, 20}, {110, 20}, -10.0, -20.0, 2.0, 0.0},
        {"a half turn reads as one", 1, {10, 20}, {60, 20}, {60, 20}, {10, 20}, 0.0, 0.0, 1.0, 180.0},
        {"a quarter turn", 1, {50, 50}, {50, 70}, {50, 50}, {30, 50}, -10.0, -10.0, 1.0, 90.0},
    };
    for (const auto& c : cases) {
        auto doc = document(160, 120, [](int x, int y) { return float(x + y); });
        double r[14];
        engine.RegisterImage(doc.get(), c.i1, c.i2, c.m1, c.m2, TRect{0, 0, 160, 120}, c.method, 1, 0.0f, r);
        EXPECT_NEAR(r[2], c.shiftX, 1e-9) << c.name;
        EXPECT_NEAR(r[3], c.shiftY, 1e-9) << c.name;
        EXPECT_NEAR(r[4], c.scale, 1e-12) << c.name;
        EXPECT_NEAR(std::fabs(r[5] * 180.0 / M_PI), c.degrees, 1e-9) << c.name;
        EXPECT_TRUE(doc->header->modified) << c.name;
    }
}

TEST(Align, ShiftMovesTheImagePointOntoTheMasterPoint) {
    // A ramp, so a fractional shift is exact with linear interpolation.
    auto doc = document(200, 150, [](int x, int y) { return float(3 * x + 2 * y); });
    engine.RegisterImage(doc.get(), {97.5, 83.25}, unset, {100, 80}, unset, TRect{0, 0, 200, 150}, 0, 1, -1.0f,
                         nullptr);
    for (int y = 10; y < 140; y += 7)
        for (int x = 10; x < 190; x += 7)
            ASSERT_NEAR(doc->data->GetPixel(x, y), 3 * (x - 2.5) + 2 * (y + 3.25), 1e-3) << x << "," << y;
    EXPECT_EQ(doc->data->GetPixel(0, 50), -1.0f) << "uncovered on the left";
}

TEST(Align, ASmallerImageTakesTheMastersSize) {
    auto doc = document(50, 40, [](int, int) { return 7.0f; });
    engine.RegisterImage(doc.get(), {10, 10}, unset, {10, 10}, unset, TRect{0, 0, 80, 60}, 0, 2, -3.0f, nullptr);
    ASSERT_EQ(doc->data->Width(), 80);
    ASSERT_EQ(doc->data->Height(), 60);
    EXPECT_EQ(doc->data->GetPixel(20, 20), 7.0f);
    EXPECT_EQ(doc->data->GetPixel(70, 50), -3.0f);
    EXPECT_EQ(doc->header->GetReal("NAXIS1", 0), 80);
}

TEST(Align, MissingAndCoincidingPointsAreRefusedBeforeAnyChange) {
    const struct {
        int method;
        P i1, i2, m1, m2;
        const char* message;
    } cases[] = {
        {0, {1, 1}, unset, unset, unset, "At least one registration point must be set in master image."},
        {0, unset, unset, {1, 1}, unset, "At least one registration point must be set in image."},
        {1, {1, 1}, {5, 5}, {1, 1}, unset, "At least two registration points must be set in master image."},
        {1, {1, 1}, unset, {1, 1}, {5, 5}, "At least two registration points must be set in image."},
        {1, {1, 1}, {5, 5}, {3, 3}, {3, 3}, "The two registration points of the master image must differ."},
        {1, {4, 4}, {4, 4}, {1, 1}, {5, 5}, "The two registration points of the image must differ."},
        {1, {4, -1}, {6, 6}, {1, 1}, {5, 5}, "At least two registration points must be set in image."},
    };
    for (const auto& c : cases) {
        auto doc = document(20, 10, [](int x, int) { return float(x); });
        doc->header->modified = false;
        try {
            engine.RegisterImage(doc.get(), c.i1, c.i2, c.m1, c.m2, TRect{0, 0, 30, 30}, c.method, 1, 0, nullptr);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(doc->data->Width(), 20) << c.message;
        EXPECT_EQ(doc->data->GetPixel(19, 0), 19.0f) << c.message;
        EXPECT_FALSE(doc->header->modified) << c.message;
    }
}

// A field shifted by (7.3, -4.6) and turned by 1.5 degrees about (128, 96):
// two centroids a side recover the turn and put every star back.
TEST(Align, RecoversAShiftedAndTurnedStarField) {
    const std::vector<Star> master = {{40.2, 30.7, 4000}, {210.6, 160.1, 3000}, {120.4, 100.3, 2500},
                                      {60.8, 150.5, 3500}, {190.3, 45.9, 2000}};
    const double theta = 1.5 * M_PI / 180.0, c = std::cos(theta), s = std::sin(theta);
    std::vector<Star> moved;
    for (const Star& st : master) {
        const double dx = st.x - 128, dy = st.y - 96;
        moved.push_back({128 + c * dx - s * dy + 7.3, 96 + s * dx + c * dy - 4.6, st.flux});
    }
    auto ref = starField(256, 192, master);
    auto img = starField(256, 192, moved);
    const P m1 = centroid(ref.get(), master[0].x, master[0].y), m2 = centroid(ref.get(), master[1].x, master[1].y);
    const P i1 = centroid(img.get(), moved[0].x, moved[0].y), i2 = centroid(img.get(), moved[1].x, moved[1].y);
    double r[14];
    engine.RegisterImage(img.get(), i1, i2, m1, m2, TRect{0, 0, 256, 192}, 1, 2, 100.0f, r);
    EXPECT_NEAR(r[5] * 180.0 / M_PI, -1.5, 0.01) << "the turn back";
    EXPECT_NEAR(r[4], 1.0, 1e-4);
    for (const Star& st : master) {
        const P a = centroid(img.get(), st.x, st.y), b = centroid(ref.get(), st.x, st.y);
        EXPECT_NEAR(a.x, b.x, 0.02) << "star at " << st.x << "," << st.y;
        EXPECT_NEAR(a.y, b.y, 0.02) << "star at " << st.x << "," << st.y;
    }
}
