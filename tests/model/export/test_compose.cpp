// The RGB, CMY, HLS and HSV composers: golden pixels from small frames,
// weights, per-frame curves, frames of different sizes, and their errors.
#include "ExportFixtures.h"

#include "CCDExport.h"
#include "Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace exporttest;

namespace {

struct Rgb {
    int r, g, b;
};

int byteOf(double unit) {
    return static_cast<int>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

// Textbook conversions on 8-bit channels, hue 0..255 once round the circle
// (255 is red again, as in OpenCV's full-range conversions back to colour).
Rgb hsvToRgb(int h8, int s8, int v8) {
    const double h = h8 * 6.0 / 255.0, s = s8 / 255.0, v = v8 / 255.0;
    const int i = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double c[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return {byteOf(c[i][0]), byteOf(c[i][1]), byteOf(c[i][2])};
}

Rgb hlsToRgb(int h8, int l8, int s8) {
    const double h = h8 / 255.0, l = l8 / 255.0, s = s8 / 255.0;
    if (s8 == 0) return {byteOf(l), byteOf(l), byteOf(l)};
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const auto channel = [&](double t) {
        t -= std::floor(t);
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    return {byteOf(channel(h + 1.0 / 3)), byteOf(channel(h)), byteOf(channel(h - 1.0 / 3))};
}

using Composer = void (*)(const CCDFile*, const CCDFile*, const CCDFile*, const float*, QImage*);

struct Model {
    const char* name;
    Composer compose;
    std::function<Rgb(int, int, int)> reference;
    int tolerance;
};

std::ostream& operator<<(std::ostream& os, const Model& m) {
    return os << m.name;
}

const Model kModels[] = {
    {"RGB", &CCDExport::ComposeRGB,
     [](int a, int b, int c) {
         return Rgb{a, b, c};
     },
     0},
    {"CMY", &CCDExport::ComposeCMY,
     [](int a, int b, int c) {
         return Rgb{255 - a, 255 - b, 255 - c};
     },
     0},
    {"HLS", &CCDExport::ComposeHLS, &hlsToRgb, 1},
    {"HSV", &CCDExport::ComposeHSV, &hsvToRgb, 1},
};

// A frame whose stretch 0..255 makes the display byte the pixel value.
std::unique_ptr<CCDFile> frame(int w, int h, const std::vector<float>& px) {
    return makeDoc(w, h, px, 0.0f, 255.0f);
}

QImage expectedPicture(const Model& m, int w, int h, const std::function<Rgb(int x, int y)>& channels) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb a = channels(x, y);
            const Rgb c = m.reference(a.r, a.g, a.b);
            img.setPixel(x, y, qRgb(c.r, c.g, c.b));
        }
    return img;
}

class Compose : public ::testing::TestWithParam<Model> {};

TEST_P(Compose, GoldenPixelsOfSmallFrames) {
    const Model& m = GetParam();
    // 300 lies above the white point and gives 255; 127.5 rounds to 128.
    auto f1 = frame(3, 2, {0, 100, 255, 300, 127.5f, 64});
    auto f2 = frame(3, 2, {10, 20, 30, 40, 200, 255});
    auto f3 = frame(3, 2, {255, 0, 128, 7, 90, 180});
    const int a1[] = {0, 100, 255, 255, 128, 64};
    const int a2[] = {10, 20, 30, 40, 200, 255};
    const int a3[] = {255, 0, 128, 7, 90, 180};
    const float weights[3] = {1, 1, 1};
    QImage result(40, 40, QImage::Format_ARGB32); // replaced, whatever it was
    m.compose(f1.get(), f2.get(), f3.get(), weights, &result);
    EXPECT_EQ(result.format(), QImage::Format_BGR888);
    const QImage expected = expectedPicture(m, 3, 2, [&](int x, int y) {
        const int k = y * 3 + x;
        return Rgb{a1[k], a2[k], a3[k]};
    });
    EXPECT_TRUE(samePixels(result, expected, std::string("golden-") + m.name, m.tolerance));
}

// Frames of other sizes are each read at their own (x, y), so no row drifts.
TEST_P(Compose, FramesOfDifferentSizesKeepTheirPositions) {
    const Model& m = GetParam();
    const auto coded = [](int w, int h, int offset) {
        std::vector<float> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.push_back(static_cast<float>(offset + 10 * y + x));
        return v;
    };
    auto wide = frame(4, 3, coded(4, 3, 0));
    auto narrow = frame(3, 4, coded(3, 4, 50));
    auto low = frame(5, 2, coded(5, 2, 100));
    const float weights[3] = {1, 1, 1};
    QImage result;
    m.compose(wide.get(), narrow.get(), low.get(), weights, &result);
    ASSERT_EQ(result.size(), QSize(3, 2));
    const QImage expected = expectedPicture(m, 3, 2, [](int x, int y) {
        const int v = 10 * y + x;
        return Rgb{v, 50 + v, 100 + v};
    });
    EXPECT_TRUE(samePixels(result, expected, std::string("sizes-") + m.name, m.tolerance));
}

// Each frame's weight, stretch and current curve apply; its dither,
// inversion and palette do not.
TEST_P(Compose, WeightsStretchAndCurvesOfEachFrame) {
    const Model& m = GetParam();
    auto f1 = frame(4, 1, {0, 100, 255, 51});
    auto f2 = frame(4, 1, {0, 10, 60, 100});
    // Black point below zero: a weight of 0 reads as a pixel of 0, byte 100.
    auto f3 = makeDoc(4, 1, {5, 50, 500, 155}, -100.0f, 155.0f);
    for (CCDFile* f : {f1.get(), f2.get(), f3.get()}) {
        f->dither = 1;
        f->invert = 1;
        f->palette = 6;
    }
    f1->curve = tcUserDefined;
    for (int i = 0; i < 256; ++i)
        f1->data->curves[tcUserDefined]->lut[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 2);
    f2->curve = tcUserDefined;
    for (int i = 0; i < 256; ++i)
        f2->data->curves[tcUserDefined]->lut[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(255 - i);
    const float weights[3] = {0.5f, 2.0f, 0.0f};
    QImage result;
    m.compose(f1.get(), f2.get(), f3.get(), weights, &result);
    // f1: 0, 50, 127.5 -> 128 (ties to even), 25.5 -> 26, then halved by its curve.
    const int a1[] = {0, 25, 64, 13};
    // f2: 0, 20, 120, 200, then reversed by its curve.
    const int a2[] = {255, 235, 135, 55};
    const QImage expected = expectedPicture(m, 4, 1, [&](int x, int) { return Rgb{a1[x], a2[x], 100}; });
    EXPECT_TRUE(samePixels(result, expected, std::string("weights-") + m.name, m.tolerance));
}

INSTANTIATE_TEST_SUITE_P(Models, Compose, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixed points of the hue convention, independent of the reference formulas.
TEST(ComposeConverted, HueRunsOnceRoundTheCircle) {
    const struct {
        Composer compose;
        int a1, a2, a3;
        Rgb expected;
    } cases[] = {
        {&CCDExport::ComposeHSV, 0, 255, 255, {255, 0, 0}},   // hue 0: red
        {&CCDExport::ComposeHSV, 85, 255, 255, {0, 255, 0}},  // a third round: green
        {&CCDExport::ComposeHSV, 170, 255, 255, {0, 0, 255}}, // two thirds: blue
        {&CCDExport::ComposeHSV, 255, 255, 255, {255, 0, 0}}, // round again: red
        {&CCDExport::ComposeHSV, 200, 0, 77, {77, 77, 77}},   // no saturation: gray of the value
        {&CCDExport::ComposeHLS, 0, 128, 255, {255, 1, 1}},   // full saturation, mid lightness
        {&CCDExport::ComposeHLS, 85, 128, 255, {1, 255, 1}},
        {&CCDExport::ComposeHLS, 170, 128, 255, {1, 1, 255}},
        {&CCDExport::ComposeHLS, 50, 255, 255, {255, 255, 255}}, // full lightness: white
        {&CCDExport::ComposeHLS, 50, 0, 255, {0, 0, 0}},         // no lightness: black
    };
    const float weights[3] = {1, 1, 1};
    for (const auto& c : cases) {
        auto f1 = frame(1, 1, {static_cast<float>(c.a1)});
        auto f2 = frame(1, 1, {static_cast<float>(c.a2)});
        auto f3 = frame(1, 1, {static_cast<float>(c.a3)});
        QImage result;
        c.compose(f1.get(), f2.get(), f3.get(), weights, &result);
        const QRgb p = result.pixel(0, 0);
        EXPECT_NEAR(qRed(p), c.expected.r, 1) << c.a1 << "," << c.a2 << "," << c.a3;
        EXPECT_NEAR(qGreen(p), c.expected.g, 1) << c.a1 << "," << c.a2 << "," << c.a3;
        EXPECT_NEAR(qBlue(p), c.expected.b, 1) << c.a1 << "," << c.a2 << "," << c.a3;
    }
}

TEST(ComposeDirect, AtTheWhitePointRgbIsWhiteAndCmyBlack) {
    auto f = makeDoc(2, 1, {500, 900}, 10.0f, 500.0f);
    const float weights[3] = {1, 1, 1};
    QImage rgb, cmy;
    CCDExport::ComposeRGB(f.get(), f.get(), f.get(), weights, &rgb);
    CCDExport::ComposeCMY(f.get(), f.get(), f.get(), weights, &cmy);
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(rgb.pixel(x, 0), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(cmy.pixel(x, 0), qRgb(0, 0, 0)) << x;
    }
}

TEST(ComposeDirect, ResultTakesTheSmallestWidthAndHeight) {
    auto a = makeDoc(300, 200, std::vector<float>(300 * 200, 1.0f), 0.0f, 1.0f);
    auto b = makeDoc(320, 240, std::vector<float>(320 * 240, 1.0f), 0.0f, 1.0f);
    auto c = makeDoc(400, 300, std::vector<float>(400 * 300, 1.0f), 0.0f, 1.0f);
    const float weights[3] = {1, 1, 1};
    QImage result;
    CCDExport::ComposeRGB(c.get(), b.get(), a.get(), weights, &result);
    EXPECT_EQ(result.size(), QSize(300, 200));
}

TEST(Compose, BadArgumentsThrowAndLeaveTheResult) {
    auto good = frame(2, 2, {1, 2, 3, 4});
    CCDFile empty;
    const float weights[3] = {1, 1, 1};
    const struct {
        const char* label;
        const CCDFile* second;
        const float* weights;
        bool result;
    } cases[] = {
        {"frame without pixels", &empty, weights, true},
        {"no frame", nullptr, weights, true},
        {"no weights", good.get(), nullptr, true},
        {"no result", good.get(), weights, false},
    };
    for (const Model& m : kModels)
        for (const auto& c : cases) {
            QImage result(5, 5, QImage::Format_BGR888);
            EXPECT_THROW(m.compose(good.get(), c.second, good.get(), c.weights, c.result ? &result : nullptr),
                         Exception)
                << m.name << ": " << c.label;
            EXPECT_EQ(result.size(), QSize(5, 5)) << m.name << ": " << c.label;
        }
}

} // namespace
