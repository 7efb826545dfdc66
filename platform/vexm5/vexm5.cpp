#include "vexm5.h"
#include "parallel.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace vexm5 {

namespace {

constexpr std::size_t HugePage = 2u << 20;

// Fresh memory is expensive to fault in; big blocks are 2 MiB aligned and
// marked for transparent huge pages.
std::uint8_t* allocBlock(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    std::size_t align = bytes >= HugePage ? HugePage : 64;
    std::size_t rounded = (bytes + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded);
    if (!p) throw Error("Out of memory allocating an image of " + std::to_string(bytes) + " bytes.");
    if (align == HugePage) madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(p);
}

int sideIndex(BorderSide side) {
    switch (side) {
    case SideTop: return 0;
    case SideBottom: return 1;
    case SideLeft: return 2;
    case SideRight: return 3;
    default: throw Error("Invalid border side.");
    }
}

} // namespace

Image::~Image() { std::free(data_); }

BorderMode Image::borderMode(BorderSide side) const { return border_[sideIndex(side)]; }

void Image::setBorderMode(BorderMode mode, unsigned sides, float value) {
    if (sides & SideTop) border_[0] = mode;
    if (sides & SideBottom) border_[1] = mode;
    if (sides & SideLeft) border_[2] = mode;
    if (sides & SideRight) border_[3] = mode;
    borderValue_ = value;
}

std::unique_ptr<Image> allocate(int width, int height, int channels, Depth depth, bool fill, double value) {
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        throw Error("Invalid image size " + std::to_string(width) + " x " + std::to_string(height) + ".");
    if (channels < 1 || channels > 4) throw Error("Invalid channel count " + std::to_string(channels) + ".");
    std::size_t sample = depth == Depth::F32 ? sizeof(float) : 1;
    std::unique_ptr<Image> img(new Image());
    img->width_ = width;
    img->height_ = height;
    img->channels_ = channels;
    img->depth_ = depth;
    img->rowBytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * sample;
    img->data_ = allocBlock(img->sizeBytes());
    if (fill) {
        if (depth == Depth::U8) {
            int v = static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
            std::memset(img->data_, v, img->sizeBytes());
        } else {
            float v = static_cast<float>(value);
            float* p = img->pixelsF();
            std::size_t n = img->sizeBytes() / sizeof(float);
            if (v == 0.0f && !std::signbit(v))
                std::memset(p, 0, img->sizeBytes());
            else
                std::fill(p, p + n, v);
        }
    }
    return img;
}

std::unique_ptr<Image> allocateFP(int width, int height, bool fill, float value) {
    return allocate(width, height, 1, Depth::F32, fill, value);
}

std::unique_ptr<Image> allocateBGR(int width, int height, bool fill, std::uint8_t value) {
    return allocate(width, height, 3, Depth::U8, fill, value);
}

std::unique_ptr<Image> clone(const Image& src) {
    auto img = allocate(src.width(), src.height(), src.channels(), src.depth(), false);
    std::memcpy(img->data(), src.data(), src.sizeBytes());
    if (src.roi()) img->setROI(std::make_unique<ROI>(*src.roi()));
    for (BorderSide s : {SideTop, SideBottom, SideLeft, SideRight}) img->setBorderMode(src.borderMode(s), s);
    img->setBorderMode(src.borderMode(SideTop), 0, src.borderValue());
    return img;
}

std::unique_ptr<ROI> createROI(int coi, int xOffset, int yOffset, int width, int height) {
    auto r = std::make_unique<ROI>();
    r->coi = coi;
    r->xOffset = xOffset;
    r->yOffset = yOffset;
    r->width = width;
    r->height = height;
    return r;
}

void minMaxFP(const Image& img, float* outMin, float* outMax) {
    if (img.depth() != Depth::F32 || img.channels() != 1)
        throw Error("minMaxFP needs a one-channel float image.");
    int x0 = 0, y0 = 0, w = img.width(), h = img.height();
    if (const ROI* r = img.roi()) {
        x0 = std::clamp(r->xOffset, 0, img.width());
        y0 = std::clamp(r->yOffset, 0, img.height());
        w = std::clamp(r->width, 0, img.width() - x0);
        h = std::clamp(r->height, 0, img.height() - y0);
    }
    constexpr float inf = std::numeric_limits<float>::infinity();
    // One partial result per row keeps the reduction deterministic.
    std::vector<float> rowMin(static_cast<std::size_t>(std::max(h, 0)), inf);
    std::vector<float> rowMax(static_cast<std::size_t>(std::max(h, 0)), -inf);
    parallelRows(h, [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            const float* p = img.rowF(y0 + y) + x0;
            float mn = inf, mx = -inf;
            for (int x = 0; x < w; ++x) {
                float v = p[x];
                // NaN fails both comparisons; infinities are excluded explicitly.
                if (std::isfinite(v)) {
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                }
            }
            rowMin[static_cast<std::size_t>(y)] = mn;
            rowMax[static_cast<std::size_t>(y)] = mx;
        }
    });
    float mn = inf, mx = -inf;
    for (int y = 0; y < h; ++y) {
        mn = std::min(mn, rowMin[static_cast<std::size_t>(y)]);
        mx = std::max(mx, rowMax[static_cast<std::size_t>(y)]);
    }
    if (mn > mx) mn = mx = 0.0f;
    *outMin = mn;
    *outMax = mx;
}

void parallelRows(int rows, const std::function<void(int, int)>& body, int minRows) {
    if (rows <= 0) return;
    minRows = std::max(minRows, 1);
    int chunks = std::min(rows / minRows, cv::getNumThreads() * 4);
    if (chunks <= 1) {
        body(0, rows);
        return;
    }
    cv::parallel_for_(cv::Range(0, chunks), [&](const cv::Range& r) {
        for (int c = r.start; c < r.end; ++c) {
            int b = static_cast<int>(static_cast<long long>(rows) * c / chunks);
            int e = static_cast<int>(static_cast<long long>(rows) * (c + 1) / chunks);
            body(b, e);
        }
    });
}

} // namespace vexm5
