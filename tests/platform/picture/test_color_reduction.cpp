// Colour reduction: fixed palettes, the exact nearest-colour search against a
// plain reference, the quantiser and error diffusion.
#include "ColorReduction.h"
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace picture;
using namespace fixtures;

namespace {

// Plain reference for the nearest palette entry: lowest index among the closest.
int nearestReference(const QList<QRgb>& palette, int r, int g, int b) {
    int best = -1, bestD = 0;
    for (int i = 0; i < palette.size(); ++i) {
        int dr = qRed(palette[i]) - r, dg = qGreen(palette[i]) - g, db = qBlue(palette[i]) - b;
        int d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

QImage flat(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(QColor(c));
    return img;
}

// Mean of each channel, red first.
std::array<double, 3> meanColor(const QImage& img0) {
    const QImage img = img0.convertToFormat(QImage::Format_BGR888);
    std::array<double, 3> sum{0, 0, 0};
    for (int y = 0; y < img.height(); ++y) {
        const uchar* p = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            sum[0] += p[3 * x + 2];
            sum[1] += p[3 * x + 1];
            sum[2] += p[3 * x];
        }
    }
    for (double& s : sum)
        s /= double(img.width()) * img.height();
    return sum;
}

TEST(ColorReduction, FixedPalettesHoldTheirLevels) {
    struct Case {
        TImageFormat format;
        int size;
        int bits;
        bool gray;
    } cases[] = {{ifBlackWhite, 2, 1, true}, {ifGray16, 16, 4, true},     {ifGray256, 256, 8, true},
                 {ifColor16, 16, 4, false},  {ifColor256, 256, 8, false}, {ifTrueColor, 0, 24, false}};
    for (const Case& c : cases) {
        const QList<QRgb> p = fixedPalette(c.format);
        EXPECT_EQ(p.size(), c.size) << int(c.format);
        EXPECT_EQ(paletteSize(c.format), c.size);
        EXPECT_EQ(bitsPerPixel(c.format), c.bits);
        EXPECT_EQ(isGray(c.format), c.gray);
        EXPECT_EQ(std::set<QRgb>(p.begin(), p.end()).size(), static_cast<std::size_t>(c.size))
            << "entries must differ";
        if (c.size) {
            EXPECT_TRUE(p.contains(qRgb(0, 0, 0)));
            EXPECT_TRUE(p.contains(qRgb(255, 255, 255)));
        }
        for (int i = 0; c.gray && i < p.size(); ++i) {
            EXPECT_EQ(qRed(p[i]), (i * 255 + (c.size - 1) / 2) / (c.size - 1))
                << int(c.format) << " level " << i;
            EXPECT_EQ(qRed(p[i]), qGreen(p[i]));
            EXPECT_EQ(qRed(p[i]), qBlue(p[i]));
        }
    }
    for (QRgb primary : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}) {
        EXPECT_TRUE(fixedPalette(ifColor16).contains(primary));
        EXPECT_TRUE(fixedPalette(ifColor256).contains(primary));
    }
}

TEST(ColorReduction, TrueColorIsAnExactCopyFromAnyInputFormat) {
    const QImage src = gradient();
    for (QImage::Format f : {QImage::Format_BGR888, QImage::Format_RGB32, QImage::Format_RGB888}) {
        const QImage in = src.convertToFormat(f);
        const QImage out = reduce(in, ifTrueColor, true, true);
        EXPECT_EQ(out.format(), QImage::Format_BGR888);
        EXPECT_TRUE(samePixels(out, src, 0, "truecolor_copy_" + std::to_string(int(f))));
    }
}

TEST(ColorReduction, GrayFormatsUseLuminance) {
    struct Case {
        QRgb color;
        int gray; // 0.299 R + 0.587 G + 0.114 B, rounded
    } cases[] = {{qRgb(255, 0, 0), 76},
                 {qRgb(0, 255, 0), 150},
                 {qRgb(0, 0, 255), 29},
                 {qRgb(10, 200, 90), 131},
                 {qRgb(255, 255, 255), 255}};
    for (const Case& c : cases) {
        const QImage out = reduce(flat(3, 2, c.color), ifGray256, false, false);
        ASSERT_EQ(out.format(), QImage::Format_Indexed8);
        EXPECT_EQ(out.pixelIndex(1, 1), c.gray) << std::hex << c.color;
        EXPECT_EQ(qRed(out.pixel(1, 1)), c.gray);
    }
    // Without dither the levels are the nearest ones; with dither a flat area
    // keeps its mean (within 1 level of a 16-level ramp over 2000 pixels).
    struct Level {
        TImageFormat format;
        int value;
        int plain;
    } levels[] = {{ifBlackWhite, 100, 0},
                  {ifBlackWhite, 160, 255},
                  {ifGray16, 8, 0},
                  {ifGray16, 9, 17},
                  {ifGray16, 200, 204}};
    for (const Level& l : levels) {
        const QImage area = flat(50, 40, qRgb(l.value, l.value, l.value));
        const QImage plain = reduce(area, l.format, false, false);
        EXPECT_NEAR(meanColor(plain)[0], l.plain, 1e-9) << int(l.format) << " " << l.value;
        EXPECT_NEAR(meanColor(reduce(area, l.format, false, true))[0], l.value, 1.0)
            << int(l.format) << " " << l.value;
    }
}

TEST(ColorReduction, MappingFindsTheNearestEntryLikeThePlainSearch) {
    // Big enough for the row-parallel path to split the work.
    const QImage src = gradient(300, 200);
    const QList<QRgb> quantized = detail::medianCut(src, 256);
    struct Case {
        const char* name;
        TImageFormat format;
        bool quantize;
        QList<QRgb> palette;
    } cases[] = {{"fixed16", ifColor16, false, fixedPalette(ifColor16)},
                 {"fixed256", ifColor256, false, fixedPalette(ifColor256)},
                 {"quantized256", ifColor256, true, quantized}};
    for (const Case& c : cases) {
        const QImage out = reduce(src, c.format, c.quantize, false);
        ASSERT_EQ(out.colorTable(), c.palette) << c.name;
        int wrong = 0;
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                QRgb s = src.pixel(x, y);
                if (out.pixelIndex(x, y) != nearestReference(c.palette, qRed(s), qGreen(s), qBlue(s)))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(ColorReduction, GridSearchOfTheDitheringLoopMatchesThePlainSearch) {
    // Probes cover the whole range dithering may reach, cell edges included.
    const QList<QRgb> quantized = detail::medianCut(gradient(120, 80), 256);
    const QList<QRgb> sparse = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(3, 3, 3),
                                qRgb(3, 3, 3)};
    for (const QList<QRgb>& palette :
         {fixedPalette(ifColor256), fixedPalette(ifColor16), quantized, sparse}) {
        detail::NearestGrid grid(palette);
        int wrong = 0;
        const int lo = -detail::kDitherSlack, hi = 255 + detail::kDitherSlack;
        for (int r = lo; r <= hi; r += 9)
            for (int g = lo; g <= hi; g += 13)
                for (int b = lo; b <= hi; b += 17)
                    if (grid.find(r, g, b) != nearestReference(palette, r, g, b)) ++wrong;
        for (int v : {lo, lo + 7, lo + 8, -1, 0, 7, 8, 255, 256, hi})
            if (grid.find(v, hi - v + lo, v) != nearestReference(palette, v, hi - v + lo, v)) ++wrong;
        EXPECT_EQ(wrong, 0) << palette.size() << " entries";
    }
}

TEST(ColorReduction, NearestSearchBreaksTiesByIndex) {
    // Two entries at the same distance from the probe, and a duplicate entry.
    const QList<QRgb> palette = {qRgb(10, 10, 10), qRgb(0, 20, 10), qRgb(20, 0, 10), qRgb(0, 20, 10)};
    const detail::NearestColor nearest(palette);
    EXPECT_EQ(nearest.find(10, 10, 10), 0);
    EXPECT_EQ(nearest.find(0, 20, 10), 1);
    EXPECT_EQ(nearest.find(10, 10, 10), nearestReference(palette, 10, 10, 10));
    const QList<QRgb> tie = {qRgb(0, 0, 0), qRgb(20, 0, 0)};
    EXPECT_EQ(detail::NearestColor(tie).find(10, 0, 0), 0);
    for (int v = 0; v < 256; v += 5)
        for (int g = 0; g < 256; g += 51)
            EXPECT_EQ(detail::NearestColor(fixedPalette(ifColor16)).find(v, g, 255 - v),
                      nearestReference(fixedPalette(ifColor16), v, g, 255 - v));
}

TEST(ColorReduction, QuantizingKeepsEveryColourOfASmallPicture) {
    struct Case {
        const char* name;
        QImage picture;
        TImageFormat format;
    } cases[] = {
        {"blocks12_in_16", blocks(12), ifColor16},
        {"blocks16_in_16", blocks(16), ifColor16},
        // Colours a step apart fall into one coarse histogram cell; they
        // must still stay apart.
        {"near_colours",
         [] {
             QImage img(16, 1, QImage::Format_BGR888);
             for (int x = 0; x < 16; ++x)
                 img.setPixel(x, 0, qRgb(100 + x % 4, 50 + x / 4, 7));
             return img;
         }(),
         ifColor16},
        {"256_colours",
         [] {
             QImage img(64, 4, QImage::Format_BGR888);
             for (int y = 0; y < 4; ++y)
                 for (int x = 0; x < 64; ++x)
                     img.setPixel(x, y, qRgb(x * 4, y * 80, (x * 7 + y) % 256));
             return img;
         }(),
         ifColor256},
    };
    for (const Case& c : cases) {
        for (bool dither : {false, true}) {
            const QImage out = reduce(c.picture, c.format, true, dither);
            EXPECT_LE(out.colorCount(), paletteSize(c.format));
            EXPECT_TRUE(samePixels(out.convertToFormat(QImage::Format_BGR888), c.picture, 0,
                                   std::string("exact_") + c.name + (dither ? "_dither" : "")));
        }
    }
}

TEST(ColorReduction, QuantizedPaletteFitsThePictureBetterThanTheFixedOne) {
    const QImage src = gradient(120, 80);
    // Mean absolute channel error, at most. The gradient fills the red-green
    // square: 16 entries split it into cells about 64 levels wide, whose mean
    // error is near 16 in red and green; 256 entries make the cells 16 wide.
    struct Case {
        TImageFormat format;
        double quantizedMean;
    } cases[] = {{ifColor256, 4.0}, {ifColor16, 15.0}};
    for (const Case& c : cases) {
        const QImage q = reduce(src, c.format, true, false);
        const QImage f = reduce(src, c.format, false, false);
        EXPECT_LE(q.colorCount(), paletteSize(c.format));
        EXPECT_GE(q.colorCount(), paletteSize(c.format) / 2) << "a gradient should use most of the palette";
        const double qm = diff(q, src).meanAbs, fm = diff(f, src).meanAbs;
        EXPECT_LE(qm, c.quantizedMean) << int(c.format) << " fixed " << fm;
        EXPECT_LT(qm, fm / 2) << int(c.format);
    }
}

TEST(ColorReduction, DitheringKeepsTheMeanColourOfFlatAreas) {
    struct Case {
        TImageFormat format;
        bool quantize;
        QRgb color;
        double tolerance; // per channel, in levels, over 60 x 50 pixels
    } cases[] = {
        {ifColor16, false, qRgb(255, 128, 0), 3.0},
        {ifColor16, false, qRgb(60, 90, 200), 3.0},
        {ifColor256, false, qRgb(27, 140, 77), 2.0},
    };
    for (const Case& c : cases) {
        const QImage area = flat(60, 50, c.color);
        const auto plain = meanColor(reduce(area, c.format, c.quantize, false));
        const auto dithered = meanColor(reduce(area, c.format, c.quantize, true));
        const int want[3] = {qRed(c.color), qGreen(c.color), qBlue(c.color)};
        double plainErr = 0, ditherErr = 0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(dithered[static_cast<std::size_t>(k)], want[k], c.tolerance)
                << std::hex << c.color << " channel " << k;
            plainErr += std::abs(plain[static_cast<std::size_t>(k)] - want[k]);
            ditherErr += std::abs(dithered[static_cast<std::size_t>(k)] - want[k]);
        }
        EXPECT_LT(ditherErr, plainErr) << std::hex << c.color;
    }
}

} // namespace
