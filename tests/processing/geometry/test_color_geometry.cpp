// The colour engine's geometry on small pictures built here.
#include "Exception.h"
#include "RGBImage.h"
#include "Resample.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>
#include <string>

namespace {

RGBImage engine;

// Blue = x, green = y, red = 200: every pixel tells where it came from.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar* p = img.scanLine(y) + 3 * x;
            p[0] = uchar(x);
            p[1] = uchar(y);
            p[2] = 200;
        }
    return img;
}

const uchar* px(const QImage& img, int x, int y) { return img.constScanLine(y) + 3 * x; }

bool isColour(const QImage& img, int x, int y, QColor c) {
    const uchar* p = px(img, x, y);
    return p[0] == c.blue() && p[1] == c.green() && p[2] == c.red();
}

} // namespace

TEST(ColorGeometry, WorkedCases) {
    const QColor fill(255, 0, 0);
    struct Case {
        const char* name;
        int w, h;
        std::function<void(QImage*)> op;
        int outW, outH;
        std::function<void(const QImage&)> check;
    } cases[] = {
        {"crop (10, 20, 60, 50)", 100, 80,
         [](QImage* p) {
             TRect r{10, 20, 60, 50};
             engine.CropImage(p, &r);
         },
         50, 30, [](const QImage& p) { EXPECT_EQ(px(p, 0, 0)[0], 10); EXPECT_EQ(px(p, 0, 0)[1], 20); }},
        {"crop to an empty rectangle does nothing", 100, 80,
         [](QImage* p) {
             TRect r{10, 20, 10, 50};
             engine.CropImage(p, &r);
         },
         100, 80, nullptr},
        {"border 1/2/3/4", 10, 10, [&](QImage* p) { engine.AddBorder(p, 1, 2, 3, 4, fill); }, 17, 13,
         [&](const QImage& p) {
             EXPECT_EQ(px(p, 3, 1)[0], 0);
             EXPECT_EQ(px(p, 3, 1)[2], 200);
             EXPECT_EQ(px(p, 12, 10)[0], 9);
             for (int y = 0; y < 13; ++y)
                 for (int x = 0; x < 17; ++x) {
                     const bool frame = y == 0 || y >= 11 || x <= 2 || x >= 13;
                     ASSERT_EQ(isColour(p, x, y, fill), frame) << x << "," << y;
                 }
         }},
        {"border of 0", 10, 10, [&](QImage* p) { engine.AddBorder(p, 0, 0, 0, 0, fill); }, 10, 10,
         [](const QImage& p) { EXPECT_EQ(p, picture(10, 10)); }},
        {"shift (5, 0) with red", 20, 6, [&](QImage* p) { engine.ShiftImage(p, 5, 0, 0, 1, fill); }, 20, 6,
         [&](const QImage& p) {
             for (int y = 0; y < 6; ++y) {
                 for (int x = 0; x < 5; ++x) ASSERT_TRUE(isColour(p, x, y, fill)) << x << "," << y;
                 for (int x = 5; x < 20; ++x) ASSERT_EQ(px(p, x, y)[0], x - 5);
             }
         }},
        {"shift of the green channel only", 20, 6, [&](QImage* p) { engine.ShiftImage(p, 0, 2, 2, 0, fill); }, 20, 6,
         [&](const QImage& p) {
             EXPECT_EQ(px(p, 4, 3)[1], 1) << "green moved two rows down";
             EXPECT_EQ(px(p, 4, 3)[0], 4) << "blue stayed";
             EXPECT_EQ(px(p, 4, 0)[1], 0) << "uncovered green takes the fill's green";
         }},
        {"rotation by 90 with enlarge", 100, 50, [&](QImage* p) { engine.RotateImage(p, 0, 0, 90, 1, true, fill); },
         50, 100,
         [&](const QImage& p) {
             EXPECT_EQ(px(p, 0, 0)[0], 99) << "counter-clockwise, as the gray rotation";
             EXPECT_EQ(px(p, 0, 0)[1], 0);
         }},
        {"rotation by 0 without enlarge", 30, 20, [&](QImage* p) { engine.RotateImage(p, 15, 10, 0, 2, false, fill); },
         30, 20, [](const QImage& p) { EXPECT_EQ(p, picture(30, 20)); }},
        {"flip top to bottom twice", 30, 20,
         [](QImage* p) {
             engine.FlipTopBottom(p);
             engine.FlipTopBottom(p);
         },
         30, 20, [](const QImage& p) { EXPECT_EQ(p, picture(30, 20)); }},
        {"resize 100 x 80 to 37 x 23", 100, 80, [](QImage* p) { engine.ResizeImage(p, 37, 23, 4); }, 37, 23, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = picture(c.w, c.h);
        c.op(&img);
        ASSERT_EQ(img.size(), QSize(c.outW, c.outH));
        EXPECT_EQ(img.format(), QImage::Format_BGR888);
        if (c.check) c.check(img);
    }
}

// The point the user gives is the centre, rows counted from the top.
TEST(ColorGeometry, RotationTurnsAboutTheGivenPoint) {
    struct Case {
        double angle, cx, cy;
        int x, y;
    } cases[] = {{90, 50.5, 30.5, 40, 20}, {-90, 50.5, 30.5, 60, 40}, {90, 60.5, 20.5, 60, 20}};
    for (const Case& c : cases) {
        QImage img(101, 61, QImage::Format_BGR888);
        img.fill(Qt::black);
        img.scanLine(20)[3 * 60 + 2] = 255;
        engine.RotateImage(&img, c.cx, c.cy, c.angle, 0, false, Qt::black);
        EXPECT_EQ(px(img, c.x, c.y)[2], 255) << c.angle << " about " << c.cx << "," << c.cy;
    }
}

TEST(ColorGeometry, ResizeFilters) {
    // A flat picture stays flat under every filter, shrinking and growing:
    // the weights sum to one.
    for (int f = 0; f <= 5; ++f)
        for (QSize to : {QSize(13, 7), QSize(90, 70)}) {
            QImage img(31, 23, QImage::Format_BGR888);
            img.fill(QColor(10, 128, 250));
            engine.ResizeImage(&img, to.width(), to.height(), f);
            ASSERT_EQ(img.size(), to);
            for (int y = 0; y < to.height(); ++y)
                for (int x = 0; x < to.width(); ++x)
                    ASSERT_TRUE(isColour(img, x, y, QColor(10, 128, 250))) << "filter " << f << " at " << x << "," << y;
        }
    // The filters' own shapes.
    struct Value {
        int filter;
        double t, v;
    } values[] = {{vexresample::Triangle, 0.5, 0.5}, {vexresample::Hermite, 0.5, 0.5}, {vexresample::Bell, 1.0, 0.125},
                  {vexresample::BSpline, 0.0, 2.0 / 3.0}, {vexresample::Lanczos3, 1.0, 0.0},
                  {vexresample::Lanczos3, 0.0, 1.0}, {vexresample::Mitchell, 0.0, 8.0 / 9.0},
                  {vexresample::Mitchell, 2.0, 0.0}};
    for (const Value& v : values)
        EXPECT_NEAR(vexresample::FilterValue(v.filter, v.t), v.v, 1e-12) << v.filter << " at " << v.t;

    QImage img = picture(20, 10);
    EXPECT_THROW(engine.ResizeImage(&img, 10, 10, 6), Exception);
    EXPECT_THROW(engine.ResizeImage(&img, 0, 10, 0), Exception);
    EXPECT_EQ(img.size(), QSize(20, 10));
}

namespace {

// The plain reading of filtered resampling: each output pixel weighs every
// source pixel within the (widened) support, edge pixels replicated, the
// weights normalised; separable, in double precision.
QImage referenceResize(const QImage& src, int w, int h, int filter) {
    const auto axis = [filter](int in, int out) {
        std::vector<std::vector<std::pair<int, double>>> taps(static_cast<std::size_t>(out));
        const double scale = double(out) / in, f = std::min(scale, 1.0);
        const double support = vexresample::FilterSupport(filter) / f;
        for (int i = 0; i < out; ++i) {
            const double c = (i + 0.5) / scale - 0.5;
            double sum = 0;
            for (int j = int(std::floor(c - support)) - 1; j <= int(std::ceil(c + support)) + 1; ++j) {
                const double wgt = vexresample::FilterValue(filter, (c - j) * f);
                if (wgt == 0.0) continue;
                taps[static_cast<std::size_t>(i)].push_back({std::clamp(j, 0, in - 1), wgt});
                sum += wgt;
            }
            for (auto& t : taps[static_cast<std::size_t>(i)]) t.second /= sum;
        }
        return taps;
    };
    const auto tx = axis(src.width(), w), ty = axis(src.height(), h);
    QImage out(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                double v = 0;
                for (auto [sy, wy] : ty[static_cast<std::size_t>(y)])
                    for (auto [sx, wx] : tx[static_cast<std::size_t>(x)])
                        v += wy * wx * src.constScanLine(sy)[3 * sx + ch];
                out.scanLine(y)[3 * x + ch] = static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L));
            }
    return out;
}

} // namespace

TEST(ColorGeometry, ResizeMatchesThePlainReference) {
    QImage src(37, 29, QImage::Format_BGR888);
    unsigned s = 7;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < 3 * src.width(); ++x) {
            s = s * 1664525u + 1013904223u;
            src.scanLine(y)[x] = uchar(s >> 24);
        }
    for (int f = 0; f <= 5; ++f)
        for (QSize to : {QSize(61, 47), QSize(20, 13), QSize(37, 60), QSize(80, 15)}) {
            QImage out = src;
            engine.ResizeImage(&out, to.width(), to.height(), f);
            const QImage ref = referenceResize(src, to.width(), to.height(), f);
            for (int y = 0; y < to.height(); ++y)
                for (int x = 0; x < 3 * to.width(); ++x)
                    ASSERT_NEAR(out.constScanLine(y)[x], ref.constScanLine(y)[x], 1)
                        << "filter " << f << " to " << to.width() << "x" << to.height() << " at byte " << x << ", row "
                        << y;
        }
}
