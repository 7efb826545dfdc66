// Row and column access and the measurements of colour pictures. Sums and
// counts are exact integers, so the parallel passes give the same result
// for every thread count.
#include "RGBImage.h"

#include "Exception.h"
#include "LuminanceTable.h"
#include "parallel.h"
#include "vexg.h"
#include "vexu.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// The picture in 24-bit B, G, R; another format is converted into tmp.
const QImage& bgrView(const QImage* picture, QImage& tmp) {
    if (!picture || picture->isNull()) throw Exception("The window holds no picture.");
    if (picture->format() == QImage::Format_BGR888) return *picture;
    tmp = picture->convertToFormat(QImage::Format_BGR888);
    return tmp;
}

QImage& bgrInPlace(QImage* picture) {
    if (!picture || picture->isNull()) throw Exception("The window holds no picture.");
    if (picture->format() != QImage::Format_BGR888)
        *picture = picture->convertToFormat(QImage::Format_BGR888);
    return *picture;
}

struct Span {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long pixels() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
};

Span clip(const QImage& img, const TRect* rect) {
    if (!rect) return {};
    VexgRect bounds{0, 0, img.width(), img.height()};
    VexgRect r{rect->left, rect->top, rect->right, rect->bottom};
    VexgRect c = _AdjustRectBounds(&bounds, &r);
    return {c.left, c.top, c.right, c.bottom};
}

// Runs body(y0, y1) over the span's rows in parallel and merges each
// range's integer partial result with merge(partial) under a lock.
template <class Partial, class Body, class Merge> void reduceRows(const Span& s, Body body, Merge merge) {
    std::mutex m;
    vexm5::parallelRows(s.y1 - s.y0, [&](int b, int e) {
        Partial p{};
        body(p, s.y0 + b, s.y0 + e);
        std::lock_guard<std::mutex> lock(m);
        merge(p);
    });
}

} // namespace

std::vector<std::uint8_t> RGBImage::GetRow(const QImage* picture, int y) {
    QImage tmp;
    const QImage& img = bgrView(picture, tmp);
    if (y < 0 || y >= img.height()) throw Exception("The row lies outside the picture.");
    const uchar* p = img.constScanLine(y);
    return std::vector<std::uint8_t>(p, p + static_cast<std::size_t>(img.width()) * 3);
}

void RGBImage::SetRow(QImage* picture, int y, const std::uint8_t* row) {
    QImage& img = bgrInPlace(picture);
    if (y < 0 || y >= img.height()) throw Exception("The row lies outside the picture.");
    if (!row) return;
    std::memcpy(img.bits() + y * img.bytesPerLine(), row, static_cast<std::size_t>(img.width()) * 3);
}

std::vector<std::uint8_t> RGBImage::GetColumn(const QImage* picture, int x) {
    QImage tmp;
    const QImage& img = bgrView(picture, tmp);
    if (x < 0 || x >= img.width()) throw Exception("The column lies outside the picture.");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(img.height()) * 3);
    const uchar* bits = img.constBits();
    const qsizetype bpl = img.bytesPerLine();
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * 3], bits + y * bpl + 3 * x, 3);
    return out;
}

void RGBImage::SetColumn(QImage* picture, int x, const std::uint8_t* column) {
    QImage& img = bgrInPlace(picture);
    if (x < 0 || x >= img.width()) throw Exception("The column lies outside the picture.");
    if (!column) return;
    uchar* bits = img.bits();
    const qsizetype bpl = img.bytesPerLine();
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(bits + y * bpl + 3 * x, column + static_cast<std::size_t>(y) * 3, 3);
}

int RGBImage::Luminance(int red, int green, int blue) {
    const auto& t = rgbimage_detail::luminanceTable().w;
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    const float sum = t[static_cast<std::size_t>(red)][2] + t[static_cast<std::size_t>(green)][1] +
                      t[static_cast<std::size_t>(blue)][0];
    return _RoundToInt(sum);
}

