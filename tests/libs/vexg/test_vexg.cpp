#include "vexg.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <ostream>
#include <vector>

bool operator==(const VexgRect& a, const VexgRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& os, const VexgRect& r) {
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

constexpr double kPi = std::numbers::pi;

TEST(VexgCrossing, LevelBetweenTwoPoints) {
    struct Case {
        int x1;
        float y1;
        int x2;
        float y2, y;
        int result;
        float x;
    } cases[] = {
        {0, 10, 1, 20, 15, 0, 0.5f},
        {3, 5.0f, 4, 5.0f, 5.0f, -1, -7.0f},  // flat: x left as it was
        {3, 0.0f, 4, 5e-9f, 0.0f, -1, -7.0f}, // below the flatness limit
        {0, 0, 1, 1, 3, 0, 3.0f},             // beyond the second point: not clamped
        {4, 8, 2, 0, 2, 0, 2.5f},
    };
    for (const Case& c : cases) {
        float x = -7.0f;
        EXPECT_EQ(_imstat_x_for_y_between_2_points(c.x1, c.y1, c.x2, c.y2, c.y, &x), c.result)
            << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ") at " << c.y;
        EXPECT_NEAR(x, c.x, 1e-6f) << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")";
    }
}

TEST(VexgFullWidth, ProfileWidthAtLevel) {
    struct Case {
        std::vector<float> a;
        int i0;
        float level, expected;
    } cases[] = {
        {{0, 1, 3, 1, 0}, 2, 2, 1.0f},     // crossings at 1.5 and 2.5
        {{0, 2, 3, 1, 0}, 2, 2, 1.5f},     // the left crossing may fall on a sample
        {{3, 1, 0}, 0, 0.5f, -1.0f},       // the walk starts at the left end
        {{0, 1, 3, 2, 0}, 2, 2, -1.0f},    // the right crossing falls on sample 3
        {{1, 3, 3, 1, 0}, 2, 0.5f, -1.0f}, // the left walk runs to index 0
        {{0, 1, 3, 3, 3}, 2, 2, -1.0f},    // the right walk runs to the end
        {{0, 1, 5, 9, 5, 1, 0}, 3, 3, 3.0f}, {{0, 0, 0, 0}, 3, 1, -1.0f}, // peak index at the last sample
        {{0, 1, 3, 1, 0}, 5, 2, -1.0f},      {{0, 1, 3, 1, 0}, -1, 2, -1.0f}, {{}, 0, 2, -1.0f},
    };
    for (Case& c : cases) {
        // Exactly sized, so the sanitizer build sees any read outside the profile.
        std::vector<float> a = c.a;
        EXPECT_NEAR(_get_fullwidth_on_y_linear(a.data(), static_cast<int>(a.size()), c.i0, c.level),
                    c.expected, 1e-6f)
            << "n = " << a.size() << " i0 = " << c.i0 << " level " << c.level;
    }
}

TEST(VexgRects, AdjustRectBounds) {
    struct Case {
        VexgRect bounds, rect, expected;
    } cases[] = {
        {{0, 0, 100, 50}, {-10, 20, 50, 80}, {0, 20, 50, 50}},
        {{0, 0, 100, 50}, {120, 10, 150, 20}, {120, 10, 100, 20}}, // inverted, not repaired
        {{0, 0, 100, 50}, {10, 10, 20, 20}, {10, 10, 20, 20}},
        {{5, 5, 10, 10}, {0, 0, 100, 100}, {5, 5, 10, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_AdjustRectBounds(&c.bounds, &c.rect), c.expected) << c.rect << " in " << c.bounds;
}

TEST(VexgRects, PointsToRectAndQuad) {
    struct Case {
        VexgPoint p1, p2;
        VexgRect rect;
    } cases[] = {
        {{3.7, -1.2}, {-2.5, 4.9}, {-2, -1, 3, 4}}, // truncation toward zero
        {{-2.5, 4.9}, {3.7, -1.2}, {-2, -1, 3, 4}},
        {{0, 0}, {0, 0}, {0, 0, 0, 0}},
        {{1e12, -1e12}, {0, 0}, {0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_PointsToRect(c.p1, c.p2), c.rect) << c.p1.x << ", " << c.p1.y;
    }

    const VexgQuad q = _PointsToQuad({1.0, -3.0}, {0.1, 2.0});
    const double lo = static_cast<float>(0.1); // coordinates pass through single precision
    const VexgPoint expected[4] = {{lo, -3.0}, {1.0, -3.0}, {1.0, 2.0}, {lo, 2.0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(q.p[k].x, expected[k].x) << "corner " << k;
        EXPECT_EQ(q.p[k].y, expected[k].y) << "corner " << k;
    }
}

TEST(VexgRects, RectToROI) {
    struct Case {
        VexgRect rect;
        int x, y, w, h;
    } cases[] = {
        {{10, 20, 110, 70}, 10, 20, 100, 50},
        {{0, 0, 1, 1}, 0, 0, 1, 1},
        // A size beyond int saturates rather than wrapping.
        {{std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), 1},
         std::numeric_limits<int>::min(),
         0,
         std::numeric_limits<int>::max(),
         1},
    };
    for (const Case& c : cases) {
        vexm5::ROI* roi = _RectToROI(c.rect);
        ASSERT_NE(roi, nullptr);
        EXPECT_EQ(roi->coi, 0) << c.rect;
        EXPECT_EQ(roi->xOffset, c.x) << c.rect;
        EXPECT_EQ(roi->yOffset, c.y) << c.rect;
        EXPECT_EQ(roi->width, c.w) << c.rect;
        EXPECT_EQ(roi->height, c.h) << c.rect;
        _FreeROI(roi);
    }
    _FreeROI(nullptr);
}

TEST(VexgRotation, BoundingRect) {
    struct Case {
        VexgRect rect;
        double angle;
        VexgRect expected;
        int dx, dy;
    } cases[] = {
        {{0, 0, 100, 50}, kPi / 2, {0, 0, 50, 100}, 0, 100},
        {{0, 0, 100, 50}, 0.0, {0, 0, 100, 50}, 0, 0},
        {{10, 20, 30, 40}, 0.0, {0, 0, 20, 20}, 0, 0},
        {{0, 0, 100, 100}, kPi / 4, {0, 0, 141, 141}, 0, 70},
        {{0, 0, 100, 50}, -kPi / 2, {0, 0, 50, 100}, 50, 0},
        {{0, 0, 100, 50}, kPi, {0, 0, 100, 50}, 100, 50},
    };
    for (const Case& c : cases) {
        int dx = -99, dy = -99;
        EXPECT_EQ(_BoundingRect(c.rect, c.angle, &dx, &dy), c.expected) << c.rect << " at " << c.angle;
        EXPECT_EQ(dx, c.dx) << c.rect << " at " << c.angle;
        EXPECT_EQ(dy, c.dy) << c.rect << " at " << c.angle;
    }
}

TEST(VexgRotation, TransformRect) {
    struct Case {
        VexgRect rect;
        double cx, cy, sx, sy, scale, angle;
        VexgPoint expected[4];
    } cases[] = {
        {{10, 20, 30, 40}, 5, 5, 0, 0, 1, 0, {{10, 20}, {30, 20}, {30, 40}, {10, 40}}},
        {{10, 20, 30, 40}, 0, 0, 0, 0, 2, 0, {{20, 40}, {60, 40}, {60, 80}, {20, 80}}},
        {{10, 20, 30, 40}, 0, 0, 3, -4, 1, 0, {{13, 16}, {33, 16}, {33, 36}, {13, 36}}},
        // A quarter turn about the centre; (100, 0) goes to +y here, where the
        // bounding box helper sends it to -y.
        {{0, 0, 100, 50}, 50, 25, 0, 0, 1, kPi / 2, {{75, -25}, {75, 75}, {25, 75}, {25, -25}}},
        {{0, 0, 100, 0}, 0, 0, 0, 0, 1, kPi / 2, {{0, 0}, {0, 100}, {0, 100}, {0, 0}}},
        // Scaled about the origin first, then turned about the centre, then shifted.
        {{0, 0, 10, 10}, 10, 10, 1, 1, 2, kPi, {{21, 21}, {1, 21}, {1, 1}, {21, 1}}},
    };
    for (const Case& c : cases) {
        RectTransform_t t{};
        t.centerX = c.cx;
        t.centerY = c.cy;
        t.shiftX = c.sx;
        t.shiftY = c.sy;
        t.scale = c.scale;
        t.angle = c.angle;
        _TransformRect(c.rect, &t);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(t.quad.p[k].x, c.expected[k].x, 1e-9) << c.rect << " corner " << k;
            EXPECT_NEAR(t.quad.p[k].y, c.expected[k].y, 1e-9) << c.rect << " corner " << k;
        }
        EXPECT_EQ(t.centerX, c.cx) << "inputs untouched";
        EXPECT_EQ(t.angle, c.angle) << "inputs untouched";
    }
}

} // namespace
