// Point operations of the colour engine. Each builds one 256-entry table per
// channel from its formula and runs it over the picture, parallel over rows;
// the row pointers come from bits() once, before the loop.
#include "RGBImage.h"

#include "Exception.h"
#include "LuminanceTable.h"
#include "VexiImage.h"
#include "parallel.h"
#include "vexu.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Lut = std::array<std::array<std::uint8_t, 256>, 3>; // [channel][value]

QImage& bgrPicture(QImage* picture) {
    if (!picture || picture->isNull()) throw Exception("The window holds no picture.");
    if (picture->format() != QImage::Format_BGR888)
        *picture = picture->convertToFormat(QImage::Format_BGR888);
    return *picture;
}

void applyTables(QImage& img, const Lut& lut) {
    const int w = img.width();
    uchar* bits = img.bits();
    const qsizetype bpl = img.bytesPerLine();
    const std::uint8_t* b = lut[0].data();
    const std::uint8_t* g = lut[1].data();
    const std::uint8_t* r = lut[2].data();
    vexm5::parallelRows(img.height(), [=](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar* p = bits + y * bpl;
            for (int x = 0; x < w; ++x, p += 3) {
                p[0] = b[p[0]];
                p[1] = g[p[1]];
                p[2] = r[p[2]];
            }
        }
    });
}

Lut sameForAll(const std::array<std::uint8_t, 256>& t) {
    return Lut{t, t, t};
}

// v from low..high onto 0..255, rounded halves to even: 0 below, 255 above.
// The quotient is formed in double, so 150 over 100..200 is 127.5 exactly
// and rounds to 128 (a single-precision factor 2.55 would give 127.49999).
std::uint8_t toByte(float v, float low, float high) {
    if (v < low) return 0;
    if (v > high) return 255;
    const double t = low == high ? (static_cast<double>(v) - low) * 255.0
                                 : (static_cast<double>(v) - low) * 255.0 / (static_cast<double>(high) - low);
    return static_cast<std::uint8_t>(std::clamp(_RoundToInt(t), 0, 255));
}

void requireFinite(float value) {
    if (!std::isfinite(value)) throw Exception("The constant is not a finite number.");
}

inline int roundToEven(float v) {
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return static_cast<int>(std::nearbyint(v));
#endif
}

// Integer quotient of the summed luminance by the pixel count.
float meanLuminance(const QImage& img) {
    const long long n = static_cast<long long>(img.width()) * img.height();
    if (n == 0) return 0.0f;
    const auto& t = rgbimage_detail::luminanceTable().w;
    const uchar* bits = img.constBits();
    const qsizetype bpl = img.bytesPerLine();
    const int w = img.width();
    long long total = 0;
    std::mutex m;
    vexm5::parallelRows(img.height(), [&](int y0, int y1) {
        long long s = 0;
        for (int y = y0; y < y1; ++y) {
            const uchar* p = bits + y * bpl;
            for (int x = 0; x < w; ++x, p += 3)
                s += roundToEven(t[p[2]][2] + t[p[1]][1] + t[p[0]][0]);
        }
        std::lock_guard<std::mutex> lock(m);
        total += s; // integers: the order of the ranges does not matter
    });
    return static_cast<float>(total / n);
}

} // namespace

void RGBImage::AdjustHLS(QImage* picture, int hue, float lightness, float saturation) {
    QImage& img = bgrPicture(picture);
    std::array<std::uint8_t, 256> h{}, l{}, s{};
    for (int v = 0; v < 256; ++v) {
        // Hue is an angle: the shift wraps around the circle instead of
        // piling every hue past the end onto 255.
        const float shifted = static_cast<float>(v + hue * 0.7059);
        const int r = _RoundToInt(shifted);
        h[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(hue == 0 ? v : ((r % 256) + 256) % 256);
        l[static_cast<std::size_t>(v)] = lightness == 0.0f
                                             ? static_cast<std::uint8_t>(v)
                                             : toByte(static_cast<float>(v + 255 * lightness), 0, 255);
        s[static_cast<std::size_t>(v)] = saturation == 0.0f
                                             ? static_cast<std::uint8_t>(v)
                                             : toByte(static_cast<float>(v + 255 * saturation), 0, 255);
    }
    cv::Mat bgr(img.height(), img.width(), CV_8UC3, img.bits(), static_cast<std::size_t>(img.bytesPerLine()));
    // The HLS copy lives in a buffer kept by the calling thread: a fresh
    // picture-sized buffer would be faulted in again on every call.
    thread_local cv::Mat pix;
    cv::cvtColor(bgr, pix, cv::COLOR_BGR2HLS_FULL);
    const int w = img.width();
    // The workers have thread_local buffers of their own: they get this
    // thread's rows by pointer.
    uchar* const base = pix.data;
    const std::size_t step = pix.step;
    vexm5::parallelRows(pix.rows, [&, base, step](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar* p = base + step * static_cast<std::size_t>(y);
            for (int x = 0; x < w; ++x, p += 3) {
                p[0] = h[p[0]];
                p[1] = l[p[1]];
                p[2] = s[p[2]];
            }
        }
    });
    cv::cvtColor(pix, bgr, cv::COLOR_HLS2BGR_FULL); // back into the picture's own rows
    if (pix.total() * pix.elemSize() > (std::size_t(256) << 20)) pix.release(); // not held for a huge picture
}

