// Small documents built in the tests, and the plain per-pixel renderer the
// optimised loops are held against.
#pragma once

#include "CCDData.h"
#include "CCDFile.h"
#include "CCDRender.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rendertest {

struct Display {
    int curve = 0;
    int palette = 0;
    int dither = 0;
    int invert = 0;
};

// A document holding the given pixels row by row, its histogram made and the
// black and white points set to low and high.
inline std::unique_ptr<CCDFile> makeDoc(int w, int h, const std::vector<float>& px, float low, float high,
                                        Display d = {}) {
    auto f = std::make_unique<CCDFile>();
    EXPECT_TRUE(f->data->Allocate(w, h, 0.0f, true));
    EXPECT_EQ(px.size(), static_cast<std::size_t>(w) * h);
    std::copy(px.begin(), px.end(), f->data->Pixels());
    f->data->ComputeHistogram();
    f->data->stretch.lowValue = low;
    f->data->stretch.highValue = high;
    // Raw bytes, not SetDisplay: the renderer must cope with any of them.
    f->curve = static_cast<std::uint8_t>(d.curve);
    f->palette = static_cast<std::uint8_t>(d.palette);
    f->dither = static_cast<std::uint8_t>(d.dither);
    f->invert = static_cast<std::uint8_t>(d.invert);
    return f;
}

inline PaletteEntry colourOf(const CCDRender& r, const CCDFile& f, const std::uint8_t* lut, int b) {
    const int c = lut[b];
    return r.GetPalette(f.palette)[static_cast<std::size_t>(f.invert == 1 ? 255 - c : c)];
}

inline void putPixel(QImage& img, int x, int y, const PaletteEntry& e) {
    std::uint8_t* p = img.scanLine(y) + 3 * x;
    p[0] = e.blue;
    p[1] = e.green;
    p[2] = e.red;
}

// Pixel by pixel through the pixel store's own byte conversion, one carry
// for the whole picture.
inline QImage referenceRender(const CCDRender& r, const CCDFile& f) {
    const CCDData& d = *f.data;
    QImage img(d.Width(), d.Height(), QImage::Format_BGR888);
    const std::uint8_t* lut = d.GetCurve(f.curve).lut.data();
    float carry = 0.0f;
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x)
            putPixel(img, x, y, colourOf(r, f, lut, d.ToDisplayByte(y * d.Width() + x, f.dither, &carry)));
    return img;
}

inline QImage referenceRegion(const CCDRender& r, const CCDFile& f, int x0, int y0, int x1, int y1,
                              StretchState s, const std::uint8_t* lut) {
    QImage img(x1 - x0, y1 - y0, QImage::Format_BGR888);
    float carry = 0.0f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            putPixel(img, x - x0, y - y0, colourOf(r, f, lut, f.data->ToByte(x, y, s, f.dither, &carry)));
    return img;
}

// Compares the pixel bytes (not the row padding). On a difference both
// pictures are written to test-output/render/ in the build folder.
inline ::testing::AssertionResult samePixels(const QImage& actual, const QImage& expected,
                                             const std::string& name) {
    if (actual.size() != expected.size() || actual.format() != expected.format())
        return ::testing::AssertionFailure()
               << name << ": size or format differs (" << actual.width() << "x" << actual.height()
               << " against " << expected.width() << "x" << expected.height() << ")";
    for (int y = 0; y < actual.height(); ++y) {
        const std::uint8_t* a = actual.constScanLine(y);
        const std::uint8_t* e = expected.constScanLine(y);
        for (int i = 0; i < 3 * actual.width(); ++i)
            if (a[i] != e[i]) {
                const QString out = QStringLiteral(VEXI_BINARY_DIR "/test-output/render/");
                QDir().mkpath(out);
                actual.save(out + QString::fromStdString(name + "-actual.png"));
                expected.save(out + QString::fromStdString(name + "-expected.png"));
                return ::testing::AssertionFailure()
                       << name << ": pixel (" << i / 3 << ", " << y << ") byte " << i % 3 << " is "
                       << int(a[i]) << ", expected " << int(e[i]) << " (tolerance 0)";
            }
    }
    return ::testing::AssertionSuccess();
}

// The gray levels of one row of a picture drawn with the gray palette.
inline std::vector<int> grayRow(const QImage& img, int y) {
    std::vector<int> v;
    const std::uint8_t* p = img.constScanLine(y);
    for (int x = 0; x < img.width(); ++x)
        v.push_back(p[3 * x]);
    return v;
}

} // namespace rendertest
