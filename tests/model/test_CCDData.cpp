#include "CCDData.h"

#include "Exception.h"
#include "vexu.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A store holding the given pixels, row by row, with its histogram made.
void fill(CCDData& d, int w, int h, const std::vector<float>& px) {
    ASSERT_TRUE(d.Allocate(w, h, 0.0f, false));
    ASSERT_EQ(px.size(), static_cast<std::size_t>(w) * h);
    std::copy(px.begin(), px.end(), d.Pixels());
    d.ComputeHistogram();
}

std::vector<float> ramp(int n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(i);
    return v;
}

// The value the stretch looks up for a percentile (its target is held in a float).
float pct(const CCDData& d, float percent) {
    float v = 0.0f;
    d.GetPercentileRange(percent, percent, &v, nullptr);
    return v;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(CCDData, NewStoreHasCurvesAndNoImage) {
    CCDData d;
    EXPECT_EQ(d.image, nullptr);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(d.stretch.mode, 6);
    EXPECT_EQ(d.min, FLT_MAX);
    EXPECT_EQ(d.max, std::numeric_limits<float>::min());
    ASSERT_EQ(d.curves.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(d.curves[static_cast<std::size_t>(k)]->kind, k);
        const auto& p = d.curves[static_cast<std::size_t>(k)]->points;
        EXPECT_EQ(p[0].x, 0);
        EXPECT_EQ(p[0].y, 255);
        EXPECT_EQ(p[1].x, 63);
        EXPECT_EQ(p[1].y, 192);
        EXPECT_EQ(p[2].x, 191);
        EXPECT_EQ(p[2].y, 64);
        EXPECT_EQ(p[3].x, 255);
        EXPECT_EQ(p[3].y, 0);
    }
    EXPECT_FLOAT_EQ(d.curves[3]->gamma, 0.5f); // 4 ulp
    EXPECT_FLOAT_EQ(d.curves[4]->gamma, 1.8f); // 4 ulp
    EXPECT_EQ(d.GetPixel(0, 0), 0.0f);
}

TEST(CCDData, CurveTables) {
    struct Case {
        int kind, in, out;
    } cases[] = {
        {0, 0, 0}, {0, 200, 200}, {1, 0, 0},     {1, 255, 255}, {1, 1, 31},   {1, 9, 106},
        {2, 0, 0}, {2, 1, 16},    {2, 255, 255}, {2, 64, 128},  {3, 128, 64}, {3, 255, 255},
        {3, 0, 0}, {4, 0, 0},     {4, 255, 255}, {5, 0, 0},     {5, 77, 77},  {5, 255, 255},
    };
    CCDData d;
    for (const Case& c : cases)
        EXPECT_EQ(d.curves[static_cast<std::size_t>(c.kind)]->lut[static_cast<std::size_t>(c.in)], c.out)
            << "kind " << c.kind << " at " << c.in;
    // Gamma: 255 * (log10(i + 1) * 106.3 / 255) ^ (1 / 1.8), rounded half to even.
    for (int i = 0; i < 256; ++i) {
        const double base = std::log10(i + 1.0) * 106.3 / 255.0;
        const float v = static_cast<float>(255.0 * std::pow(base, 1.0 / static_cast<double>(1.8f)));
        EXPECT_EQ(d.curves[4]->lut[static_cast<std::size_t>(i)], _ThresholdToInt(v, 0, 255)) << i;
    }
    // Tables are monotone.
    for (int k = 0; k < 6; ++k)
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(d.curves[static_cast<std::size_t>(k)]->lut[static_cast<std::size_t>(i)],
                      d.curves[static_cast<std::size_t>(k)]->lut[static_cast<std::size_t>(i - 1)]);
}

TEST(CCDData, GetCurveRangeChecksTheKind) {
    CCDData d;
    EXPECT_EQ(&d.GetCurve(3), d.curves[3].get());
    for (int bad : {-1, 6, 255})
        EXPECT_EQ(&d.GetCurve(bad), d.curves[0].get()) << bad;
}

TEST(CCDData, AllocateChecksTheSideLimits) {
    struct Case {
        int w, h;
        bool ok;
    } cases[] = {
        {20480, 1, true}, {1, 20480, true},  {1, 1, true},      {0, 10, false},
        {10, 0, false},   {20481, 1, false}, {1, 20481, false}, {-3, 5, false},
    };
    for (const Case& c : cases) {
        CCDData d;
        if (c.ok) {
            EXPECT_TRUE(d.Allocate(c.w, c.h, 2.0f, true)) << c.w << "x" << c.h;
            EXPECT_EQ(d.count, c.w * c.h);
            EXPECT_EQ(d.GetPixel(c.w - 1, c.h - 1), 2.0f);
        } else {
            try {
                d.Allocate(c.w, c.h, 0.0f, true);
                ADD_FAILURE() << c.w << "x" << c.h << " was accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Image width or height exceeds program limits.");
            }
        }
    }
}

