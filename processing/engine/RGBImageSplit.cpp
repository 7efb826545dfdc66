#include "RGBImage.h"

#include "CCDFile.h"
#include "Exception.h"
#include "VectorClones.h"
#include "parallel.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const QImage& bgrOf(QImage* picture) {
    if (!picture || picture->isNull()) throw Exception("The window holds no picture.");
    if (picture->format() != QImage::Format_BGR888) *picture = picture->convertToFormat(QImage::Format_BGR888);
    return *picture;
}

struct Targets {
    float* p[3];
};

Targets prepare(const QImage& img, CCDFile* d0, CCDFile* d1, CCDFile* d2, const char* const names[3]) {
    CCDFile* docs[3] = {d0, d1, d2};
    Targets t{};
    for (int i = 0; i < 3; ++i) {
        if (!docs[i]) throw Exception("A split needs three documents.");
        docs[i]->InitMinimalHeader(names[i], img.width(), img.height());
        t.p[i] = docs[i]->data->Pixels();
    }
    return t;
}

void finish(CCDFile* d0, CCDFile* d1, CCDFile* d2) {
    for (CCDFile* d : {d0, d1, d2}) d->UpdateHeader(false);
}

// Channel c of each three-byte pixel, as floats, optionally 255 - v.
VEXI_VECTOR_CLONES void channelToFloats(const std::uint8_t* src, int c, int n, bool invert, float* out) {
    if (invert)
        for (int x = 0; x < n; ++x) out[x] = static_cast<float>(255 - src[3 * x + c]);
    else
        for (int x = 0; x < n; ++x) out[x] = static_cast<float>(src[3 * x + c]);
}

// order[i]: the byte of the pixel that goes into document i.
void splitBytes(const QImage& img, const Targets& t, const int order[3], bool invert) {
    const int w = img.width();
    const std::uint8_t* base = img.constBits();
    const std::size_t stride = static_cast<std::size_t>(img.bytesPerLine());
    vexm5::parallelRows(img.height(), [&](int b, int e) {
        for (int y = b; y < e; ++y)
            for (int i = 0; i < 3; ++i)
                channelToFloats(base + stride * y, order[i], w, invert, t.p[i] + static_cast<std::size_t>(w) * y);
    });
}

void splitConverted(const QImage& img, const Targets& t, int code) {
    const int w = img.width();
    const std::uint8_t* base = img.constBits();
    const std::size_t stride = static_cast<std::size_t>(img.bytesPerLine());
    vexm5::parallelRows(img.height(), [&](int b, int e) {
        const cv::Mat src(e - b, w, CV_8UC3, const_cast<std::uint8_t*>(base + stride * b), stride);
        cv::Mat conv;
        cv::cvtColor(src, conv, code);
        for (int y = b; y < e; ++y)
            for (int i = 0; i < 3; ++i)
                channelToFloats(conv.ptr<std::uint8_t>(y - b), i, w, false, t.p[i] + static_cast<std::size_t>(w) * y);
    });
}

#define VEXI_BLEND_LOOP(name, expr)                                                                              \
    VEXI_VECTOR_CLONES void name(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* r, int n,           \
                                 [[maybe_unused]] int amount) {                                                  \
        for (int i = 0; i < n; ++i) {                                                                            \
            const int p = a[i], q = b[i];                                                                        \
            r[i] = static_cast<std::uint8_t>(expr);                                                              \
        }                                                                                                        \
    }

VEXI_BLEND_LOOP(blendMix, ((100 - amount) * p + amount * q) / 100)
VEXI_BLEND_LOOP(blendFilter, (p * q) / 255)
VEXI_BLEND_LOOP(blendSubtractiveFilter, 255 - ((255 - p) * (255 - q)) / 255)
VEXI_BLEND_LOOP(blendLighten, (p > q ? p : q))
VEXI_BLEND_LOOP(blendDarken, (p < q ? p : q))
VEXI_BLEND_LOOP(blendNegative, (p ^ q))
VEXI_BLEND_LOOP(blendAdd, (p + q > 255 ? 255 : p + q))
VEXI_BLEND_LOOP(blendSubtract, (p - q < 0 ? 0 : p - q))

