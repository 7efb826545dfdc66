#include "VexiImage.h"

#include "BlankPixels.h"
#include "CCDFile.h"
#include "EngineBuffers.h"
#include "Exception.h"
#include "filter.h"
#include "parallel.h"
#include "vexm5.h"
#include "vexu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

vexm5::Image& pixelsOf(CCDFile* doc) {
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    vexm5::Image& img = *doc->data->image;
    img.clearROI();
    return img;
}

// One image-sized buffer kept between filters: the result is written into
// it and swapped into the document, and the old pixels become the next
// command's buffer, since faulting in fresh memory costs more than the
// filter itself here.
std::mutex scratchMutex;
std::unique_ptr<vexm5::Image> scratchImage;

std::unique_ptr<vexm5::Image> takeScratch(const vexm5::Image& like) {
    {
        std::lock_guard<std::mutex> lock(scratchMutex);
        if (scratchImage && scratchImage->width() == like.width() && scratchImage->height() == like.height())
            return std::move(scratchImage);
        scratchImage.reset();
    }
    try {
        return vexm5::allocateFP(like.width(), like.height(), false);
    } catch (const vexm5::Error& e) {
        throw Exception(e.what());
    }
}

void giveBack(std::unique_ptr<vexm5::Image> img) {
    // Beyond the cap a buffer is not worth its memory between commands.
    if (!img || img->sizeBytes() > enginebuffers::KeepLimitBytes) return;
    std::lock_guard<std::mutex> lock(scratchMutex);
    img->clearROI();
    scratchImage = std::move(img);
}

// Given back with the last image window.
const bool scratchRegistered = [] {
    enginebuffers::AddKeeper([] {
        std::unique_ptr<vexm5::Image> freed;
        std::lock_guard<std::mutex> lock(scratchMutex);
        freed = std::move(scratchImage);
    });
    enginebuffers::AddKeptBytes([]() -> std::size_t {
        std::lock_guard<std::mutex> lock(scratchMutex);
        return scratchImage ? scratchImage->sizeBytes() : 0;
    });
    return true;
}();

// Makes `result` the document's pixels; the old ones become scratch.
void commit(CCDFile* doc, std::unique_ptr<vexm5::Image> result) {
    result->clearROI();
    result->setBorderMode(vexm5::BorderMode::Replicate, vexm5::SideAll);
    std::swap(doc->data->image, result);
    giveBack(std::move(result));
}

// The rank filters keep the outermost rows and columns of the source.
void keepFrame(const vexm5::Image& src, vexm5::Image& dst) {
    const int w = src.width(), h = src.height();
    std::copy_n(src.rowF(0), w, dst.rowF(0));
    if (h > 1) std::copy_n(src.rowF(h - 1), w, dst.rowF(h - 1));
    for (int y = 1; y < h - 1; ++y) {
        dst.rowF(y)[0] = src.rowF(y)[0];
        dst.rowF(y)[w - 1] = src.rowF(y)[w - 1];
    }
}

inline void sort2(float& a, float& b) {
    const float lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
}

// Median of nine by the classic exchange network (19 exchanges).
inline float median9(float p[9]) {
    sort2(p[1], p[2]); sort2(p[4], p[5]); sort2(p[7], p[8]);
    sort2(p[0], p[1]); sort2(p[3], p[4]); sort2(p[6], p[7]);
    sort2(p[1], p[2]); sort2(p[4], p[5]); sort2(p[7], p[8]);
    sort2(p[0], p[3]); sort2(p[5], p[8]); sort2(p[4], p[7]);
    sort2(p[3], p[6]); sort2(p[1], p[4]); sort2(p[2], p[5]);
    sort2(p[4], p[7]); sort2(p[4], p[2]); sort2(p[6], p[4]);
    sort2(p[4], p[2]);
    return p[4];
}