TEST(CCDData, RefusedResizeKeepsTheImage) {
    CCDData d;
    ASSERT_TRUE(d.Allocate(3, 2, 7.0f, true));
    EXPECT_THROW(d.Allocate(20481, 2, 0.0f, true), Exception);
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(d.Width(), 3);
    EXPECT_EQ(d.Height(), 2);
    EXPECT_EQ(d.count, 6);
    EXPECT_EQ(d.GetPixel(2, 1), 7.0f);
}

TEST(CCDData, ReallocationGivesTheNewSizeAndBorderMode) {
    CCDData d;
    ASSERT_TRUE(d.Allocate(4, 4, 1.0f, true));
    d.image->setROI(vexm5::createROI(0, 1, 1, 2, 2));
    ASSERT_TRUE(d.Allocate(4, 4, 5.0f, true)); // same size
    EXPECT_EQ(d.image->roi(), nullptr);
    EXPECT_EQ(d.GetPixel(0, 0), 5.0f);
    EXPECT_EQ(d.GetPixel(3, 3), 5.0f);
    ASSERT_TRUE(d.Allocate(6, 2, 0.0f, true));
    EXPECT_EQ(d.Width(), 6);
    EXPECT_EQ(d.Height(), 2);
    EXPECT_EQ(d.count, 12);
    for (auto side : {vexm5::SideTop, vexm5::SideBottom, vexm5::SideLeft, vexm5::SideRight})
        EXPECT_EQ(d.image->borderMode(side), vexm5::BorderMode::Replicate);
}

TEST(CCDData, PositionAccessOutsideTheImage) {
    CCDData d;
    ASSERT_TRUE(d.Allocate(3, 2, 1.0f, true));
    struct Pos {
        int x, y;
    } outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT_MIN, INT_MAX}};
    for (const Pos& p : outside) {
        d.SetPixel(p.x, p.y, 9.0f);
        EXPECT_EQ(d.GetPixel(p.x, p.y), 0.0f) << p.x << "," << p.y;
        EXPECT_EQ(d.GetScaled(PixelTypeUInt16, p.x, p.y), 0.0);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.GetPixelAt(i), 1.0f) << "SetPixel outside changed pixel " << i;
    d.SetPixel(2, 1, 4.0f);
    EXPECT_EQ(d.GetPixelAt(5), 4.0f);
    EXPECT_EQ(d.GetPixelAt(6), 0.0f);
    EXPECT_EQ(d.GetPixelAt(-1), 0.0f);
    d.ComputeHistogram();
    EXPECT_EQ(d.GetScaledAt(PixelTypeUInt16, 6), 0.0);
    EXPECT_DOUBLE_EQ(d.GetScaledAt(PixelTypeUInt16, 5), 65535.0); // 4 ulp
    EXPECT_DOUBLE_EQ(d.GetScaledAt(PixelTypeUInt16, 0), 0.0);     // 4 ulp
}

