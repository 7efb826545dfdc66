#include "Exception.h"
#include "RGBImage.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// 5 x 3 BGR picture: blue = x, green = y, red = 200. Width 5 gives rows with
// padding (15 bytes of pixels in 16), so no operation may touch the padding.
QImage picture() {
    QImage img(5, 3, QImage::Format_BGR888);
    for (int y = 0; y < 3; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < 5; ++x) {
            p[3 * x] = uchar(x);
            p[3 * x + 1] = uchar(y);
            p[3 * x + 2] = 200;
        }
        p[15] = 0x5A;
    }
    return img;
}

const uchar* px(const QImage& img, int x, int y) { return img.constScanLine(y) + 3 * x; }

RGBImage engine;

} // namespace

TEST(ColorEngine, InvertLeavesRowPaddingAlone) {
    QImage img = picture();
    engine.Invert(&img);
    EXPECT_EQ(px(img, 4, 2)[0], 251);
    EXPECT_EQ(px(img, 4, 2)[1], 253);
    EXPECT_EQ(px(img, 4, 2)[2], 55);
    EXPECT_EQ(img.constScanLine(1)[15], 0x5A);
}

TEST(ColorEngine, FillClipsAndPaintsBlack) {
    QImage img = picture();
    TRect r{3, 1, 99, 99};
    engine.FillRegion(&img, &r);
    EXPECT_EQ(px(img, 3, 1)[2], 0);
    EXPECT_EQ(px(img, 4, 2)[2], 0);
    EXPECT_EQ(px(img, 2, 1)[2], 200);
    EXPECT_EQ(px(img, 3, 0)[2], 200);
}

TEST(ColorEngine, CropAndFlips) {
    QImage img = picture();
    TRect r{1, 1, 4, 3};
    engine.CropImage(&img, &r);
    ASSERT_EQ(img.size(), QSize(3, 2));
    EXPECT_EQ(px(img, 0, 0)[0], 1);
    EXPECT_EQ(px(img, 0, 0)[1], 1);

    QImage f = picture();
    engine.FlipTopBottom(&f);
    EXPECT_EQ(px(f, 0, 0)[1], 2);
    engine.FlipLeftRight(&f);
    EXPECT_EQ(px(f, 0, 0)[0], 4);
    EXPECT_EQ(f.format(), QImage::Format_BGR888);

    QImage g = picture();
    TRect outside{10, 10, 20, 20};
    EXPECT_NO_THROW(engine.CropImage(&g, &outside)) << "an empty crop does nothing";
    EXPECT_EQ(g.size(), QSize(5, 3));
}
