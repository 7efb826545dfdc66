#include "vexu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr float kFloatMax = std::numeric_limits<float>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(VexuRounding, NearestWithTiesToEvenAndSaturation) {
    struct Case {
        double x;
        int expected;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {-1.5, -2},
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-0.5, 0},
        {0.49999999999999994, 0},
        {1.4, 1},
        {-1.6, -2},
        {2147483647.4, kIntMax},
        {2147483647.5, kIntMax},  // rounds to 2^31, one past the range
        {-2147483648.5, kIntMin}, // tie towards the even -2^31, still in range
        {-2147483649.5, kIntMin},
        {1e300, kIntMax},
        {-1e300, kIntMin},
        {kInf, kIntMax},
        {-kInf, kIntMin},
        {kNaN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_RoundToInt(c.x), c.expected) << "x = " << c.x;
}

TEST(VexuByteArithmetic, UCharAddIsTheRoundedProductOverAllPairs) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const int expected = static_cast<int>(std::lround(a * b / 255.0));
            ASSERT_EQ(_UCharAdd(static_cast<unsigned char>(a), static_cast<unsigned char>(b)), expected)
                << a << " * " << b;
        }
}

// Plain per-byte reference for the vector loops.
void referenceSaturate(std::vector<unsigned char>& buf, std::size_t from, int n, int v, bool add) {
    for (int i = 0; i < n; ++i) {
        const int r = add ? buf[from + i] + v : buf[from + i] - v;
        buf[from + i] = static_cast<unsigned char>(std::clamp(r, 0, 255));
    }
}

TEST(VexuByteArithmetic, SaturationMatchesScalarReferenceForAnyLengthAndOffset) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    for (int n : {63, 64, 65, 127, 128, 129, 1000, 4099})
        lengths.push_back(n);
    const unsigned char values[] = {0, 1, 10, 128, 255};
    const std::size_t guard = 16;
    for (bool add : {true, false})
        for (int n : lengths)
            for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{7}})
                for (unsigned char v : values) {
                    std::vector<unsigned char> buf(offset + static_cast<std::size_t>(n) + guard);
                    for (auto& b : buf)
                        b = static_cast<unsigned char>(byte(rng));
                    std::vector<unsigned char> expected = buf;
                    referenceSaturate(expected, offset, n, v, add);
                    if (add)
                        _AddWithSaturation(buf.data() + offset, n, v);
                    else
                        _SubWithSaturation(buf.data() + offset, n, v);
                    ASSERT_EQ(buf, expected) << (add ? "add" : "sub") << " n = " << n
                                             << " offset = " << offset << " v = " << int{v};
                }
}

TEST(VexuByteArithmetic, SaturationEdgeCases) {
    struct Case {
        bool add;
        int n;
        unsigned char start, v, expected;
    } cases[] = {
        {true, 9, 250, 10, 255}, // the ninth byte, past the first block of 8, saturates too
        {false, 9, 5, 10, 0},
        {true, 2, 200, 100, 255}, // a one-pixel picture is shorter than a block
        {false, 1, 7, 3, 4},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> buf(static_cast<std::size_t>(c.n), c.start);
        (c.add ? _AddWithSaturation : _SubWithSaturation)(buf.data(), c.n, c.v);
        EXPECT_EQ(buf, std::vector<unsigned char>(static_cast<std::size_t>(c.n), c.expected))
            << (c.add ? "add" : "sub") << " n = " << c.n;
    }
    // Negative counts and null buffers touch nothing.
    unsigned char one = 100;
    _AddWithSaturation(&one, -5, 10);
    _SubWithSaturation(nullptr, 10, 10);
    EXPECT_EQ(one, 100);
}

TEST(VexuCpu, CapsReportTheFeatureWord) {
#if defined(__x86_64__)
    const unsigned caps = _GetCPUCaps();
    EXPECT_NE(caps & (1u << 0), 0u) << "x87 FPU bit";
    EXPECT_NE(caps & (1u << 26), 0u) << "every x86-64 processor has SSE2";
#else
    GTEST_SKIP() << "feature word is x86 only";
#endif
}