TEST(CCDData, HistogramOfARampHasOnePixelPerBin) {
    CCDData d;
    fill(d, 32, 32, ramp(1024));
    EXPECT_EQ(d.count, 1024);
    EXPECT_EQ(d.min, 0.0f);
    EXPECT_EQ(d.max, 1023.0f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(d.histogram[static_cast<std::size_t>(i)], 1.0f) << "bin " << i;

    struct Case {
        float percent, value;
    } cases[] = {{0, 0}, {50, 511}, {100, 1023}, {0.1f, 1}, {99.9f, 1022}, {25, 255}};
    for (const Case& c : cases)
        EXPECT_NEAR(d.PercentileToValue(c.percent), c.value, 1e-3) << c.percent << "%";
    float lo = -1, hi = -1;
    d.GetPercentileRange(0.0f, 100.0f, &lo, &hi);
    EXPECT_NEAR(lo, 0.0f, 1e-3);
    EXPECT_NEAR(hi, 1023.0f, 1e-3);
}

TEST(CCDData, FlatImageFallsInTheFirstBin) {
    CCDData d;
    fill(d, 5, 4, std::vector<float>(20, 42.5f));
    EXPECT_EQ(d.min, 42.5f);
    EXPECT_EQ(d.max, 42.5f);
    EXPECT_EQ(d.histogram[0], 20.0f);
    for (float p : {0.0f, 1.0f, 50.0f, 99.5f, 100.0f})
        EXPECT_EQ(d.PercentileToValue(p), 42.5f) << p; // exact: a flat image has one value
    EXPECT_EQ(d.ValueToPercentile(42.5f), 100.0f);
}

TEST(CCDData, HistogramMatchesTheNumericLibrary) {
    struct Case {
        int w, h;
        float lo, hi;
        double blankShare;
    } cases[] = {
        {1000, 700, -50.0f, 60000.0f, 0.0},
        {333, 517, 0.001f, 0.002f, 0.01},
        {1, 3000, -1e30f, 1e30f, 0.1},
        {4099, 9, 100.0f, 101.0f, 0.5},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        std::uniform_real_distribution<float> val(c.lo, c.hi);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<float> px(static_cast<std::size_t>(c.w) * c.h);
        for (float& v : px) {
            const double r = u(rng);
            v = r < c.blankShare / 3       ? kNaN
                : r < c.blankShare * 2 / 3 ? kInf
                : r < c.blankShare         ? -kInf
                                           : val(rng);
        }
        CCDData d;
        fill(d, c.w, c.h, px);

        float mn = FLT_MAX, mx = -FLT_MAX;
        for (float v : px)
            if (std::isfinite(v)) {
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
        EXPECT_EQ(d.min, mn);
        EXPECT_EQ(d.max, mx);
        std::vector<double> ref(1024, 0.0);
        int finite = 0;
        for (float v : px)
            if (std::isfinite(v)) {
                ref[static_cast<std::size_t>(_RoundToInt(_Scale(0, 1023, v, mn, mx)))] += 1.0;
                ++finite;
            }
        EXPECT_EQ(d.count, c.w * c.h);
        EXPECT_EQ(d.validCount, finite);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(d.histogram[static_cast<std::size_t>(i)], ref[static_cast<std::size_t>(i)])
                << c.w << "x" << c.h << " bin " << i;
        // Percentiles are fractions of the finite pixels: 100 percent is reached.
        EXPECT_NEAR(d.PercentileToValue(100.0f), mx, std::fabs(mx) * 1e-6);

        // The range gathered by an operation's own pass, in pieces, gives
        // the same statistics.
        vexm5::FiniteRange range, part;
        range.add(px.data(), px.size() / 3);
        part.add(px.data() + px.size() / 3, px.size() - px.size() / 3);
        range.merge(part);
        CCDData known;
        fill(known, c.w, c.h, px);
        known.ComputeHistogram(range);
        EXPECT_EQ(known.min, mn);
        EXPECT_EQ(known.max, mx);
        EXPECT_EQ(known.validCount, finite);
        EXPECT_EQ(known.histogram, d.histogram) << c.w << "x" << c.h;
    }
}

TEST(CCDData, BlankOnlyImageStaysInRange) {
    CCDData d;
    fill(d, 3, 1, {kNaN, kInf, -kInf});
    EXPECT_EQ(d.validCount, 0);
    EXPECT_EQ(d.min, 0.0f);
    EXPECT_EQ(d.max, 0.0f);
    for (float h : d.histogram)
        EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(d.PercentileToValue(50.0f), 0.0f);
    EXPECT_EQ(d.ValueToPercentile(0.0f), 100.0f);
    EXPECT_EQ(d.ToDisplayByte(0, 0, nullptr), 0);
}

TEST(CCDData, HistogramIgnoresAnEarlierRegionOfInterest) {
    CCDData d;
    ASSERT_TRUE(d.Allocate(4, 4, 0.0f, true));
    d.SetPixel(3, 3, 10.0f);
    d.image->setROI(vexm5::createROI(0, 0, 0, 2, 2));
    d.ComputeHistogram();
    EXPECT_EQ(d.max, 10.0f);
    EXPECT_EQ(d.histogram[1023], 1.0f);
    EXPECT_EQ(d.histogram[0], 15.0f);
    // The statistic leaves the image's region as it found it.
    ASSERT_NE(d.image->roi(), nullptr);
    EXPECT_EQ(d.image->roi()->width, 2);
    EXPECT_EQ(d.image->roi()->height, 2);

    // An image without a region gets none, so copies of it carry none either.
    CCDData plain;
    ASSERT_TRUE(plain.Allocate(3, 2, 1.0f, true));
    plain.ComputeHistogram();
    EXPECT_EQ(plain.image->roi(), nullptr);
    CCDData copy;
    copy.Assign(plain);
    EXPECT_EQ(copy.image->roi(), nullptr);
}

TEST(CCDData, PercentilesOutsideTheRange) {
    CCDData d;
    fill(d, 32, 32, ramp(1024));
    EXPECT_NEAR(d.PercentileToValue(150.0f), 1023.0f, 1e-3);
    EXPECT_NEAR(d.PercentileToValue(kNaN), 1023.0f, 1e-3);
    EXPECT_NEAR(d.PercentileToValue(-5.0f), 0.0f, 1e-3);
}

TEST(CCDData, ValueToPercentile) {
    CCDData d;
    fill(d, 32, 32, ramp(1024));
    struct Case {
        float value, percent;
    } cases[] = {
        {1023.0f, 100.0f}, {5000.0f, 100.0f},         {0.0f, 0.0f}, {-4.0f, 0.0f}, {511.0f, 50.0f},
        {510.5f, 50.0f},   {1.0f, 2.0f / 1024 * 100}, {kNaN, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(d.ValueToPercentile(c.value), c.percent, 1e-4) << c.value;
}

TEST(CCDData, StretchModesLoadTheirPresets) {
    struct Case {
        std::uint8_t mode;
        float lo, hi;
    } cases[] = {
        {0, 0.0f, 100.0f}, {1, 0.1f, 99.99f}, {2, 0.2f, 99.9f},
        {3, 1.0f, 99.5f},  {4, 1.0f, 99.0f},  {5, 5.0f, 95.0f},
    };
    for (const Case& c : cases) {
        CCDData d;
        fill(d, 100, 10, ramp(1000));
        const StretchState s = d.SetStretchMode(c.mode);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.lowPercent, c.lo);
        EXPECT_EQ(s.highPercent, c.hi);
        EXPECT_EQ(s.lowValue, pct(d, c.lo)) << "mode " << int(c.mode);
        EXPECT_EQ(s.highValue, pct(d, c.hi)) << "mode " << int(c.mode);
        EXPECT_EQ(d.GetStretchState().highValue, s.highValue);
    }
}

TEST(CCDData, SetStretchLooksUpTheGivenPairForPresets) {
    CCDData d;
    fill(d, 100, 10, ramp(1000));
    const float at2 = pct(d, 2.0f), at98 = pct(d, 98.0f);
    const float at1 = pct(d, 1.0f), at995 = pct(d, 99.5f);
    ASSERT_NE(at2, at1);
    ASSERT_NE(at98, at995);

    StretchState s = d.SetStretch(3, 2.0f, 98.0f);
    EXPECT_EQ(s.lowPercent, 1.0f);
    EXPECT_EQ(s.highPercent, 99.5f);
    EXPECT_EQ(s.lowValue, at2);
    EXPECT_EQ(s.highValue, at98);
    s = d.RecomputeStretch();
    EXPECT_EQ(s.lowValue, at1);
    EXPECT_EQ(s.highValue, at995);

    s = d.SetStretch(6, 2.0f, 98.0f);
    EXPECT_EQ(s.lowPercent, 2.0f);
    EXPECT_EQ(s.highPercent, 98.0f);
    EXPECT_EQ(s.lowValue, at2);

    // Unknown modes keep the stored pair.
    s = d.SetStretch(9, 1.0f, 99.5f);
    EXPECT_EQ(s.mode, 9);
    EXPECT_EQ(s.lowPercent, 2.0f);
    EXPECT_EQ(s.highPercent, 98.0f);
    EXPECT_EQ(s.lowValue, at1);
    s = d.SetStretchMode(8);
    EXPECT_EQ(s.lowPercent, 2.0f);
    EXPECT_EQ(s.lowValue, at2);
}

TEST(CCDData, SetStretchStateTakesManualPercentsOnly) {
    CCDData d;
    fill(d, 100, 10, ramp(1000));
    StretchState in;
    in.mode = 6;
    in.lowPercent = 10.0f;
    in.highPercent = 90.0f;
    in.lowValue = -1234.0f; // never used
    StretchState s = d.SetStretchState(in);
    EXPECT_EQ(s.lowPercent, 10.0f);
    EXPECT_EQ(s.lowValue, pct(d, 10.0f));
    EXPECT_EQ(s.highValue, pct(d, 90.0f));

    in.mode = 5;
    s = d.SetStretchState(in);
    EXPECT_EQ(s.lowPercent, 5.0f);
    EXPECT_EQ(s.highPercent, 95.0f);

    in.mode = 7;
    s = d.SetStretchState(in);
    EXPECT_EQ(s.mode, 7);
    EXPECT_EQ(s.lowPercent, 5.0f);
}

TEST(CCDData, ToByteRoundsOrDiffuses) {
    CCDData d;
    fill(d, 4, 1, {0.0f, 255.0f, 3.0f, 127.5f});
    StretchState st;
    st.lowValue = 0.0f;
    st.highValue = 255.0f;
    struct Case {
        int x;
        std::uint8_t dither;
        int expected;
    } cases[] = {{0, 0, 0}, {1, 0, 255}, {2, 0, 3}, {3, 0, 128}, {3, 7, 128}};
    for (const Case& c : cases) {
        float carry = 0.0f;
        EXPECT_EQ(d.ToByte(c.x, 0, st, c.dither, &carry), c.expected) << c.x;
    }
    // A constant 3.0 from a carry of 0 alternates 4, 2 (ties to even of 3.5 and 2.5).
    float carry = 0.0f;
    const int expected[] = {4, 2, 4, 2, 4, 2};
    for (int e : expected)
        EXPECT_EQ(d.ToByte(2, 0, st, 1, &carry), e);
    EXPECT_EQ(d.ToByte(2, 0, st, 1, nullptr), 3) << "no carry: plain rounding";
}

TEST(CCDData, ToByteClampsAndSkipsBlanks) {
    CCDData d;
    fill(d, 4, 1, {-100.0f, 1000.0f, kNaN, 50.0f});
    StretchState st;
    st.lowValue = 0.0f;
    st.highValue = 100.0f;
    float carry = 0.0f;
    EXPECT_EQ(d.ToByte(0, 0, st, 0, &carry), 0);
    EXPECT_EQ(d.ToByte(1, 0, st, 0, &carry), 255);
    carry = 0.25f;
    EXPECT_EQ(d.ToByte(2, 0, st, 1, &carry), 0);
    EXPECT_EQ(carry, 0.25f) << "a blank must not poison the carry";
    EXPECT_EQ(d.ToByte(3, 0, st, 1, &carry), 128); // round(127.5 + 0.25 + 0.5)
    EXPECT_NEAR(carry, 0.25f - 0.5f, 1e-5);
}

TEST(CCDData, DisplayAndWeightedBytesUseTheStoredStretch) {
    CCDData d;
    fill(d, 3, 1, {0.0f, 40.0f, 100.0f});
    d.SetStretchMode(0); // black 0, white 100
    ASSERT_NEAR(d.stretch.highValue, 100.0f, 1e-4);
    EXPECT_EQ(d.ToDisplayByte(0, 0, nullptr), 0);
    EXPECT_EQ(d.ToDisplayByte(1, 0, nullptr), 102);
    EXPECT_EQ(d.ToDisplayByte(2, 0, nullptr), 255);
    EXPECT_EQ(d.ToWeightedByte(2, 0.4f), 102);
    EXPECT_EQ(d.ToWeightedByte(2, 3.0f), 255);
    EXPECT_EQ(d.ToDisplayByte(99, 0, nullptr), 0) << "index past the pixels reads 0";
}

TEST(CCDData, RowsColumnsAndRegions) {
    CCDData d;
    // 3 x 2: row 0 = -1 -2 -3, row 1 = -4 -5 -6
    fill(d, 3, 2, {-1, -2, -3, -4, -5, -6});
    float mn = 0, mx = 0;
    double sum = 0;
    std::vector<float> col = d.GetColumn(1, PixelTypeFloat, &mn, &mx, &sum);
    EXPECT_EQ(col, (std::vector<float>{-2, -5}));
    EXPECT_EQ(mx, -2.0f) << "the largest of negative values is negative";
    EXPECT_EQ(mn, -5.0f);
    EXPECT_DOUBLE_EQ(sum, -7.0); // 4 ulp

    std::vector<float> row = d.GetRow(1, PixelTypeFloat, &mn, &mx, &sum);
    EXPECT_EQ(row, (std::vector<float>{-4, -5, -6}));
    EXPECT_DOUBLE_EQ(sum, -15.0); // 4 ulp

    // Type 0 scales min..max onto 0..255: -6 -> 0, -1 -> 255.
    row = d.GetRow(0, PixelTypeUInt8, &mn, &mx, &sum);
    EXPECT_NEAR(row[0], 255.0f, 1e-3);
    EXPECT_NEAR(mx, 255.0f, 1e-3);

    int n = -1;
    std::vector<float> reg = d.GetRegion(1, 0, 3, 2, PixelTypeFloat, &n, &mn, &mx, &sum);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(reg, (std::vector<float>{-2, -3, -5, -6}));
    EXPECT_EQ(mn, -6.0f);
    EXPECT_EQ(mx, -2.0f);
    EXPECT_DOUBLE_EQ(sum, -16.0); // 4 ulp

    // A region reaching past the image reads 0 there.
    reg = d.GetRegion(2, 1, 4, 2, PixelTypeFloat, &n, &mn, &mx, &sum);
    EXPECT_EQ(reg, (std::vector<float>{-6, 0}));

    for (auto [x1, y1, x2, y2] : {std::array{1, 1, 1, 2}, std::array{2, 0, 1, 2}}) {
        reg = d.GetRegion(x1, y1, x2, y2, PixelTypeFloat, &n, &mn, &mx, &sum);
        EXPECT_TRUE(reg.empty());
        EXPECT_EQ(n, 0);
        EXPECT_EQ(mn, FLT_MAX);
        EXPECT_EQ(mx, std::numeric_limits<float>::min());
        EXPECT_EQ(sum, 0.0);
    }
    EXPECT_TRUE(d.GetColumn(0, PixelTypeFloat, nullptr, nullptr, nullptr).size() == 2);
}

TEST(CCDData, AssignClonesPixelsAndSharesCurves) {
    CCDData src;
    fill(src, 2, 2, {1, 2, 3, 4});
    src.SetStretchMode(3);
    CCDData copy;
    copy.Assign(src);
    EXPECT_EQ(copy.count, 4);
    EXPECT_EQ(copy.max, 4.0f);
    EXPECT_EQ(copy.stretch.mode, 3);
    EXPECT_EQ(copy.histogram, src.histogram);
    ASSERT_NE(copy.image.get(), src.image.get());
    copy.SetPixel(0, 0, 100.0f);
    EXPECT_EQ(src.GetPixel(0, 0), 1.0f);

    EXPECT_EQ(copy.curves[5].get(), src.curves[5].get());
    copy.curves[5]->lut[10] = 200;
    EXPECT_EQ(src.curves[5]->lut[10], 200);

    CCDData empty, copyOfEmpty;
    copyOfEmpty.Assign(empty);
    EXPECT_EQ(copyOfEmpty.image, nullptr);
}

// The statistics of a large image with blanks, infinities and a spread of
// values are the same on one thread and on all of them.
TEST(CCDData, HistogramIsTheSameForEveryThreadCount) {
    constexpr int w = 1031, h = 517; // not a multiple of any split
    auto fill = [](CCDData& d) {
        ASSERT_TRUE(d.Allocate(w, h, 0.0f, false));
        float* p = d.Pixels();
        std::uint32_t s = 12345;
        for (int i = 0; i < w * h; ++i) {
            s = s * 1664525u + 1013904223u;
            p[i] = static_cast<float>(s >> 8) * 1e-3f - 3000.0f;
            if (i % 997 == 0) p[i] = std::numeric_limits<float>::quiet_NaN();
            if (i % 1499 == 0) p[i] = std::numeric_limits<float>::infinity();
        }
    };
    CCDData all, one;
    fill(all);
    fill(one);
    all.ComputeHistogram();
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    one.ComputeHistogram();
    cv::setNumThreads(threads);
    EXPECT_EQ(one.min, all.min);
    EXPECT_EQ(one.max, all.max);
    EXPECT_EQ(one.validCount, all.validCount);
    EXPECT_EQ(one.histogram, all.histogram);
    EXPECT_EQ(all.validCount, w * h - (w * h + 996) / 997 - (w * h + 1498) / 1499 + (w * h + 1495502) / 1495503);
}
