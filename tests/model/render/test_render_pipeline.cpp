// Rendering gray documents: the optimised loops against the plain per-pixel
// path, and the behaviour at the ends of the stretch, of rounding and of the
// error diffusion.
#include "RenderFixtures.h"

#include "Exception.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

using namespace rendertest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Values spread over and beyond low..high, with the awkward ones mixed in:
// the ends themselves and their neighbours, blanks, infinities, ties.
std::vector<float> mixedPixels(int n, float low, float high, unsigned seed) {
    std::mt19937 rng(seed);
    const double lo = std::min(low, high), hi = std::max(low, high);
    const double span = std::isfinite(hi - lo) && hi > lo ? hi - lo : 1.0;
    std::uniform_real_distribution<double> dist(lo - 0.2 * span, hi + 0.2 * span);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = static_cast<float>(dist(rng));
    const float special[] = {low,
                             high,
                             std::nextafter(low, -kInf),
                             std::nextafter(low, kInf),
                             std::nextafter(high, -kInf),
                             std::nextafter(high, kInf),
                             kNaN,
                             kInf,
                             -kInf,
                             0.0f,
                             static_cast<float>(lo + span * 127.5 / 255.0),
                             static_cast<float>(lo + span * 0.5 / 255.0)};
    for (std::size_t i = 0; i < v.size(); i += 7)
        v[i] = special[(i / 7) % std::size(special)];
    return v;
}

struct PipelineCase {
    const char* name;
    int w, h;
    float low, high;
    Display display;
};

const PipelineCase kPipelineCases[] = {
    {"linear_gray_odd_width", 37, 23, 100.0f, 900.0f, {0, 0, 0, 0}},
    {"log_thermo_inverted", 37, 23, 100.0f, 900.0f, {1, 1, 0, 1}},
    {"gamma_red_diffused", 37, 23, -50.0f, 3.0e4f, {4, 6, 1, 0}},
    {"sqrt_flow_diffused_inverted", 33, 19, 0.0f, 1.0f, {2, 12, 1, 1}},
    {"many_rows_parallel", 301, 257, 1000.0f, 1200.0f, {3, 20, 0, 0}},
    {"many_rows_diffused", 301, 257, 1000.0f, 1200.0f, {0, 15, 1, 0}},
    {"low_equals_high", 29, 17, 500.0f, 500.0f, {0, 0, 0, 0}},
    {"low_equals_high_diffused", 29, 17, 500.0f, 500.0f, {0, 0, 1, 0}},
    {"low_above_high", 29, 17, 800.0f, 200.0f, {0, 0, 0, 0}},
    {"low_above_high_diffused", 29, 17, 800.0f, 200.0f, {0, 0, 1, 0}},
    {"range_of_a_few_ulps", 31, 31, 1.0f, 1.0000005f, {0, 0, 0, 0}},
    {"negative_range", 31, 31, -1.0e6f, -2.0e3f, {0, 9, 0, 1}},
    {"widest_range", 31, 31, -FLT_MAX, FLT_MAX, {0, 0, 0, 0}},
    {"infinite_black_point", 31, 31, -kInf, 10.0f, {0, 0, 0, 0}},
    {"infinite_black_point_diffused", 31, 31, -kInf, 10.0f, {0, 0, 1, 0}},
    {"dither_byte_two_rounds", 31, 31, 0.0f, 100.0f, {0, 0, 2, 0}},
    {"invert_byte_two_does_not_invert", 31, 31, 0.0f, 100.0f, {0, 4, 0, 2}},
    {"curve_out_of_range", 31, 31, 0.0f, 100.0f, {9, 7, 0, 0}},
    {"palette_out_of_range", 31, 31, 0.0f, 100.0f, {0, 200, 0, 0}},
    {"range_of_a_few_ulps_diffused", 31, 31, 1.0f, 1.0000005f, {0, 0, 1, 0}},
    {"negative_range_diffused", 31, 31, -1.0e6f, -2.0e3f, {0, 9, 1, 1}},
    {"wide_rows_diffused", 1031, 7, 100.0f, 900.0f, {0, 0, 1, 0}},
    {"wide_rows_diffused_sqrt", 770, 5, -3.0f, 40.0f, {2, 3, 1, 0}},
    {"one_pixel", 1, 1, 0.0f, 100.0f, {0, 0, 0, 0}},
    {"one_pixel_diffused", 1, 1, 0.0f, 100.0f, {0, 0, 1, 0}},
    {"one_column", 1, 40, 0.0f, 100.0f, {0, 13, 0, 0}},
};

