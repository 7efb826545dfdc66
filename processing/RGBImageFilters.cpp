#include "RGBImage.h"

#include "Exception.h"
#include "filter.h"
#include "parallel.h"
#include "vexu.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

QImage& bgr(QImage* picture) {
    if (!picture || picture->isNull()) throw Exception("The window holds no picture.");
    if (picture->format() != QImage::Format_BGR888) *picture = picture->convertToFormat(QImage::Format_BGR888);
    return *picture;
}

vexm5::ByteView viewOf(QImage& img) {
    // bits() detaches once here, outside any parallel body.
    return {img.bits(), img.width(), img.height(), 3, static_cast<std::size_t>(img.bytesPerLine())};
}

// A byte buffer reused between commands: a fresh picture-sized block costs
// more to fault in than the filter takes.
std::mutex scratchMutex;
std::vector<std::uint8_t> scratchBytes;

struct Scratch {
    std::unique_lock<std::mutex> lock{scratchMutex};
    std::vector<std::uint8_t>& bytes = scratchBytes;
    explicit Scratch(std::size_t size) {
        if (bytes.size() != size) {
            bytes.clear();
            bytes.shrink_to_fit();
            bytes.resize(size);
        }
    }
};

void kit(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const vexm5::Error& e) {
        throw Exception(e.what());
    }
}

// Runs a filter from a copy of the picture into the picture.
void filterInPlace(QImage& img, const std::function<void(const vexm5::ByteView&, const vexm5::ByteView&)>& f) {
    vexm5::ByteView dst = viewOf(img);
    const std::size_t size = dst.stride * static_cast<std::size_t>(dst.height);
    Scratch scratch(size);
    std::memcpy(scratch.bytes.data(), dst.data, size);
    vexm5::ByteView src = dst;
    src.data = scratch.bytes.data();
    kit([&] { f(src, dst); });
}

void convolve3x3(QImage& img, const float k[9]) {
    filterInPlace(img, [&](const vexm5::ByteView& s, const vexm5::ByteView& d) {
        vexm5::convolve2D8u(s, d, k, 3, 3, 1, 1);
    });
}

void lowPass(QImage& img, float centre, float divisor) {
    float k[9];
    for (float& v : k) v = 1.0f / divisor;
    k[4] = centre / divisor;
    convolve3x3(img, k);
}

inline std::uint8_t roundByte(float v) {
    const long r = std::lrint(v);
    return static_cast<std::uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

} // namespace

void RGBImage::FilterImage(QImage* picture, std::uint8_t code) {
    QImage& img = bgr(picture);
    if (code > 18) throw Exception("Unknown fixed filter code " + std::to_string(code) + ".");
    if (code == 18) return;
    if (code <= 10) {
        const vexm5::FixedKernel k = vexm5::fixedKernel(code);
        filterInPlace(img, [&](const vexm5::ByteView& s, const vexm5::ByteView& d) {
            vexm5::convolve2D8u(s, d, k.values, k.size, k.size, k.size / 2, k.size / 2);
        });
        return;
    }
    switch (code) {
    case 11: filterInPlace(img, vexm5::blur3x3_8u); break;
    case 12: lowPass(img, 2, 10); break;
    case 13: lowPass(img, 4, 12); break;
    case 14: lowPass(img, 12, 20); break;
    case 15: filterInPlace(img, vexm5::minFilter3_8u); break;
    case 16: filterInPlace(img, vexm5::maxFilter3_8u); break;
    default: filterInPlace(img, vexm5::medianFilter3_8u); break;
    }
}

void RGBImage::ConvolveKernel(QImage* picture, const int kernel[9], int divisor, int offset) {
    QImage& img = bgr(picture);
    if (!kernel) throw Exception("The filter kernel is empty.");
    const double div = divisor == 0 ? 1.0 : static_cast<double>(divisor);
    float k[9];
    for (int i = 0; i < 9; ++i) k[i] = static_cast<float>(kernel[i] / div);
    convolve3x3(img, k);
    // The offset follows the tonal rules of AddScalar (saturating; 0 changes nothing).
    if (offset != 0) AddScalar(&img, static_cast<float>(offset));
}

