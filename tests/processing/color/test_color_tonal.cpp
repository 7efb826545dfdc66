#include "Exception.h"
#include "RGBImage.h"
#include "vexu.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

namespace {

RGBImage engine;

// One row of pixels, each given as {blue, green, red}; width 5 or more pads
// the rows, and the padding byte is set so a test can see it is untouched.
QImage row(const std::vector<std::array<int, 3>>& px) {
    QImage img(static_cast<int>(px.size()), 1, QImage::Format_BGR888);
    img.fill(0);
    uchar* p = img.scanLine(0);
    for (std::size_t i = 0; i < px.size(); ++i)
        for (int c = 0; c < 3; ++c)
            p[3 * i + c] = uchar(px[i][c]);
    if (img.bytesPerLine() > 3 * img.width()) p[img.bytesPerLine() - 1] = 0x5A;
    return img;
}

std::array<int, 3> at(const QImage& img, int x, int y = 0) {
    const uchar* p = img.constScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

QImage randomPicture(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 3; ++i)
            img.scanLine(y)[i] = uchar(rng() & 255);
    return img;
}

} // namespace

TEST(ColorTonal, WorkedCases) {
    using Px = std::array<int, 3>;
    Endpoints_ defaults;
    Endpoints_ redEnds;
    redEnds.black[2] = 100;
    redEnds.white[2] = 200;
    struct Case {
        const char* name;
        std::vector<Px> in;
        std::function<void(QImage*)> op;
        std::vector<Px> out;
    } cases[] = {
        {"brightness 20 adds 20, saturating",
         {{10, 100, 250}, {0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         [&](QImage* p) { engine.AdjustBrightnessContrast(p, 20, 0, defaults); },
         {{30, 120, 255}, {20, 20, 20}, {21, 22, 23}, {24, 25, 26}, {27, 28, 29}}},
        {"red endpoints 100/200: 150 to 128",
         {{150, 150, 150}, {100, 100, 100}, {200, 200, 200}},
         [&](QImage* p) { engine.AdjustBrightnessContrast(p, 0, 0, redEnds); },
         {{150, 150, 128}, {100, 100, 0}, {200, 200, 255}}},
        {"threshold 50/200",
         {{10, 250, 120}},
         [](QImage* p) { engine.ThresholdImage(p, 0x323232, 0xC8C8C8); },
         {{50, 200, 120}}},
        {"threshold low above high ends at high",
         {{10, 250, 120}},
         [](QImage* p) { engine.ThresholdImage(p, 0xC80000, 0x64FFFF); },
         {{10, 250, 100}}},
        {"add 2.5 adds 2", {{0, 100, 254}}, [](QImage* p) { engine.AddScalar(p, 2.5f); }, {{2, 102, 255}}},
        {"add 3.5 adds 4", {{0, 100, 254}}, [](QImage* p) { engine.AddScalar(p, 3.5f); }, {{4, 104, 255}}},
        {"add -10 subtracts 10",
         {{5, 100, 254}},
         [](QImage* p) { engine.AddScalar(p, -10.0f); },
         {{0, 90, 244}}},
        {"add 300 is clamped to 255",
         {{5, 100, 0}},
         [](QImage* p) { engine.AddScalar(p, 300.0f); },
         {{255, 255, 255}}},
        {"subtract 20", {{5, 100, 254}}, [](QImage* p) { engine.SubtractScalar(p, 20.0f); }, {{0, 80, 234}}},
        {"subtract -20 adds",
         {{5, 100, 254}},
         [](QImage* p) { engine.SubtractScalar(p, -20.0f); },
         {{25, 120, 255}}},
        {"multiply 1.5", {{100, 200, 0}}, [](QImage* p) { engine.MultiplyScalar(p, 1.5f); }, {{150, 255, 0}}},
        {"divide by 2 rounds to even",
         {{5, 7, 255}},
         [](QImage* p) { engine.DivideScalar(p, 2.0f); },
         {{2, 4, 128}}},
        {"invert", {{0, 1, 255}}, [](QImage* p) { engine.Invert(p); }, {{255, 254, 0}}},
    };
    for (const Case& c : cases) {
        QImage img = row(c.in);
        c.op(&img);
        for (std::size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(at(img, int(i)), c.out[i]) << c.name << " pixel " << i;
        if (img.bytesPerLine() > 3 * img.width()) {
            EXPECT_EQ(img.constScanLine(0)[img.bytesPerLine() - 1], 0x5A) << c.name << ": padding untouched";
        }
    }
}

TEST(ColorTonal, ContrastExtremes) {
    // Mean luminance of the three pixels: (0 + 255 + 128) / 3 = 127.
    QImage flat = row({{0, 0, 0}, {255, 255, 255}, {128, 128, 128}});
    engine.AdjustBrightnessContrast(&flat, 0, -100, Endpoints_{});
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(at(flat, x), (std::array<int, 3>{127, 127, 127})) << x;

    QImage hard = row({{100, 100, 100}, {200, 200, 200}, {126, 127, 128}});
    // mean luminance (100 + 200 + 127) / 3 = 142
    engine.AdjustBrightnessContrast(&hard, 0, 100, Endpoints_{});
    EXPECT_EQ(at(hard, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(at(hard, 1), (std::array<int, 3>{255, 255, 255}));

    QImage same = randomPicture(17, 9, 1), before = same.copy();
    engine.AdjustBrightnessContrast(&same, 0, 0, Endpoints_{});
    EXPECT_EQ(same, before) << "brightness 0, contrast 0, default endpoints change nothing";
}

TEST(ColorTonal, DivideByZeroAndNonFiniteConstantsChangeNothing) {
    for (auto op : {std::function<void(QImage*)>([](QImage* p) { engine.DivideScalar(p, 0.0f); }),
                    std::function<void(QImage*)>([](QImage* p) { engine.MultiplyScalar(p, std::nanf("")); }),
                    std::function<void(QImage*)>([](QImage* p) { engine.AddScalar(p, INFINITY); })}) {
        QImage img = randomPicture(6, 4, 2), before = img.copy();
        EXPECT_THROW(op(&img), Exception);
        EXPECT_EQ(img, before);
    }
}

// The hue, lightness and saturation bytes against a plain per-pixel
// reference through the same conversions.
TEST(ColorTonal, HLSShiftWrapsTheHueAndClampsTheRest) {
    struct Case {
        int hue;
        float lightness, saturation;
    } cases[] = {{180, 0, 0}, {-180, 0, 0}, {45, 0.2f, -0.3f}, {0, 1.0f, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        QImage img = randomPicture(33, 21, 4);
        cv::Mat src(img.height(), img.width(), CV_8UC3, img.bits(), img.bytesPerLine()), hls, expected;
        cv::cvtColor(src, hls, cv::COLOR_BGR2HLS_FULL);
        for (int y = 0; y < hls.rows; ++y)
            for (int x = 0; x < hls.cols; ++x) {
                cv::Vec3b& v = hls.at<cv::Vec3b>(y, x);
                if (c.hue) v[0] = uchar(((_RoundToInt(float(v[0] + c.hue * 0.7059)) % 256) + 256) % 256);
                if (c.lightness != 0)
                    v[1] = uchar(std::clamp(_RoundToInt(float(v[1] + 255 * c.lightness)), 0, 255));
                if (c.saturation != 0)
                    v[2] = uchar(std::clamp(_RoundToInt(float(v[2] + 255 * c.saturation)), 0, 255));
            }
        cv::cvtColor(hls, expected, cv::COLOR_HLS2BGR_FULL);
        engine.AdjustHLS(&img, c.hue, c.lightness, c.saturation);
        cv::Mat got(img.height(), img.width(), CV_8UC3, img.bits(), img.bytesPerLine());
        EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0) << "hue " << c.hue;
    }
    // Hue 180 moves hue byte 200 to (200 + 127.062) mod 256 = 71, not 255.
    EXPECT_EQ(((_RoundToInt(float(200 + 180 * 0.7059)) % 256) + 256) % 256, 71);
}

TEST(ColorTonal, LookupTablePerChannel) {
    std::uint8_t table[256][3];
    for (int v = 0; v < 256; ++v) {
        table[v][0] = uchar(v / 2);
        table[v][1] = uchar(255 - v);
        table[v][2] = uchar(v);
    }
    QImage img = row({{200, 10, 77}});
    engine.ApplyLUT(&img, table);
    EXPECT_EQ(at(img, 0), (std::array<int, 3>{100, 245, 77}));
    QImage twice = randomPicture(9, 5, 6), before = twice.copy();
    engine.Invert(&twice);
    engine.Invert(&twice);
    EXPECT_EQ(twice, before);
}

TEST(ColorTonal, OneThreadGivesTheSameResultsAsAll) {
    auto run = [] {
        QImage img = randomPicture(1023, 777, 9);
        engine.AdjustBrightnessContrast(&img, 12, 35, Endpoints_{});
        engine.AdjustHLS(&img, 30, 0.1f, 0.1f);
        engine.MultiplyScalar(&img, 0.9f);
        engine.Invert(&img);
        return img;
    };
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const QImage one = run();
    cv::setNumThreads(threads);
    EXPECT_EQ(one, run());
}