TEST(VexuAngles, PartsOfRightAscensionAndDeclination) {
    struct Case {
        double deg;
        bool ra;
        int whole, minutes;
        double seconds;
    } cases[] = {
        {83.633, true, 5, 34, 31.92},   {-83.633, true, -5, -34, -31.92}, // every part carries the sign
        {0.0, true, 0, 0, 0.0},         {-5.391, false, -5, 23, 27.6},
        {41.26875, false, 41, 16, 7.5}, {-0.5, false, 0, 30, 0.0}, // the integer parts cannot hold the sign
        {90.0, false, 90, 0, 0.0},
    };
    for (const Case& c : cases) {
        int whole = -99, minutes = -99;
        double seconds = -99.0;
        (c.ra ? _DegToRA : _DegToDec)(c.deg, &whole, &minutes, &seconds);
        EXPECT_EQ(whole, c.whole) << c.deg;
        EXPECT_EQ(minutes, c.minutes) << c.deg;
        EXPECT_NEAR(seconds, c.seconds, 1e-6) << c.deg;
    }
}

struct TextCase {
    double deg;
    bool ra;
    const char* expected;
};

const TextCase kTextCases[] = {
    {83.633, true, "5h34m31.9s"},
    {-83.633, true, "-5h-34m-31.9s"},
    {0.0, true, "0h0m 0.0s"},
    {-5.391, false, "-5d23m27.6s"},
    {41.26875, false, "41d16m 7.5s"},
    {-0.5, false, "-0d30m 0.0s"},
    {0.5, false, "0d30m 0.0s"},
    {-0.0, false, "0d0m 0.0s"},
    {10.0 + 5.0 / 60.0 + 59.96 / 3600.0, false, "10d5m60.0s"}, // no carry into minutes
};

void expectTexts() {
    for (const TextCase& c : kTextCases) {
        char text[VEXU_TEXT_MAX];
        (c.ra ? _DegToRAStr : _DegToDecStr)(c.deg, text);
        EXPECT_STREQ(text, c.expected) << c.deg;
    }
}

TEST(VexuAngles, SexagesimalText) {
    expectTexts();
}

TEST(VexuAngles, TextNeverOverrunsTheBufferForAnyInput) {
    const double inputs[] = {kNaN, -kNaN, kInf, -kInf, 1e300, -1e300, 3.2e10, -3.2e10, 1e18, -7.9e9};
    for (double deg : inputs)
        for (bool ra : {true, false}) {
            char buf[64];
            std::memset(buf, 'X', sizeof buf);
            (ra ? _DegToRAStr : _DegToDecStr)(deg, buf);
            const void* nul = std::memchr(buf, '\0', VEXU_TEXT_MAX);
            ASSERT_NE(nul, nullptr) << deg << (ra ? " RA" : " Dec") << ": no terminator within the buffer";
            EXPECT_LE(std::strlen(buf), std::size_t{VEXU_TEXT_MAX - 1}) << deg;
            for (std::size_t i = VEXU_TEXT_MAX; i < sizeof buf; ++i)
                ASSERT_EQ(buf[i], 'X') << deg << (ra ? " RA" : " Dec") << ": wrote byte " << i;
        }
}

// A comma-decimal locale; built into a scratch folder when the system has none.
bool selectCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) return true;
    const std::filesystem::path dir = std::filesystem::path(VEXI_BINARY_DIR) / "test-locales";
    const std::filesystem::path built = dir / "de_DE.UTF-8";
    if (!std::filesystem::exists(built / "LC_NUMERIC")) {
        std::filesystem::create_directories(dir);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + built.string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return false;
    }
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(VexuAngles, TextIgnoresTheNumericLocale) {
    if (!selectCommaLocale()) GTEST_SKIP() << "no comma-decimal locale can be had here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale did not take";
    expectTexts();
    std::setlocale(LC_NUMERIC, "C");
}

