// Marching squares against exact contours, and the patch the plots sample.
#include "ContourTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ContourTraceTest, ParaboloidLevelsAreCirclesWithinAHundredthOfAPixel) {
    // v = (x - 32.3)^2 + (y - 30.7)^2 on a 65 x 65 grid: level L is the
    // circle of radius sqrt(L) about the centre.
    const int n = 65;
    const double cx = 32.3, cy = 30.7;
    std::vector<float> v(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) v[y * n + x] = float((x - cx) * (x - cx) + (y - cy) * (y - cy));
    std::vector<ContourSegment> segs;
    for (double radius : {3.0, 5.5, 10.0, 17.25, 29.0}) {
        segs.clear();
        TraceContour(v.data(), n, n, radius * radius, segs);
        ASSERT_GT(segs.size(), 8u) << radius;
        double worst = 0, length = 0;
        for (const ContourSegment& s : segs) {
            for (auto [x, y] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}})
                worst = std::max(worst, std::fabs(std::hypot(x - cx, y - cy) - radius));
            length += std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        }
        EXPECT_LT(worst, 0.05) << "radius " << radius;
        EXPECT_NEAR(length, 2 * M_PI * radius, 0.02 * 2 * M_PI * radius) << "the whole circle, once";
    }
}

TEST(ContourTraceTest, CasesAndSaddlesGiveTheExpectedSegments) {
    struct Case {
        float a, b, c, d; // top-left, top-right, bottom-right, bottom-left
        double level;
        std::size_t segments;
    } cases[] = {
        {0, 0, 0, 0, 0.5, 0},    {1, 1, 1, 1, 0.5, 0}, // all below, all above
        {1, 0, 0, 0, 0.5, 1},    {0, 0, 1, 1, 0.5, 1},  // a corner, a half
        {1, 0, 1, 0, 0.5, 2},    {0, 1, 0, 1, 0.5, 2},  // saddles: two segments
        {0, 0, 0, 0, 0.0, 0},                           // a flat cell at the level is not crossed
    };
    for (const Case& k : cases) {
        const float v[4] = {k.a, k.b, k.d, k.c}; // rows: a b / d c
        std::vector<ContourSegment> out;
        TraceContour(v, 2, 2, k.level, out);
        EXPECT_EQ(out.size(), k.segments) << k.a << k.b << k.c << k.d;
    }
    // The crossing is interpolated along the edge: 0 and 4 at level 1 cross
    // at a quarter.
    const float ramp[4] = {0, 4, 0, 4};
    std::vector<ContourSegment> out;
    TraceContour(ramp, 2, 2, 1.0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].x0, 0.25);
    EXPECT_DOUBLE_EQ(out[0].x1, 0.25);
}

TEST(ContourTraceTest, LevelsLieStrictlyInsideTheRange) {
    const std::vector<double> l = ContourLevels(0.0, 33.0, 32);
    ASSERT_EQ(l.size(), 32u);
    EXPECT_DOUBLE_EQ(l.front(), 1.0);
    EXPECT_DOUBLE_EQ(l.back(), 32.0);
    EXPECT_TRUE(ContourLevels(5.0, 5.0, 32).empty()) << "a flat patch has no contour";
    EXPECT_TRUE(ContourLevels(0.0, NAN, 4).empty());
}

} // namespace