void RGBImage::BlurLine(const float* kernel, int n, const std::uint8_t* source, std::uint8_t* destination,
                        int length) {
    if (!kernel || n < 1 || !source || !destination || length < 1) return;
    const int m = n / 2;
    for (int r = 0; r < length; ++r) {
        // Kernel cells j whose source pixel r - m + j lies on the line.
        const int jlo = std::max(0, m - r), jhi = std::min(n - 1, length - 1 - r + m);
        const bool whole = jlo == 0 && jhi == n - 1;
        double scale = 0.0;
        if (!whole)
            for (int j = jlo; j <= jhi; ++j) scale += kernel[j];
        for (int c = 0; c < 3; ++c) {
            double value = 0.0;
            for (int j = jlo; j <= jhi; ++j) value += source[(r - m + j) * 3 + c] * static_cast<double>(kernel[j]);
            const int v = _RoundToInt(whole ? value : value / scale);
            destination[r * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

void RGBImage::ApplyUnsharpMask(QImage* picture, float radius, float amount, float threshold) {
    QImage& img = bgr(picture);
    float* weights = nullptr;
    const int n = _Gaussian1D(radius, &weights);
    if (n < 1 || !weights) throw Exception("Invalid blur radius.");
    std::vector<float> k(weights, weights + n);
    std::free(weights);
    const int m = n / 2;

    // o and d = o - s pick the result, so the whole mask is one table.
    std::vector<std::uint8_t> mask(256 * 511);
    for (int o = 0; o < 256; ++o)
        for (int d = -255; d <= 255; ++d) {
            const int dd = std::fabs(2.0f * static_cast<float>(d)) < threshold ? 0 : d;
            mask[static_cast<std::size_t>(o) * 511 + (d + 255)] =
                static_cast<std::uint8_t>(_ScaleToUChar(static_cast<float>(o) + amount * dd, 0.0f, 255.0f));
        }

    const vexm5::ByteView view = viewOf(img);
    const int w = view.width, h = view.height, rowBytes = w * 3;
    Scratch rowsBlurred(static_cast<std::size_t>(rowBytes) * h);
    std::uint8_t* tmp = rowsBlurred.bytes.data();

    // The partial sums at the ends of a line of `length` cells: position r
    // uses cells jlo..jhi.
    auto cells = [&](int r, int length, int* jlo, int* jhi) {
        *jlo = std::max(0, m - r);
        *jhi = std::min(n - 1, length - 1 - r + m);
        return *jlo == 0 && *jhi == n - 1;
    };

    // Rows: float sums over the flat row, the three channels side by side.
    vexm5::parallelRows(h, [&](int b, int e) {
        std::vector<float> f(rowBytes), acc(rowBytes);
        for (int y = b; y < e; ++y) {
            const std::uint8_t* src = view.data + view.stride * static_cast<std::size_t>(y);
            std::uint8_t* out = tmp + static_cast<std::size_t>(rowBytes) * y;
            for (int i = 0; i < rowBytes; ++i) f[i] = src[i];
            const int lo = std::min(m, w), hi = std::max(lo, w - m); // interior pixels lo..hi-1
            if (hi > lo) {
                float* a = acc.data() + lo * 3;
                const int count = (hi - lo) * 3;
                std::fill(a, a + count, 0.0f);
                for (int j = 0; j < n; ++j) {
                    const float kj = k[j];
                    const float* s = f.data() + (lo - m + j) * 3;
                    for (int i = 0; i < count; ++i) a[i] += kj * s[i];
                }
                for (int i = 0; i < count; ++i) out[lo * 3 + i] = roundByte(a[i]);
            }
            for (int r = 0; r < w; ++r) {
                if (r >= lo && r < hi) continue;
                int jlo, jhi;
                cells(r, w, &jlo, &jhi);
                float scale = 0.0f;
                for (int j = jlo; j <= jhi; ++j) scale += k[j];
                for (int c = 0; c < 3; ++c) {
                    float v = 0.0f;
                    for (int j = jlo; j <= jhi; ++j) v += f[(r - m + j) * 3 + c] * k[j];
                    out[r * 3 + c] = roundByte(v / scale);
                }
            }
        }
    });

    // Columns, row by row so the reads stay contiguous, then the mask.
    vexm5::parallelRows(h, [&](int b, int e) {
        std::vector<float> acc(rowBytes);
        for (int y = b; y < e; ++y) {
            int jlo, jhi;
            const bool whole = cells(y, h, &jlo, &jhi);
            std::fill(acc.begin(), acc.end(), 0.0f);
            float scale = 0.0f;
            for (int j = jlo; j <= jhi; ++j) {
                const float kj = k[j];
                scale += kj;
                const std::uint8_t* s = tmp + static_cast<std::size_t>(rowBytes) * (y - m + j);
                float* a = acc.data();
                for (int i = 0; i < rowBytes; ++i) a[i] += kj * static_cast<float>(s[i]);
            }
            const float inv = whole ? 1.0f : 1.0f / scale;
            std::uint8_t* p = view.data + view.stride * static_cast<std::size_t>(y);
            for (int i = 0; i < rowBytes; ++i) {
                const int s = roundByte(whole ? acc[i] : acc[i] * inv);
                p[i] = mask[static_cast<std::size_t>(p[i]) * 511 + (p[i] - s + 255)];
            }
        }
    });
}