// The median of the neighbourhood where the pixel is its smallest or largest
// value, the pixel itself elsewhere.
void despeckle(const vexm5::Image& src, vexm5::Image& dst) {
    const int w = src.width(), h = src.height();
    vexm5::parallelRows(std::max(h - 2, 0), [&](int b, int e) {
        for (int y = b + 1; y < e + 1; ++y) {
            const float* up = src.rowF(y - 1);
            const float* mid = src.rowF(y);
            const float* dn = src.rowF(y + 1);
            float* out = dst.rowF(y);
            for (int x = 1; x < w - 1; ++x) {
                float p[9] = {up[x - 1], up[x], up[x + 1], mid[x - 1], mid[x], mid[x + 1], dn[x - 1], dn[x], dn[x + 1]};
                const float v = mid[x];
                float lo = p[0], hi = p[0];
                for (float q : p) {
                    lo = std::min(lo, q);
                    hi = std::max(hi, q);
                }
                out[x] = (v == lo || v == hi) ? median9(p) : v;
            }
        }
    });
}

// Maps the filtered range back onto m0..M0.
void rescale(vexm5::Image& img, float m0, float M0) {
    float m1 = 0, M1 = 0;
    vexm5::minMaxFP(img, &m1, &M1);
    const int w = img.width();
    vexm5::parallelRows(img.height(), [&](int b, int e) {
        for (int y = b; y < e; ++y) _Convert(m0, M0, img.rowF(y), m1, M1, w);
    });
}

struct Gaussian {
    float* weights = nullptr;
    int n = 0;
    explicit Gaussian(float radius) {
        n = _Gaussian1D(radius, &weights);
        if (n < 1 || !weights) throw Exception("Invalid blur radius.");
    }
    ~Gaussian() { std::free(weights); }
    Gaussian(const Gaussian&) = delete;
    Gaussian& operator=(const Gaussian&) = delete;
};

void kit(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const vexm5::Error& e) {
        throw Exception(e.what());
    }
}

// The table kernels of codes 11..14: not divided by their sums, the range
// rescaling stands in for that.
const float kAverage[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
const float kLowPass1[9] = {1, 1, 1, 1, 2, 1, 1, 1, 1};
const float kLowPass2[9] = {1, 1, 1, 1, 4, 1, 1, 1, 1};
const float kLowPass3[9] = {1, 1, 1, 1, 12, 1, 1, 1, 1};

} // namespace

void VexiImage::FilterImage(CCDFile* doc, std::uint8_t code) {
    vexm5::Image& img = pixelsOf(doc);
    if (code > 18) throw Exception("Unknown fixed filter code " + std::to_string(code) + ".");
    float m0 = 0, M0 = 0;
    vexm5::minMaxFP(img, &m0, &M0);
    const vexm5::FixedKernel k = code <= 10 ? vexm5::fixedKernel(code) : vexm5::FixedKernel{};
    const BlankPixels blanks(img, code <= 10 ? k.size / 2 : 1);
    const vexm5::Image& src = blanks.Source(img);
    std::unique_ptr<vexm5::Image> out = takeScratch(img);
    kit([&] {
        if (code <= 10) {
            vexm5::convolve2DFP(src, *out, k.values, k.size, k.size, k.size / 2, k.size / 2);
        } else if (code <= 14) {
            const float* table[] = {kAverage, kLowPass1, kLowPass2, kLowPass3};
            vexm5::convolve2DFP(src, *out, table[code - 11], 3, 3, 1, 1);
        } else {
            switch (code) {
            case 15: vexm5::minFilter3FP(src, *out); break;
            case 16: vexm5::maxFilter3FP(src, *out); break;
            case 17: vexm5::medianFilter3FP(src, *out); break;
            default: despeckle(src, *out); break;
            }
            keepFrame(src, *out);
        }
    });
    blanks.Restore(*out);
    rescale(*out, m0, M0);
    commit(doc, std::move(out));
    doc->UpdateHeader(true);
}