using BlendLoop = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int, int);
const BlendLoop kBlend[8] = {blendMix,     blendFilter,   blendSubtractiveFilter, blendLighten,
                             blendDarken,  blendNegative, blendAdd,               blendSubtract};

} // namespace

void RGBImage::SplitRGB(QImage* picture, CCDFile* red, CCDFile* green, CCDFile* blue) {
    const QImage& img = bgrOf(picture);
    static const char* const names[3] = {"new-r.fit", "new-g.fit", "new-b.fit"};
    const Targets t = prepare(img, red, green, blue, names);
    const int order[3] = {2, 1, 0};
    splitBytes(img, t, order, false);
    finish(red, green, blue);
}

void RGBImage::SplitCMY(QImage* picture, CCDFile* cyan, CCDFile* magenta, CCDFile* yellow) {
    const QImage& img = bgrOf(picture);
    static const char* const names[3] = {"new-c.fit", "new-m.fit", "new-y.fit"};
    const Targets t = prepare(img, cyan, magenta, yellow, names);
    const int order[3] = {2, 1, 0};
    splitBytes(img, t, order, true);
    finish(cyan, magenta, yellow);
}

void RGBImage::SplitHSV(QImage* picture, CCDFile* hue, CCDFile* saturation, CCDFile* value) {
    const QImage& img = bgrOf(picture);
    static const char* const names[3] = {"new-h.fit", "new-s.fit", "new-v.fit"};
    const Targets t = prepare(img, hue, saturation, value, names);
    splitConverted(img, t, cv::COLOR_BGR2HSV_FULL);
    finish(hue, saturation, value);
}

void RGBImage::SplitHLS(QImage* picture, CCDFile* hue, CCDFile* lightness, CCDFile* saturation) {
    const QImage& img = bgrOf(picture);
    static const char* const names[3] = {"new-h.fit", "new-s.fit", "new-v.fit"};
    const Targets t = prepare(img, hue, lightness, saturation, names);
    splitConverted(img, t, cv::COLOR_BGR2HLS_FULL);
    finish(hue, lightness, saturation);
}

void RGBImage::Blend(QImage* a, QImage* b, int mode, int amount, QImage* result) {
    if (!a || !b || !result || a->isNull() || b->isNull()) throw Exception("Blending needs two pictures.");
    // Sizes first: a refused blend allocates and changes nothing.
    if (a->width() != b->width() || a->height() != b->height())
        throw Exception("Images must be same width and height.");
    if (mode < 0 || mode > 7) throw Exception("Unknown blend mode " + std::to_string(mode) + ".");
    amount = std::clamp(amount, 0, 100);
    const QImage& pa = bgrOf(a);
    const QImage& pb = bgrOf(b);
    if (result != a && result != b &&
        (result->format() != QImage::Format_BGR888 || result->size() != pa.size()))
        *result = QImage(pa.size(), QImage::Format_BGR888);
    if (result->isNull()) throw Exception("Not enough memory for the blended picture.");
    // Rows of the sources are read before the (possibly same) result row is
    // written; bits() on the result detaches it once, here.
    std::uint8_t* out = result->bits();
    const std::size_t outStride = static_cast<std::size_t>(result->bytesPerLine());
    const std::uint8_t* srcA = pa.constBits();
    const std::uint8_t* srcB = pb.constBits();
    const std::size_t strideA = static_cast<std::size_t>(pa.bytesPerLine());
    const std::size_t strideB = static_cast<std::size_t>(pb.bytesPerLine());
    const int rowBytes = pa.width() * 3;
    const BlendLoop loop = kBlend[mode];
    vexm5::parallelRows(pa.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) loop(srcA + strideA * y, srcB + strideB * y, out + outStride * y, rowBytes, amount);
    });
}