TEST(VexuAngles, HoursMinutesSecondsToDecimal) {
    struct Case {
        short h, m, s, ms;
        double expected;
    } cases[] = {
        {5, 30, 15, 500, 5.0 + 30.0 / 60 + 15.5 / 3600},
        {0, 0, 0, 0, 0.0},
        {-1, -30, 0, 0, -1.5}, // widened with their sign
        {23, 59, 59, 999, 23.0 + 59.0 / 60 + 59.999 / 3600},
        {0, 0, 0, -1000, -1.0 / 3600},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(_HMSToDec(c.h, c.m, c.s, c.ms), c.expected, 1e-12)
            << c.h << ":" << c.m << ":" << c.s << "." << c.ms;
    EXPECT_NEAR(_HMSToDec(5, 30, 15, 500), 5.5043055, 1e-7);
}

TEST(VexuCalendar, KnownJulianDates) {
    struct Case {
        short y, m, d;
        double hours, jd;
    } cases[] = {
        {2000, 1, 1, 12.0, 2451545.0}, {1858, 11, 17, 0.0, 2400000.5}, // the modified Julian Date's zero
        {1970, 1, 1, 0.0, 2440587.5},  {1582, 10, 15, 0.0, 2299160.5}, // first Gregorian day
        {-4713, 11, 24, 12.0, 0.0},    {2024, 2, 29, 18.0, 2460370.25},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(_YMDHToJD(c.y, c.m, c.d, c.hours), c.jd, 1e-9) << c.y << "-" << c.m << "-" << c.d;
        short y = 0, m = 0, d = 0;
        double h = -1.0;
        _JDToYMDH(c.jd, &y, &m, &d, &h);
        EXPECT_EQ(y, c.y) << c.jd;
        EXPECT_EQ(m, c.m) << c.jd;
        EXPECT_EQ(d, c.d) << c.jd;
        EXPECT_NEAR(h, c.hours, 1e-6) << c.jd;
    }
}

TEST(VexuCalendar, RoundTripOverEveryDayAgainstTheCivilCalendar) {
    using namespace std::chrono;
    // Julian Date of the civil day's midnight: days since 1970-01-01 plus that day's JD.
    const sys_days first = year_month_day{year{1}, month{1}, day{1}};
    const sys_days last = year_month_day{year{3000}, month{12}, day{31}};
    const double hoursOfDay[] = {0.0, 6.25, 12.0, 23.5};
    int step = 0;
    for (sys_days t = first; t <= last; t += days{1}, ++step) {
        const year_month_day ymd{t};
        const short y = static_cast<short>(static_cast<int>(ymd.year()));
        const short m = static_cast<short>(static_cast<unsigned>(ymd.month()));
        const short d = static_cast<short>(static_cast<unsigned>(ymd.day()));
        const double hours = hoursOfDay[step % 4];
        const double expected = t.time_since_epoch().count() + 2440587.5 + hours / 24.0;
        const double jd = _YMDHToJD(y, m, d, hours);
        ASSERT_NEAR(jd, expected, 1e-9) << y << "-" << m << "-" << d;
        short ry = 0, rm = 0, rd = 0;
        double rh = -1.0;
        _JDToYMDH(jd, &ry, &rm, &rd, &rh);
        ASSERT_TRUE(ry == y && rm == m && rd == d)
            << y << "-" << m << "-" << d << " came back as " << ry << "-" << rm << "-" << rd;
        ASSERT_NEAR(rh, hours, 1e-6) << y << "-" << m << "-" << d;
    }
}

TEST(VexuCalendar, FarOffJulianDatesStayDefined) {
    // Only checks that nothing overflows (the sanitizer build watches this).
    for (double jd : {1e12, -1e12, kNaN, kInf}) {
        short y, m, d;
        double h;
        _JDToYMDH(jd, &y, &m, &d, &h);
        EXPECT_TRUE(std::isfinite(h)) << jd;
    }
}

struct KernelCase {
    float radius;
    std::vector<float> expected;
};

TEST(VexuGaussian, OneDimensionalKernels) {
    const KernelCase cases[] = {
        {0.0f, {0.0457f, 0.2527f, 0.4033f, 0.2527f, 0.0457f}},
        {1.0f, {0.0180f, 0.0685f, 0.1266f, 0.1832f, 0.2075f, 0.1832f, 0.1266f, 0.0685f, 0.0180f}},
    };
    for (const KernelCase& c : cases) {
        float* k = nullptr;
        const int n = _Gaussian1D(c.radius, &k);
        ASSERT_EQ(n, static_cast<int>(c.expected.size())) << c.radius;
        ASSERT_NE(k, nullptr);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(k[i], c.expected[static_cast<std::size_t>(i)], 1e-4)
                << "radius " << c.radius << " i " << i;
        std::free(k);
    }
}

TEST(VexuGaussian, KernelShape) {
    struct Case {
        float radius;
        int length;
    } cases[] = {{0.0f, 5}, {1.0f, 9}, {-1.0f, 9}, {2.5f, 15}, {0.3f, 7}, {10.0f, 45}};
    for (const Case& c : cases) {
        float* k = nullptr;
        const int n = _Gaussian1D(c.radius, &k);
        ASSERT_EQ(n, c.length) << c.radius;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            sum += k[i];
            EXPECT_EQ(k[i], k[n - 1 - i]) << "symmetric, radius " << c.radius << " i " << i;
            if (i > 0 && i <= n / 2) {
                EXPECT_GT(k[i], k[i - 1]) << "rises to the centre, radius " << c.radius;
            }
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << c.radius;
        std::free(k);
    }
    float *pos = nullptr, *neg = nullptr;
    ASSERT_EQ(_Gaussian1D(1.0f, &pos), _Gaussian1D(-1.0f, &neg));
    EXPECT_TRUE(std::equal(pos, pos + 9, neg)) << "radius -1 gives the kernel of radius 1";
    std::free(pos);
    std::free(neg);
}

TEST(VexuGaussian, NonFiniteRadiusGivesNoKernel) {
    for (float r : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 3e9f}) {
        float* k = reinterpret_cast<float*>(&r); // must be overwritten with null
        EXPECT_EQ(_Gaussian1D(r, &k), 0) << r;
        EXPECT_EQ(k, nullptr) << r;
    }
}

