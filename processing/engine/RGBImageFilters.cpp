#include "RGBImage.h"

#include "EngineBuffers.h"
#include "Exception.h"
#include "VectorClones.h"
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
    // Beyond the cap the buffer is not kept for the next command.
    ~Scratch() {
        if (bytes.size() > enginebuffers::KeepLimitBytes) std::vector<std::uint8_t>().swap(bytes);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Given back with the last image window.
const bool scratchRegistered = [] {
    enginebuffers::AddKeeper([] {
        std::lock_guard<std::mutex> lock(scratchMutex);
        std::vector<std::uint8_t>().swap(scratchBytes);
    });
    enginebuffers::AddKeptBytes([]() -> std::size_t {
        std::lock_guard<std::mutex> lock(scratchMutex);
        return scratchBytes.capacity();
    });
    return true;
}();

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


VEXI_VECTOR_CLONES void toFloats(const std::uint8_t* s, float* f, int n) {
    for (int i = 0; i < n; ++i) f[i] = static_cast<float>(s[i]);
}

VEXI_VECTOR_CLONES void addScaled(float* a, const float* s, float k, int n) {
    for (int i = 0; i < n; ++i) a[i] += k * s[i];
}

// o + amount * d with d = o - s, taken as 0 where |2 d| is below the
// threshold; rounded halves to even and saturated, as _ScaleToUChar over
// 0..255 does.
VEXI_VECTOR_CLONES void sharpenRow(const std::uint8_t* p, const float* s, std::uint8_t* out, int n, float amount,
                                   float threshold) {
    for (int i = 0; i < n; ++i) {
        const float o = static_cast<float>(p[i]);
        float d = o - s[i];
        d = std::fabs(2.0f * d) < threshold ? 0.0f : d;
        const float v = std::min(std::max(o + amount * d, 0.0f), 255.0f);
        out[i] = static_cast<std::uint8_t>(static_cast<int>(std::rint(v)));
    }
}

// Weighted sums of levels to whole levels (kept as floats): never below 0,
// at most 255 plus rounding.
VEXI_VECTOR_CLONES void roundLevels(float* a, float scale, int n) {
    for (int i = 0; i < n; ++i) a[i] = std::rint(std::min(a[i] * scale, 255.0f));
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

    const vexm5::ByteView view = viewOf(img);
    const int w = view.width, h = view.height, rowBytes = w * 3;

    // Position r of a line of `length` cells uses kernel cells jlo..jhi;
    // true when that is the whole kernel.
    auto cells = [&](int r, int length, int* jlo, int* jhi) {
        *jlo = std::max(0, m - r);
        *jhi = std::min(n - 1, length - 1 - r + m);
        return *jlo == 0 && *jhi == n - 1;
    };
    const int lo = std::min(m, w), hi = std::max(lo, w - m); // row interior: pixels lo..hi-1

    // The row pass of one picture row into `out` (rounded levels, as floats).
    auto blurRow = [&](int y, float* f, float* out) {
        toFloats(view.data + view.stride * static_cast<std::size_t>(y), f, rowBytes);
        if (hi > lo) {
            float* a = out + lo * 3;
            const int count = (hi - lo) * 3;
            std::fill(a, a + count, 0.0f);
            for (int j = 0; j < n; ++j) addScaled(a, f + (lo - m + j) * 3, k[j], count);
            roundLevels(a, 1.0f, count);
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
                out[r * 3 + c] = static_cast<float>(roundByte(v / scale));
            }
        }
    };

    // Each range of output rows blurs the picture rows it needs into a ring
    // of n rows, so the row-blurred picture never leaves the cache. A row is
    // changed only after every range that reads it has read it: ranges read
    // rows y - m .. y + m, so the sharpened rows are written to a copy first.
    Scratch copy(static_cast<std::size_t>(rowBytes) * h);
    std::vector<std::uint8_t>& result = copy.bytes;
    vexm5::parallelRows(h, [&](int b, int e) {
        std::vector<float> f(rowBytes), acc(rowBytes);
        std::vector<float> ring(static_cast<std::size_t>(n) * rowBytes);
        auto ringRow = [&](int y) { return ring.data() + static_cast<std::size_t>(y % n) * rowBytes; };
        int next = std::max(0, b - m); // next picture row to blur into the ring
        for (int y = b; y < e; ++y) {
            const int last = std::min(h - 1, y + m);
            for (; next <= last; ++next) blurRow(next, f.data(), ringRow(next));
            int jlo, jhi;
            const bool whole = cells(y, h, &jlo, &jhi);
            std::fill(acc.begin(), acc.end(), 0.0f);
            float scale = 0.0f;
            for (int j = jlo; j <= jhi; ++j) {
                scale += k[j];
                addScaled(acc.data(), ringRow(y - m + j), k[j], rowBytes);
            }
            roundLevels(acc.data(), whole ? 1.0f : 1.0f / scale, rowBytes);
            sharpenRow(view.data + view.stride * static_cast<std::size_t>(y), acc.data(),
                       result.data() + static_cast<std::size_t>(rowBytes) * y, rowBytes, amount, threshold);
        }
    });
    vexm5::parallelRows(h, [&](int b, int e) {
        for (int y = b; y < e; ++y)
            std::memcpy(view.data + view.stride * static_cast<std::size_t>(y),
                        result.data() + static_cast<std::size_t>(rowBytes) * y, static_cast<std::size_t>(rowBytes));
    });
}
