#include "vexm5.h"
#include "progress.h"
#include "parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <opencv2/core.hpp>

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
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
            int x = 0;
#if defined(__SSE2__)
            // Four lanes at a time: v - v is 0 exactly for finite v and NaN
            // for NaN and the infinities, so that mask keeps the finite ones.
            __m128 vmn = _mm_set1_ps(inf), vmx = _mm_set1_ps(-inf);
            for (; x + 4 <= w; x += 4) {
                const __m128 v = _mm_loadu_ps(p + x);
                const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps());
                vmn = _mm_min_ps(vmn, _mm_or_ps(_mm_and_ps(finite, v), _mm_andnot_ps(finite, _mm_set1_ps(inf))));
                vmx = _mm_max_ps(vmx, _mm_or_ps(_mm_and_ps(finite, v), _mm_andnot_ps(finite, _mm_set1_ps(-inf))));
            }
            alignas(16) float lo[4], hi[4];
            _mm_store_ps(lo, vmn);
            _mm_store_ps(hi, vmx);
            for (int k = 0; k < 4; ++k) {
                mn = std::min(mn, lo[k]);
                mx = std::max(mx, hi[k]);
            }
#endif
            for (; x < w; ++x) {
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

namespace {

// The progress hook around one row block: a cancelled command skips the
// blocks not yet begun (their rows are thrown away with the command) and the
// rows done are counted. The block's arithmetic is the body's alone.
struct RowReport {
    Progress* progress;
    bool run(const std::function<void(int, int)>& body, int b, int e) const {
        if (!progress) {
            body(b, e);
            return true;
        }
        if (progress->cancelled()) return false;
        body(b, e);
        progress->rowsDone(e - b);
        return true;
    }
};

} // namespace
void FiniteRange::add(const float* p, std::size_t n) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float big = std::numeric_limits<float>::max();
    float mn = min, mx = max;
    std::size_t i = 0;
#if defined(__SSE2__)
    // NaN and the infinities fail the magnitude test and stand in as +inf
    // for the minimum and -inf for the maximum.
    const __m128 vbig = _mm_set1_ps(big), vinf = _mm_set1_ps(inf), vninf = _mm_set1_ps(-inf);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 mn0 = vinf, mn1 = vinf, mx0 = vninf, mx1 = vninf;
    for (; i + 8 <= n; i += 8) {
        const __m128 v0 = _mm_loadu_ps(p + i), v1 = _mm_loadu_ps(p + i + 4);
        const __m128 f0 = _mm_cmple_ps(_mm_and_ps(v0, absMask), vbig);
        const __m128 f1 = _mm_cmple_ps(_mm_and_ps(v1, absMask), vbig);
        mn0 = _mm_min_ps(mn0, _mm_or_ps(_mm_and_ps(f0, v0), _mm_andnot_ps(f0, vinf)));
        mn1 = _mm_min_ps(mn1, _mm_or_ps(_mm_and_ps(f1, v1), _mm_andnot_ps(f1, vinf)));
        mx0 = _mm_max_ps(mx0, _mm_or_ps(_mm_and_ps(f0, v0), _mm_andnot_ps(f0, vninf)));
        mx1 = _mm_max_ps(mx1, _mm_or_ps(_mm_and_ps(f1, v1), _mm_andnot_ps(f1, vninf)));
    }
    alignas(16) float lanes[8];
    _mm_store_ps(lanes, _mm_min_ps(mn0, mn1));
    _mm_store_ps(lanes + 4, _mm_max_ps(mx0, mx1));
    for (int k = 0; k < 4; ++k) {
        mn = std::min(mn, lanes[k]);
        mx = std::max(mx, lanes[4 + k]);
    }
#endif
    for (; i < n; ++i) {
        const float v = p[i];
        if (std::fabs(v) <= big) {
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
    }
    min = mn;
    max = mx;
}

void parallelRows(int rows, const std::function<void(int, int)>& body, int minRows) {
    if (rows <= 0) return;
    const RowReport report{currentProgress()};
    if (report.progress) {
        report.progress->throwIfCancelled();
        report.progress->beginRows(rows);
    }
    minRows = std::max(minRows, 1);
    int chunks = std::min(rows / minRows, cv::getNumThreads() * 4);
    if (chunks <= 1) {
        report.run(body, 0, rows);
        if (report.progress) report.progress->throwIfCancelled();
        return;
    }
    // An error inside a body must not leave a worker thread (that ends the
    // process): the first one is kept and thrown again on the caller's.
    std::exception_ptr failure;
    std::mutex failureLock;
    try {
#if defined(__SANITIZE_THREAD__)
        // OpenCV hands the body to its pool through a library built without
        // ThreadSanitizer, whose hand-over the tool cannot see; plain
        // threads keep the same chunks running at once and every race in a
        // body visible.
        const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 8);
        std::vector<std::thread> pool;
        for (int w = 0; w < workers; ++w)
            pool.emplace_back([&, w] {
                for (int c = w; c < chunks; c += workers) {
                    try {
                        report.run(body, static_cast<int>(static_cast<long long>(rows) * c / chunks),
                                   static_cast<int>(static_cast<long long>(rows) * (c + 1) / chunks));
                    } catch (...) {
                        const std::lock_guard<std::mutex> hold(failureLock);
                        if (!failure) failure = std::current_exception();
                    }
                }
            });
        for (std::thread& t : pool) t.join();
#else
        cv::parallel_for_(cv::Range(0, chunks), [&](const cv::Range& r) {
            try {
                for (int c = r.start; c < r.end; ++c) {
                    int b = static_cast<int>(static_cast<long long>(rows) * c / chunks);
                    int e = static_cast<int>(static_cast<long long>(rows) * (c + 1) / chunks);
                    report.run(body, b, e);
                }
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
            }
        });
#endif
    } catch (const cv::Exception& e) {
        throw Error(std::string("The imaging library failed: ") + e.what());
    }
    if (failure) std::rethrow_exception(failure);
    if (report.progress) report.progress->throwIfCancelled();
}

} // namespace vexm5

