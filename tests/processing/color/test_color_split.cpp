// Channel splits and blending of the colour engine on small pictures.
#include "CCDFile.h"
#include "CCDHeader.h"
#include "Exception.h"
#include "RGBImage.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

RGBImage engine;

QImage picture(int w, int h, const std::function<QRgb(int, int)>& f) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = f(x, y);
            uchar* p = img.scanLine(y) + 3 * x;
            p[0] = uchar(qBlue(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qRed(c));
        }
    return img;
}

int channel(const QImage& img, int x, int y, int c) { return img.constScanLine(y)[3 * x + c]; }

} // namespace

TEST(ColorSplit, ChannelValuesAndDocuments) {
    // (200, 100, 50) at the top-left, other pixels differ, odd width for padding.
    QImage img = picture(5, 3, [](int x, int y) { return x == 0 && y == 0 ? qRgb(200, 100, 50) : qRgb(x * 40, y * 60, 7); });
    struct Case {
        const char* name;
        void (RGBImage::*split)(QImage*, CCDFile*, CCDFile*, CCDFile*);
        float expect[3];
        const char* files[3];
    } cases[] = {
        {"RGB", &RGBImage::SplitRGB, {200, 100, 50}, {"new-r.fit", "new-g.fit", "new-b.fit"}},
        {"CMY", &RGBImage::SplitCMY, {55, 155, 205}, {"new-c.fit", "new-m.fit", "new-y.fit"}},
    };
    for (const Case& c : cases) {
        CCDFile d[3];
        (engine.*c.split)(&img, &d[0], &d[1], &d[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(d[i].data->GetPixel(0, 0), c.expect[i]) << c.name << " document " << i;
            EXPECT_EQ(d[i].data->Width(), 5);
            EXPECT_EQ(d[i].data->Height(), 3);
            EXPECT_EQ(d[i].header->GetString("NAXIS1", ""), "5") << c.name;
            EXPECT_EQ(d[i].header->GetString("NAXIS2", ""), "3") << c.name;
            EXPECT_EQ(d[i].header->GetString("FILENAME", ""), c.files[i]) << c.name;
            EXPECT_FALSE(d[i].header->modified) << c.name;
        }
        // The top row stays row 0.
        EXPECT_FLOAT_EQ(d[1].data->GetPixel(2, 2), c.expect[0] == 200 ? 120.0f : 135.0f) << c.name;
    }
}

TEST(ColorSplit, HueModelsFollowTheFullCircleConversions) {
    QImage img = picture(7, 4, [](int x, int y) { return qRgb(x * 36, 255 - y * 50, (x * y * 30) % 256); });
    cv::Mat src(img.height(), img.width(), CV_8UC3, img.bits(), img.bytesPerLine()), hsv, hls;
    cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV_FULL);
    cv::cvtColor(src, hls, cv::COLOR_BGR2HLS_FULL);
    CCDFile h[3], l[3];
    engine.SplitHSV(&img, &h[0], &h[1], &h[2]);
    engine.SplitHLS(&img, &l[0], &l[1], &l[2]);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            for (int i = 0; i < 3; ++i) {
                ASSERT_FLOAT_EQ(h[i].data->GetPixel(x, y), hsv.at<cv::Vec3b>(y, x)[i]) << "HSV " << i;
                ASSERT_FLOAT_EQ(l[i].data->GetPixel(x, y), hls.at<cv::Vec3b>(y, x)[i]) << "HLS " << i;
            }
}

TEST(ColorBlend, ModeCases) {
    struct Case {
        const char* name;
        int mode, amount, p, q, expected;
    } cases[] = {
        {"blend 25 % of 200 over 100", 0, 25, 200, 100, 175},
        {"blend amount 0 gives p", 0, 0, 200, 100, 200},
        {"blend amount 100 gives q", 0, 100, 200, 100, 100},
        {"filter 255 and 128", 1, 0, 255, 128, 128},
        {"filter 100 and 100", 1, 0, 100, 100, 39},
        {"subtractive filter 0 and 0", 2, 0, 0, 0, 0},
        {"subtractive filter 255 and 3", 2, 0, 255, 3, 255},
        {"subtractive filter 100 and 100", 2, 0, 100, 100, 161},
        {"lighten", 3, 0, 30, 90, 90},
        {"darken", 4, 0, 30, 90, 30},
        {"negative of 255", 5, 0, 255, 77, 178},
        {"negative of equal values", 5, 0, 77, 77, 0},
        {"add saturates", 6, 0, 200, 100, 255},
        {"subtract saturates", 7, 0, 100, 200, 0},
    };
    for (const Case& c : cases) {
        QImage a = picture(5, 2, [&](int, int) { return qRgb(c.p, c.p, c.p); });
        QImage b = picture(5, 2, [&](int, int) { return qRgb(c.q, c.q, c.q); });
        QImage r;
        engine.Blend(&a, &b, c.mode, c.amount, &r);
        ASSERT_EQ(r.size(), a.size()) << c.name;
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(channel(r, 4, 1, ch), c.expected) << c.name;
    }
}

TEST(ColorBlend, DifferentSizesAreRefusedAndNothingWritten) {
    QImage a(100, 80, QImage::Format_BGR888), b(100, 81, QImage::Format_BGR888);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    QImage r(3, 3, QImage::Format_BGR888);
    r.fill(Qt::green);
    try {
        engine.Blend(&a, &b, 0, 50, &r);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Images must be same width and height.");
    }
    EXPECT_EQ(r.size(), QSize(3, 3));
    EXPECT_EQ(r.pixelColor(1, 1), QColor(Qt::green));
}

TEST(ColorBlend, InPlaceWithItself) {
    QImage a = picture(6, 3, [](int x, int y) { return qRgb(x * 30, y * 70, 9); });
    engine.Blend(&a, &a, 5, 0, &a);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 18; ++i) ASSERT_EQ(a.constScanLine(y)[i], 0) << "negative of itself is black";
}