TEST(VexuGaussian, TwoDimensionalValue) {
    const double norm = 1.0 / std::sqrt(2.0 * std::numbers::pi);
    struct Case {
        float x, y, sigma;
        double expected;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, norm},
        {1.0f, 0.0f, 1.0f, norm * std::exp(-0.5)},
        {3.0f, 4.0f, 2.0f, norm / 2.0 * std::exp(-25.0 / 8.0)}, // the 1-D factor, not 2*pi*sigma^2
        {-1.0f, 1.0f, 0.5f, norm / 0.5 * std::exp(-4.0)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(_Gaussian2D(c.x, c.y, c.sigma), c.expected, 1e-6)
            << c.x << ", " << c.y << ", " << c.sigma;
}

TEST(VexuGaussian, RandomDeviatesAreGaussian) {
    const int n = 20000;
    const float sigma = 2.0f;
    double sum = 0.0, sq = 0.0;
    int withinOneSigma = 0;
    for (int i = 0; i < n; ++i) {
        const double v = _RandomGauss(sigma);
        sum += v;
        sq += v * v;
        withinOneSigma += std::fabs(v) < sigma;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(sq / n - mean * mean);
    // Limits are about seven standard errors wide.
    EXPECT_NEAR(mean, 0.0, 0.1);
    EXPECT_NEAR(sd, sigma, 0.1);
    EXPECT_NEAR(withinOneSigma / static_cast<double>(n), 0.6827, 0.025);
}

// The median as the library defines it, from a sorted copy.
float referenceMedian(std::vector<float> v) {
    const std::size_t n = v.size();
    if (n == 2) return static_cast<float>((static_cast<double>(v[0]) + v[1]) * 0.5);
    std::sort(v.begin(), v.end());
    return v[n % 2 ? n / 2 : n / 2 - 1];
}

TEST(VexuMedian, EdgeCases) {
    struct Case {
        std::vector<float> a;
        float expected;
    } cases[] = {
        {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2}, // the lower middle value, not the mean of the two
        {{1, 2}, 1.5f}, {{5}, 5},          {{-1, -1, -1, -1, -1}, -1}, {{9, 8, 7, 6, 5, 4, 3, 2, 1}, 5},
    };
    for (Case& c : cases)
        EXPECT_EQ(_Median(c.a.data(), static_cast<int>(c.a.size())), c.expected) << "n = " << c.a.size();
}

TEST(VexuMedian, MatchesSortForEveryLengthUpTo30) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> wide(-1000.0f, 1000.0f);
    std::uniform_int_distribution<int> fewValues(0, 3); // many ties
    for (int n = 1; n <= 30; ++n)
        for (int trial = 0; trial < 400; ++trial) {
            std::vector<float> a(static_cast<std::size_t>(n));
            for (float& v : a)
                v = trial % 4 == 3 ? static_cast<float>(fewValues(rng)) : wide(rng);
            const float expected = referenceMedian(a);
            std::vector<float> work = a;
            const float got = _Median(work.data(), n);
            ASSERT_EQ(got, expected) << "n = " << n << " trial " << trial;
            // Reordered in place, never altered.
            std::sort(a.begin(), a.end());
            std::sort(work.begin(), work.end());
            ASSERT_EQ(work, a) << "n = " << n << " trial " << trial;
        }
}

TEST(VexuMedian, SortedAndReversedRuns) {
    for (int n = 1; n <= 30; ++n) {
        std::vector<float> up(static_cast<std::size_t>(n)), down(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            up[static_cast<std::size_t>(i)] = static_cast<float>(i);
            down[static_cast<std::size_t>(i)] = static_cast<float>(n - i);
        }
        const float eUp = referenceMedian(up), eDown = referenceMedian(down);
        EXPECT_EQ(_Median(up.data(), n), eUp) << "ascending n = " << n;
        EXPECT_EQ(_Median(down.data(), n), eDown) << "descending n = " << n;
    }
}

TEST(VexuStatistics, SmallArrays) {
    struct Case {
        std::vector<float> a;
        double mean, median, sd;
        float min, max;
    } cases[] = {
        {{1, 2, 3, 4}, 2.5, 2.0, 1.2910, 1, 4},
        {{-3, -1, -2}, -2.0, -2.0, 1.0, -3, -1},
        {{5}, 5.0, 5.0, 0.0, 5, 5},
        {{}, 0.0, 0.0, 0.0, 0, 0},
        {{2, 2, 2, 2, 2, 2}, 2.0, 2.0, 0.0, 2, 2},
    };
    for (Case& c : cases) {
        double mean = 99, median = 99, sd = 99;
        float mn = 99, mx = 99;
        _Statistics(c.a.data(), static_cast<int>(c.a.size()), &mean, &median, &sd, &mn, &mx);
        EXPECT_NEAR(mean, c.mean, 1e-12) << "n = " << c.a.size();
        EXPECT_NEAR(median, c.median, 1e-12) << "n = " << c.a.size();
        EXPECT_NEAR(sd, c.sd, 1e-4) << "n = " << c.a.size();
        EXPECT_EQ(mn, c.min) << "n = " << c.a.size();
        EXPECT_EQ(mx, c.max) << "n = " << c.a.size();
    }
}

TEST(VexuStatistics, LargeArrayAgainstTwoPassReference) {
    std::mt19937 rng(99);
    std::normal_distribution<float> dist(1000.0f, 25.0f);
    std::vector<float> a(100001);
    for (float& v : a)
        v = dist(rng);
    double sum = 0.0;
    for (float v : a)
        sum += v;
    const double mean = sum / static_cast<double>(a.size());
    double sq = 0.0;
    for (float v : a)
        sq += (v - mean) * (v - mean);
    const double sd = std::sqrt(sq / static_cast<double>(a.size() - 1));
    std::vector<float> sorted = a;
    std::sort(sorted.begin(), sorted.end());

    double gMean, gMedian, gSd;
    float gMin, gMax;
    _Statistics(a.data(), static_cast<int>(a.size()), &gMean, &gMedian, &gSd, &gMin, &gMax);
    EXPECT_NEAR(gMean, mean, 1e-9 * mean);
    EXPECT_NEAR(gSd, sd, 1e-9 * sd);
    EXPECT_EQ(gMedian, sorted[sorted.size() / 2]);
    EXPECT_EQ(gMin, sorted.front());
    EXPECT_EQ(gMax, sorted.back());
}

TEST(VexuClamping, ThresholdAndThresholdToInt) {
    struct Case {
        float v, lo, hi;
        float clamped;
        int clampedInt;
    } cases[] = {
        {300.7f, 0, 255, 255, 255}, {-3.7f, -2.5f, 10, -2.5f, -2}, // truncation of lo, not rounding
        {2.5f, 0, 10, 2.5f, 2},                                    // inside: ties to even
        {3.5f, 0, 10, 3.5f, 4},     {-1, 0, 3, 0, 0},
        {11, 0, 10.9f, 10.9f, 10},  {1e20f, 0, 3e9f, 3e9f, kIntMax}, // saturates instead of overflowing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_Threshold(c.v, c.lo, c.hi), c.clamped) << c.v << " in [" << c.lo << ", " << c.hi << "]";
        EXPECT_EQ(_ThresholdToInt(c.v, c.lo, c.hi), c.clampedInt)
            << c.v << " in [" << c.lo << ", " << c.hi << "]";
    }
}

TEST(VexuScaling, Scale) {
    struct Case {
        float outLo, outHi, v, inLo, inHi;
        double expected, tolerance;
    } cases[] = {
        {0, 1023, 5, 0, 10, 511.5, 1e-4}, // the slope is single precision
        {-1, 1, 0, 0, 10, -1.0, 0.0},     // negative results stay negative
        {0, 10, 3, 3, 3, 0.0, 0.0},       // empty input range
        {0, 10, 2, 3, 3, 0.0, 0.0},
        {0, 10, 4, 3, 3, 10.0, 0.0},
        {100, 200, -5, 0, 10, 100.0, 0.0},
        {100, 200, 15, 0, 10, 200.0, 0.0},
        {-3e38f, 3e38f, 5e-31f, 0, 1e-30f, kFloatMax, 0.0}, // limited to the float range
    };
    for (const Case& c : cases)
        EXPECT_NEAR(_Scale(c.outLo, c.outHi, c.v, c.inLo, c.inHi), c.expected, c.tolerance)
            << c.v << " from [" << c.inLo << ", " << c.inHi << "] to [" << c.outLo << ", " << c.outHi << "]";
}

TEST(VexuScaling, ScaleToType) {
    struct Case {
        PixelType type;
        float v, inLo, inHi;
        double expected;
    } cases[] = {
        {4, -2.5f, -10, 10, -2.5},
        {2, 1, 0, 2, 32767.5},
        {1, 0, 0, 10, -32768.0},
        {0, 5, 0, 10, 127.5},
        {0, 11, 0, 10, 255.0},
        {3, 11, 0, 10, 2147483648.0}, // 2^31, one above the largest int
        {3, -1, 0, 10, -2147483648.0},
        {4, -11, -10, 10, -kFloatMax},
        {4, 11, -10, 10, kFloatMax},
        {7, 3.25f, 0, 10, 3.25}, // unknown codes pass values through like floats
        {-1, 3.25f, 0, 10, 3.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(_ScaleToType(c.type, c.v, c.inLo, c.inHi), c.expected, 1e-9)
            << "type " << int{c.type} << " v " << c.v;
}

TEST(VexuScaling, ScaleToIntegerTypes) {
    struct Case {
        int (*fn)(float, float, float);
        const char* name;
        float v, inLo, inHi;
        int expected;
    } cases[] = {
        {_ScaleToUChar, "uchar", 5, 0, 10, 128}, // 127.5 rounds to the even 128
        {_ScaleToUChar, "uchar", -1, 0, 10, 0},     {_ScaleToShort, "short", 0, 0, 10, -32768},
        {_ScaleToShort, "short", 10, 0, 10, 32767}, {_ScaleToUShort, "ushort", 1, 0, 2, 32768},
        {_ScaleToInt, "int", 11, 0, 10, kIntMax}, // 2^31 saturates
        {_ScaleToInt, "int", 10, 0, 10, kIntMax},   {_ScaleToInt, "int", -1, 0, 10, kIntMin},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.v, c.inLo, c.inHi), c.expected) << c.name << " v " << c.v;
}

TEST(VexuScaling, ConvertInPlace) {
    struct Case {
        float outLo, outHi, inLo, inHi;
        std::vector<float> in, out;
    } cases[] = {
        {0, 100, 0, 10, {-1, 0, 2.5f, 10, 11}, {0, 0, 25, 100, 100}},
        {0, 10, 3, 3, {2, 3, 4}, {0, 0, 10}},
        {10, -10, -1, 1, {-1, 0, 0.5f, 1}, {10, 0, -5, -10}},
        {0, 1, 0, 1, {}, {}},
    };
    for (Case& c : cases) {
        _Convert(c.outLo, c.outHi, c.in.data(), c.inLo, c.inHi, static_cast<int>(c.in.size()));
        ASSERT_EQ(c.in.size(), c.out.size());
        for (std::size_t i = 0; i < c.in.size(); ++i)
            EXPECT_NEAR(c.in[i], c.out[i], 1e-5) << "[" << c.inLo << ", " << c.inHi << "] element " << i;
    }
}

TEST(VexuScaling, ConvertToIntInPlace) {
    struct Case {
        PixelType type;
        float inLo, inHi;
        std::vector<float> in, out;
    } cases[] = {
        {0, 0, 10, {5, 0, 12, -3, 2.5f}, {128, 0, 255, 0, 64}},
        {1, 0, 10, {5, 0, 10}, {0, -32768, 32767}}, // -0.5 rounds to the even 0
        {2, 0, 2, {1, 2}, {32768, 65535}},
        {3, 0, 10, {12, -1}, {2147483648.0f, -2147483648.0f}}, // the top is stored exactly
        {4, 0, 10, {5.25f, -7, 1e30f}, {5.25f, -7, 1e30f}},
        {9, 0, 10, {5.25f}, {5.25f}},
    };
    for (Case& c : cases) {
        _ConvertToInt(c.type, c.in.data(), c.inLo, c.inHi, static_cast<int>(c.in.size()));
        for (std::size_t i = 0; i < c.in.size(); ++i)
            EXPECT_EQ(c.in[i], c.out[i]) << "type " << int{c.type} << " element " << i;
    }
}

} // namespace