void VexiImage::ConvolveKernel(CCDFile* doc, int rows, int columns, int anchorX, int anchorY, const float* values) {
    vexm5::Image& img = pixelsOf(doc);
    if (!values || rows < 1 || columns < 1) throw Exception("The filter kernel is empty.");
    if (anchorX < 0 || anchorX >= columns || anchorY < 0 || anchorY >= rows)
        throw Exception("The kernel's anchor lies outside the kernel.");
    float m0 = 0, M0 = 0;
    vexm5::minMaxFP(img, &m0, &M0);
    const int reach = std::max({anchorX, columns - 1 - anchorX, anchorY, rows - 1 - anchorY});
    const BlankPixels blanks(img, reach);
    std::unique_ptr<vexm5::Image> out = takeScratch(img);
    kit([&] { vexm5::convolve2DFP(blanks.Source(img), *out, values, columns, rows, anchorX, anchorY); });
    blanks.Restore(*out);
    rescale(*out, m0, M0);
    commit(doc, std::move(out));
    doc->UpdateHeader(true);
}

void VexiImage::ApplyUnsharpMask(CCDFile* doc, float radius, float amount, float threshold) {
    vexm5::Image& img = pixelsOf(doc);
    Gaussian g(radius);
    // Blank pixels stay blank (p is NaN there); their neighbours are
    // sharpened against a blur of the finite pixels only.
    const BlankPixels blanks(img, g.n / 2);
    std::unique_ptr<vexm5::Image> blur = takeScratch(img);
    kit([&] { vexm5::convolveSepFP(blanks.Source(img), *blur, g.weights, g.n, g.weights, g.n); });
    const int w = img.width();
    vexm5::parallelRows(img.height(), [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            float* p = img.rowF(y);
            const float* s = blur->rowF(y);
            for (int x = 0; x < w; ++x) {
                float d = p[x] - s[x];
                // Compared as floats: the integer part of a large difference
                // does not fit an int.
                if (std::trunc(2.0f * std::fabs(d)) < threshold) d = 0.0f;
                p[x] = p[x] + amount * d;
            }
        }
    });
    giveBack(std::move(blur));
    doc->UpdateHeader(true);
}

void VexiImage::ApplyDDP(CCDFile* doc, float radius, float /*background*/, int a, int b) {
    vexm5::Image& img = pixelsOf(doc);
    Gaussian g(radius);
    const BlankPixels blanks(img, g.n / 2);
    std::unique_ptr<vexm5::Image> blur = takeScratch(img);
    kit([&] { vexm5::convolveSepFP(blanks.Source(img), *blur, g.weights, g.n, g.weights, g.n); });
    const int w = img.width(), h = img.height();
    // Row sums first, then added in row order: the same mean for any thread
    // count. Blank pixels are left out of it, as the statistics leave them
    // out; they stay blank below (p is NaN there).
    std::vector<double> rowSums(static_cast<std::size_t>(h));
    vexm5::parallelRows(h, [&](int b0, int e0) {
        for (int y = b0; y < e0; ++y) {
            const float* s = blur->rowF(y);
            double sum = 0.0;
            if (blanks.Any()) {
                const float* p = img.rowF(y);
                for (int x = 0; x < w; ++x)
                    if (!std::isnan(p[x])) sum += s[x];
            } else {
                for (int x = 0; x < w; ++x) sum += s[x];
            }
            rowSums[static_cast<std::size_t>(y)] = sum;
        }
    });
    double total = 0.0;
    for (double s : rowSums) total += s;
    const double finite = static_cast<double>(img.pixelCount() - blanks.Indices().size());
    const float m = finite > 0 ? static_cast<float>(total / finite) : 0.0f;
    // A denominator at or near zero, or negative, would blow the pixel up or
    // flip its sign; such pixels take the a + B = 0 rule.
    const float tiny = FLT_EPSILON * std::max(1.0f, std::fabs(m));
    const float fa = static_cast<float>(a), fb = static_cast<float>(b);
    vexm5::parallelRows(h, [&](int b0, int e0) {
        for (int y = b0; y < e0; ++y) {
            float* p = img.rowF(y);
            const float* s = blur->rowF(y);
            for (int x = 0; x < w; ++x) {
                const float den = fa + s[x];
                p[x] = den > tiny ? m * p[x] / den + fb : m * p[x] + fb;
            }
        }
    });
    giveBack(std::move(blur));
    doc->UpdateHeader(true);
}