namespace vexm5 {

namespace {

struct Span {
    int x0, y0, w, h;
};

// The rectangle a point operation covers: the region of interest clipped to
// the image, or the whole image.
Span workSpan(const Image& img) {
    Span s{0, 0, img.width(), img.height()};
    if (const ROI* r = img.roi()) {
        s.x0 = std::clamp(r->xOffset, 0, img.width());
        s.y0 = std::clamp(r->yOffset, 0, img.height());
        s.w = std::clamp(r->width, 0, img.width() - s.x0);
        s.h = std::clamp(r->height, 0, img.height() - s.y0);
    }
    return s;
}

void requireFloat(const Image& img, const char* op) {
    if (img.depth() != Depth::F32 || img.channels() != 1)
        throw Error(std::string(op) + " needs a one-channel float image.");
}

template <class F> void forEachSample(Image& img, F f) {
    Span s = workSpan(img);
    parallelRows(s.h, [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            float* p = img.rowF(s.y0 + y) + s.x0;
            std::size_t base = static_cast<std::size_t>(s.y0 + y) * static_cast<std::size_t>(img.width()) +
                               static_cast<std::size_t>(s.x0);
            for (int x = 0; x < s.w; ++x) p[x] = f(p[x], base + static_cast<std::size_t>(x));
        }
    });
}

// splitmix64: a counter-based generator, so any sample's noise can be drawn
// independently of the others.
inline std::uint64_t mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in (0, 1): 53 random bits, never exactly 0 so the logarithm below is finite.
inline double unit(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53; }

} // namespace

void addScalarFP(Image& img, float value) {
    requireFloat(img, "addScalarFP");
    forEachSample(img, [value](float v, std::size_t) { return v + value; });
}

void multiplyScalarFP(Image& img, float value) {
    requireFloat(img, "multiplyScalarFP");
    forEachSample(img, [value](float v, std::size_t) { return v * value; });
}

void setFP(Image& img, float value) {
    requireFloat(img, "setFP");
    forEachSample(img, [value](float, std::size_t) { return value; });
}

void addUniformNoiseFP(Image& img, float low, float high, unsigned seed) {
    requireFloat(img, "addUniformNoiseFP");
    const std::uint64_t key = mix(seed);
    const double lo = low, span = static_cast<double>(high) - static_cast<double>(low);
    forEachSample(img, [=](float v, std::size_t i) {
        return static_cast<float>(v + lo + span * unit(mix(key ^ i)));
    });
}

void addGaussianNoiseFP(Image& img, float mean, float stdDev, unsigned seed) {
    requireFloat(img, "addGaussianNoiseFP");
    const std::uint64_t key = mix(seed);
    const double m = mean, sd = stdDev;
    forEachSample(img, [=](float v, std::size_t i) {
        // Box-Muller from two independent draws of this sample.
        std::uint64_t a = mix(key ^ (2 * i)), b = mix(key ^ (2 * i + 1));
        double g = std::sqrt(-2.0 * std::log(unit(a))) * std::cos(6.283185307179586 * unit(b));
        return static_cast<float>(v + m + sd * g);
    });
}

void mirror(Image& img, FlipAxis axis) {
    const int w = img.width(), h = img.height();
    const std::size_t rb = img.rowBytes();
    if (axis == FlipAxis::Horizontal) {
        parallelRows(h / 2, [&](int b, int e) {
            std::vector<std::uint8_t> tmp(rb);
            for (int y = b; y < e; ++y) {
                std::uint8_t* top = img.rowU8(y);
                std::uint8_t* bottom = img.rowU8(h - 1 - y);
                std::memcpy(tmp.data(), top, rb);
                std::memcpy(top, bottom, rb);
                std::memcpy(bottom, tmp.data(), rb);
            }
        });
        return;
    }
    const std::size_t px = rb / static_cast<std::size_t>(w);
    parallelRows(h, [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            std::uint8_t* row = img.rowU8(y);
            if (px == 4) {
                auto* f = reinterpret_cast<std::uint32_t*>(row);
                std::reverse(f, f + w);
                continue;
            }
            for (int l = 0, r = w - 1; l < r; ++l, --r)
                std::swap_ranges(row + static_cast<std::size_t>(l) * px, row + static_cast<std::size_t>(l + 1) * px,
                                 row + static_cast<std::size_t>(r) * px);
        }
    });
}

void copyRegion(const Image& src, int x, int y, int width, int height, Image& dst) {
    if (src.depth() != dst.depth() || src.channels() != dst.channels())
        throw Error("copyRegion needs images of the same kind.");
    if (x < 0 || y < 0 || width < 0 || height < 0 || x > src.width() - width || y > src.height() - height ||
        width > dst.width() || height > dst.height())
        throw Error("copyRegion: the rectangle does not lie inside the images.");
    const std::size_t px = src.rowBytes() / static_cast<std::size_t>(src.width());
    const std::size_t bytes = px * static_cast<std::size_t>(width);
    parallelRows(height, [&](int b, int e) {
        for (int r = b; r < e; ++r)
            std::memcpy(dst.rowU8(r), src.rowU8(y + r) + px * static_cast<std::size_t>(x), bytes);
    });
}

} // namespace vexm5