void PrintTo(const PipelineCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderMatchesPerPixel : public ::testing::TestWithParam<PipelineCase> {};

} // namespace

TEST_P(RenderMatchesPerPixel, Render) {
    const PipelineCase& c = GetParam();
    const auto f = makeDoc(c.w, c.h, mixedPixels(c.w * c.h, c.low, c.high, 7), c.low, c.high, c.display);
    const CCDRender r;
    QImage picture;
    r.Render(f.get(), 0, 0, &picture);
    EXPECT_TRUE(samePixels(picture, referenceRender(r, *f), std::string(c.name) + "-render"));
}

TEST_P(RenderMatchesPerPixel, RenderToDIB) {
    const PipelineCase& c = GetParam();
    const auto f = makeDoc(c.w, c.h, mixedPixels(c.w * c.h, c.low, c.high, 11), c.low, c.high, c.display);
    const CCDRender r;
    EXPECT_TRUE(samePixels(r.RenderToDIB(f.get(), 5), referenceRender(r, *f), std::string(c.name) + "-dib"));
}

// The region preview with a stretch and curve of its own, over a rectangle
// reaching past every side of the image.
TEST_P(RenderMatchesPerPixel, RenderRegionOverlappingEveryEdge) {
    const PipelineCase& c = GetParam();
    const auto f = makeDoc(c.w, c.h, mixedPixels(c.w * c.h, c.low, c.high, 13), 0.0f, 1.0f, c.display);
    const CCDRender r;
    StretchState s;
    s.lowValue = c.low;
    s.highValue = c.high;
    std::uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = static_cast<std::uint8_t>((i * 7 + 3) % 256); // no curve of the store's
    const int x0 = -3, y0 = -2, x1 = c.w + 4, y1 = c.h + 1;
    EXPECT_TRUE(samePixels(r.RenderRegion(f.get(), x0, y0, x1, y1, s, lut),
                           referenceRegion(r, *f, x0, y0, x1, y1, s, lut), std::string(c.name) + "-region"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderMatchesPerPixel, ::testing::ValuesIn(kPipelineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Render, EveryStretchModeMatchesPerPixel) {
    const int w = 64, h = 48;
    std::vector<float> px(static_cast<std::size_t>(w * h));
    std::mt19937 rng(3);
    std::gamma_distribution<float> sky(2.0f, 300.0f); // a skewed, sky-like spread
    for (float& v : px)
        v = 1000.0f + sky(rng);
    for (int dither = 0; dither <= 1; ++dither)
        for (std::uint8_t mode = 0; mode <= 5; ++mode) {
            auto f = makeDoc(w, h, px, 0.0f, 0.0f, {1, 16, dither, 0});
            f->data->SetStretchMode(mode);
            const CCDRender r;
            QImage picture;
            r.Render(f.get(), 0, 0, &picture);
            EXPECT_TRUE(
                samePixels(picture, referenceRender(r, *f),
                           "stretch-mode-" + std::to_string(mode) + "-dither-" + std::to_string(dither)));
        }
}

// Gray levels of single-row documents drawn with the gray palette and the
// linear curve, black point 0 and white point 255 (so a pixel's value is its
// scaled value).
struct LevelCase {
    const char* name;
    std::vector<float> pixels;
    float low, high;
    int dither, invert;
    std::vector<int> levels;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(RenderLevels, GrayLevels) {
    const LevelCase& c = GetParam();
    const int w = static_cast<int>(c.pixels.size());
    const auto f = makeDoc(w, 1, c.pixels, c.low, c.high, {0, 0, c.dither, c.invert});
    const CCDRender r;
    QImage picture;
    r.Render(f.get(), 0, 0, &picture);
    EXPECT_EQ(grayRow(picture, 0), c.levels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderLevels,
    ::testing::Values(
        LevelCase{"ties_go_to_even",
                  {127.5f, 126.5f, 100.5f, 101.5f, 0.5f, 254.5f},
                  0,
                  255,
                  0,
                  0,
                  {128, 126, 100, 102, 0, 254}},
        LevelCase{
            "invert_draws_high_black_and_low_white", {0, 50, 100, 150}, 50, 100, 0, 1, {255, 255, 0, 0}},
        LevelCase{"invert_reverses_the_palette", {0, 1, 128, 254}, 0, 255, 0, 1, {255, 254, 127, 1}},
        LevelCase{"low_equals_high", {499, 500, 501, 1e9f}, 500, 500, 0, 0, {0, 0, 255, 255}},
        LevelCase{
            "low_above_high", {100, 199, 200, 500, 799, 800, 900}, 800, 200, 0, 0, {0, 0, 0, 0, 0, 255, 255}},
        LevelCase{"blank_pixel_draws_black", {kNaN, 200, kNaN}, 0, 255, 0, 0, {0, 200, 0}},
        LevelCase{"white_area_diffuses_to_255_254",
                  {300, 300, 300, 300, 300},
                  0,
                  255,
                  1,
                  0,
                  {255, 254, 255, 254, 255}},
        LevelCase{"black_area_diffuses_to_0", {-5, -5, -5, -5}, 0, 255, 1, 0, {0, 0, 0, 0}},
        LevelCase{"exactly_100_stays_100", {100, 100, 100, 100}, 0, 255, 1, 0, {100, 100, 100, 100}},
        LevelCase{"exactly_101_alternates_102_100",
                  {101, 101, 101, 101, 101},
                  0,
                  255,
                  1,
                  0,
                  {102, 100, 102, 100, 102}},
        // A blank pixel neither takes nor gives error.
        LevelCase{"blank_pixel_leaves_the_carry", {101, kNaN, 101, 101}, 0, 255, 1, 0, {102, 0, 100, 102}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same picture on one thread as on all of them, rounded and diffused.
TEST(Render, OneThreadDrawsWhatAllThreadsDraw) {
    const int w = 515, h = 203;
    for (int dither = 0; dither <= 1; ++dither) {
        const auto f = makeDoc(w, h, mixedPixels(w * h, -20.0f, 5000.0f, 5), -20.0f, 5000.0f, {1, 10, dither, 0});
        const CCDRender r;
        QImage all, one;
        r.Render(f.get(), 0, 0, &all);
        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        r.Render(f.get(), 0, 0, &one);
        cv::setNumThreads(threads);
        EXPECT_TRUE(samePixels(one, all, "threads-dither-" + std::to_string(dither)));
    }
}

TEST(Render, CarryRunsOnFromRowToRow) {
    // 3 x 2 white area: the 255, 254 sequence runs in row-major order.
    const auto f = makeDoc(3, 2, std::vector<float>(6, 1000.0f), 0, 255, {0, 0, 1, 0});
    const CCDRender r;
    QImage picture;
    r.Render(f.get(), 0, 0, &picture);
    EXPECT_EQ(grayRow(picture, 0), (std::vector<int>{255, 254, 255}));
    EXPECT_EQ(grayRow(picture, 1), (std::vector<int>{254, 255, 254}));
}

TEST(Render, CarrySurvivesASlopeThatOverflows) {
    // Black and white points a few denormals apart: 255 / (high - low) is
    // past the float range. The bright pixel must not leave a carry that
    // paints every later pixel white.
    const float high = 1e-44f;
    const auto f = makeDoc(4, 1, {high, -1.0f, -1.0f, high}, 0.0f, high, {0, 0, 1, 0});
    const CCDRender r;
    QImage picture;
    r.Render(f.get(), 0, 0, &picture);
    EXPECT_EQ(grayRow(picture, 0), (std::vector<int>{255, 0, 0, 255}));
}

TEST(Render, DiffusedUniformAreaAveragesToItsScaledValue) {
    const int n = 1000;
    for (float s : {0.3f, 37.25f, 128.7f, 254.9f}) {
        const auto f = makeDoc(n, 1, std::vector<float>(n, s), 0, 255, {0, 0, 1, 0});
        const CCDRender r;
        QImage picture;
        r.Render(f.get(), 0, 0, &picture);
        const std::vector<int> row = grayRow(picture, 0);
        const double mean = std::accumulate(row.begin(), row.end(), 0.0) / n;
        // The carry stays within [-1, 0], so the sum is off by at most one level.
        EXPECT_NEAR(mean, s, 1.0 / n + 1e-6) << "scaled value " << s;
    }
}

TEST(Render, ResizesAnyPictureToTheDocument) {
    const auto f = makeDoc(5, 3, std::vector<float>(15, 50.0f), 0, 100);
    const CCDRender r;
    QImage picture(40, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    r.Render(f.get(), 0, 0, &picture);
    EXPECT_EQ(picture.format(), QImage::Format_BGR888);
    EXPECT_EQ(picture.size(), QSize(5, 3));
    EXPECT_TRUE(samePixels(picture, referenceRender(r, *f), "resized"));
}

TEST(Render, PictureSharedElsewhereIsNotOverwritten) {
    const auto f = makeDoc(4, 4, std::vector<float>(16, 100.0f), 0, 100);
    const CCDRender r;
    QImage picture(4, 4, QImage::Format_BGR888);
    picture.fill(Qt::blue);
    const QImage kept = picture; // e.g. the copy a preview holds
    r.Render(f.get(), 0, 0, &picture);
    EXPECT_EQ(kept.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::white));
}

TEST(Render, FirstColumnAndRowTakePixelsFromTheStart) {
    // Rows from firstRow hold the pixels in linear order from index 0, each
    // row written from its first byte; what is left is black.
    const auto f = makeDoc(4, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, 0, 255);
    const CCDRender r;
    QImage picture;
    r.Render(f.get(), 1, 1, &picture);
    EXPECT_EQ(grayRow(picture, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(grayRow(picture, 1), (std::vector<int>{10, 20, 30, 0}));
    EXPECT_EQ(grayRow(picture, 2), (std::vector<int>{40, 50, 60, 0}));
    r.Render(f.get(), -5, 99, &picture); // past the picture: nothing drawn, nothing read
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(grayRow(picture, y), (std::vector<int>{0, 0, 0, 0}));
}

TEST(Render, DocumentWithoutPixelsGivesNullPicture) {
    CCDFile f;
    const CCDRender r;
    QImage picture(3, 3, QImage::Format_BGR888);
    r.Render(&f, 0, 0, &picture);
    EXPECT_TRUE(picture.isNull());
    EXPECT_TRUE(r.RenderToDIB(&f, 5).isNull());
    StretchState s;
    s.lowValue = -1.0f; // 0.0 scales to 255: white
    s.highValue = 0.0f;
    const QImage region = r.RenderRegion(&f, 0, 0, 2, 1, s, nullptr);
    EXPECT_EQ(grayRow(region, 0), (std::vector<int>{255, 255}));
}

TEST(RenderToDIB, PaletteFormatsGoThroughTheReducer) {
    const auto f = makeDoc(3, 2, {0, 1, 2, 3, 4, 5}, 0, 5, {0, 6, 0, 0});
    const CCDRender r;
    static QImage seen;
    static int seenFormat = -1;
    const auto reducer = [](const QImage& trueColor, std::uint8_t format) {
        seen = trueColor;
        seenFormat = format;
        return QImage(1, 1, QImage::Format_Indexed8);
    };
    const QImage out = r.RenderToDIB(f.get(), 4, reducer);
    EXPECT_EQ(out.format(), QImage::Format_Indexed8);
    EXPECT_EQ(seenFormat, 4);
    EXPECT_TRUE(samePixels(seen, referenceRender(r, *f), "reducer-input"));
    EXPECT_THROW(r.RenderToDIB(f.get(), 2), Exception);
    EXPECT_THROW(r.RenderToDIB(f.get(), 6, reducer), Exception);
}

TEST(RenderRegion, ShapesAndOutsidePixels) {
    // 2 x 2 image; stretch 0..10 so the 0.0 of outside positions is black,
    // unless the black point lies above 0.
    const auto f = makeDoc(2, 2, {10, 5, 10, 10}, 0, 1, {0, 0, 0, 0});
    const CCDRender r;
    std::uint8_t identity[256];
    for (int i = 0; i < 256; ++i)
        identity[i] = static_cast<std::uint8_t>(i);
    StretchState s;
    s.lowValue = 0.0f;
    s.highValue = 10.0f;
    const QImage img = r.RenderRegion(f.get(), 1, -1, 3, 2, s, identity);
    ASSERT_EQ(img.size(), QSize(2, 3));
    EXPECT_EQ(img.format(), QImage::Format_BGR888);
    EXPECT_EQ(grayRow(img, 0), (std::vector<int>{0, 0}));
    EXPECT_EQ(grayRow(img, 1), (std::vector<int>{128, 0})); // 5.0 -> 127.5 -> 128
    EXPECT_EQ(grayRow(img, 2), (std::vector<int>{255, 0}));

    s.lowValue = -10.0f; // 0.0 now scales to 127.5 -> 128
    const QImage away = r.RenderRegion(f.get(), 50, 50, 53, 51, s, nullptr);
    EXPECT_EQ(grayRow(away, 0), (std::vector<int>{128, 128, 128}));

    EXPECT_TRUE(r.RenderRegion(f.get(), 2, 0, 2, 2, s, identity).isNull());
    EXPECT_TRUE(r.RenderRegion(f.get(), 0, 2, 2, 1, s, identity).isNull());
}