void RGBImage::AdjustBrightnessContrast(QImage* picture, float brightness, float contrast,
                                        Endpoints_ endpoints) {
    QImage& img = bgrPicture(picture);
    if (!std::isfinite(brightness) || !std::isfinite(contrast))
        throw Exception("Brightness and contrast must be finite numbers.");
    if (contrast == 100.0f) contrast = 99.999f; // keeps the divisor below from being 0
    const float mean = meanLuminance(img);
    float k, d;
    if (contrast < 0.0f) {
        k = 1.0f - std::fabs(std::trunc(contrast)) * 0.01f;
        d = brightness - mean * contrast * 0.01f;
    } else {
        const float q = 1.0f - 0.01f * contrast;
        k = 1.0f / q;
        d = (brightness - mean * contrast * 0.01f) / q;
    }
    Lut lut;
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            lut[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] =
                toByte(static_cast<float>(v) * k + d, static_cast<float>(endpoints.black[c]),
                       static_cast<float>(endpoints.white[c]));
    applyTables(img, lut);
}

void RGBImage::ApplyLUT(QImage* picture, const std::uint8_t table[256][3]) {
    QImage& img = bgrPicture(picture);
    if (!table) return;
    Lut lut;
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c)
            lut[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] = table[v][c];
    applyTables(img, lut);
}

void RGBImage::Invert(QImage* picture) {
    QImage& img = bgrPicture(picture);
    const int rowBytes = img.width() * 3; // the padding bytes stay as they are
    uchar* bits = img.bits();
    const qsizetype bpl = img.bytesPerLine();
    vexm5::parallelRows(img.height(), [=](int b, int e) {
        for (int y = b; y < e; ++y) {
            uchar* p = bits + y * bpl;
            for (int i = 0; i < rowBytes; ++i)
                p[i] = static_cast<uchar>(~p[i]);
        }
    });
}

void RGBImage::ThresholdImage(QImage* picture, std::uint32_t low, std::uint32_t high) {
    QImage& img = bgrPicture(picture);
    Lut lut;
    for (int c = 0; c < 3; ++c) {
        const int lo = static_cast<int>((low >> (8 * c)) & 0xFF),
                  hi = static_cast<int>((high >> (8 * c)) & 0xFF);
        for (int v = 0; v < 256; ++v) {
            int t = v < lo ? lo : v;
            t = t > hi ? hi : t;
            lut[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(t);
        }
    }
    applyTables(img, lut);
}

void RGBImage::AddScalar(QImage* picture, float value) {
    QImage& img = bgrPicture(picture);
    requireFinite(value);
    // The whole constant, not its low byte: -10 subtracts 10.
    const int n = std::clamp(_RoundToInt(std::clamp(value, -1000.0f, 1000.0f)), -255, 255);
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::clamp(v + n, 0, 255));
    applyTables(img, sameForAll(t));
}

void RGBImage::SubtractScalar(QImage* picture, float value) {
    requireFinite(value);
    AddScalar(picture, -value);
}

void RGBImage::MultiplyScalar(QImage* picture, float value) {
    QImage& img = bgrPicture(picture);
    requireFinite(value);
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[static_cast<std::size_t>(v)] = toByte(static_cast<float>(v) * value, 0, 255);
    applyTables(img, sameForAll(t));
}

void RGBImage::DivideScalar(QImage* picture, float value) {
    QImage& img = bgrPicture(picture);
    if (value == 0.0f) throw Exception(kDivideByZeroMessage);
    requireFinite(value);
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[static_cast<std::size_t>(v)] = toByte(static_cast<float>(v) / value, 0, 255);
    applyTables(img, sameForAll(t));
}