void RGBImage::RegionStatistics(const QImage* picture, const TRect* rect, int mean[3], float sd[3],
                                int min[3], int max[3]) {
    QImage tmp;
    const QImage& img = bgrView(picture, tmp);
    const Span s = clip(img, rect);
    struct Acc {
        int mn[3] = {255, 255, 255};
        int mx[3] = {0, 0, 0};
        long long sum[3] = {0, 0, 0};
    } all;
    const uchar* bits = img.constBits();
    const qsizetype bpl = img.bytesPerLine();
    const long long n = s.pixels();
    if (n > 0)
        reduceRows<Acc>(
            s,
            [&](Acc& a, int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const uchar* p = bits + y * bpl + 3 * s.x0;
                    long long s0 = 0, s1 = 0, s2 = 0;
                    int mn0 = a.mn[0], mn1 = a.mn[1], mn2 = a.mn[2], mx0 = a.mx[0], mx1 = a.mx[1],
                        mx2 = a.mx[2];
                    for (int x = s.x0; x < s.x1; ++x, p += 3) {
                        const int b = p[0], g = p[1], r = p[2];
                        mn0 = std::min(mn0, b), mx0 = std::max(mx0, b), s0 += b;
                        mn1 = std::min(mn1, g), mx1 = std::max(mx1, g), s1 += g;
                        mn2 = std::min(mn2, r), mx2 = std::max(mx2, r), s2 += r;
                    }
                    a.mn[0] = mn0, a.mn[1] = mn1, a.mn[2] = mn2;
                    a.mx[0] = mx0, a.mx[1] = mx1, a.mx[2] = mx2;
                    a.sum[0] += s0, a.sum[1] += s1, a.sum[2] += s2;
                }
            },
            [&](const Acc& a) {
                for (int c = 0; c < 3; ++c) {
                    all.mn[c] = std::min(all.mn[c], a.mn[c]);
                    all.mx[c] = std::max(all.mx[c], a.mx[c]);
                    all.sum[c] += a.sum[c];
                }
            });
    if (n == 0) {
        for (int c = 0; c < 3; ++c) {
            if (mean) mean[c] = 0;
            if (sd) sd[c] = 0.0f;
            if (min) min[c] = 0;
            if (max) max[c] = 0;
        }
        return;
    }
    int mu[3];
    for (int c = 0; c < 3; ++c)
        mu[c] = _RoundToInt(static_cast<double>(all.sum[c] / n));
    for (int c = 0; c < 3; ++c) {
        if (mean) mean[c] = mu[c];
        if (min) min[c] = all.mn[c];
        if (max) max[c] = all.mx[c];
    }
    if (!sd) return;
    if (n < 2) {
        sd[0] = sd[1] = sd[2] = 0.0f;
        return;
    }
    struct Sq {
        long long s[3] = {0, 0, 0};
    } sq;
    reduceRows<Sq>(
        s,
        [&](Sq& a, int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar* p = bits + y * bpl + 3 * s.x0;
                long long s0 = 0, s1 = 0, s2 = 0;
                for (int x = s.x0; x < s.x1; ++x, p += 3) {
                    const long long d0 = p[0] - mu[0], d1 = p[1] - mu[1], d2 = p[2] - mu[2];
                    s0 += d0 * d0, s1 += d1 * d1, s2 += d2 * d2;
                }
                a.s[0] += s0, a.s[1] += s1, a.s[2] += s2;
            }
        },
        [&](const Sq& a) {
            for (int c = 0; c < 3; ++c)
                sq.s[c] += a.s[c];
        });
    for (int c = 0; c < 3; ++c)
        sd[c] = static_cast<float>(std::sqrt(static_cast<double>(std::llabs(sq.s[c]) / (n - 1))));
}

void RGBImage::ComputeHistogram(const QImage* picture, const TRect* rect, int histogram[256][4]) {
    QImage tmp;
    const QImage& img = bgrView(picture, tmp);
    if (!histogram) return;
    for (int i = 0; i < 256; ++i)
        histogram[i][0] = histogram[i][1] = histogram[i][2] = histogram[i][3] = 0;
    const Span s = clip(img, rect);
    if (s.empty()) return;
    const uchar* bits = img.constBits();
    const qsizetype bpl = img.bytesPerLine();
    struct Counts {
        std::array<std::uint32_t, 768> c{}; // level * 3 + channel
    };
    std::array<long long, 768> total{};
    reduceRows<Counts>(
        s,
        [&](Counts& a, int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar* p = bits + y * bpl + 3 * s.x0;
                for (int x = s.x0; x < s.x1; ++x, p += 3) {
                    ++a.c[static_cast<std::size_t>(p[0]) * 3];
                    ++a.c[static_cast<std::size_t>(p[1]) * 3 + 1];
                    ++a.c[static_cast<std::size_t>(p[2]) * 3 + 2];
                }
            }
        },
        [&](const Counts& a) {
            for (std::size_t i = 0; i < 768; ++i)
                total[i] += a.c[i];
        });
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            histogram[i][c] = static_cast<int>(total[static_cast<std::size_t>(i) * 3 + c]);
        histogram[i][3] =
            _RoundToInt(0.072169 * histogram[i][0] + 0.71516 * histogram[i][1] + 0.212671 * histogram[i][2]);
    }
}

void RGBImage::RegionMinMax(const QImage* picture, const TRect* rect, int minMax[8]) {
    QImage tmp;
    const QImage& img = bgrView(picture, tmp);
    if (!minMax) return;
    int mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
    const Span s = clip(img, rect);
    if (!s.empty()) {
        const uchar* bits = img.constBits();
        const qsizetype bpl = img.bytesPerLine();
        struct Acc {
            int mn[3] = {255, 255, 255};
            int mx[3] = {0, 0, 0};
        };
        reduceRows<Acc>(
            s,
            [&](Acc& a, int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const uchar* p = bits + y * bpl + 3 * s.x0;
                    for (int x = s.x0; x < s.x1; ++x, p += 3)
                        for (int c = 0; c < 3; ++c) {
                            a.mn[c] = std::min<int>(a.mn[c], p[c]);
                            a.mx[c] = std::max<int>(a.mx[c], p[c]);
                        }
                }
            },
            [&](const Acc& a) {
                for (int c = 0; c < 3; ++c) {
                    mn[c] = std::min(mn[c], a.mn[c]);
                    mx[c] = std::max(mx[c], a.mx[c]);
                }
            });
    }
    for (int c = 0; c < 3; ++c) {
        minMax[c] = mn[c];
        minMax[4 + c] = mx[c];
    }
    minMax[3] = 255;
    minMax[7] = 0;
}
