// Calibration and combining: the operations of the gray engine that read
// several documents of one size.
#include "VectorClones.h"
#include "VexiImage.h"

#include "CCDFile.h"
#include "CombineKernels.h"
#include "Exception.h"
#include "parallel.h"
#include "vexm5.h"
#include "vexu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char* const kSizeMessage = "Images must be same width and height.";

vexm5::Image& imageOf(CCDFile* doc) {
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    return *doc->data->image;
}

// Computed values are stored inside [FLT_MIN, FLT_MAX]: zero, negative and
// NaN results become the smallest positive normal float.
inline float clampStored(double d) {
    if (!(d >= FLT_MIN)) return FLT_MIN;
    if (d > FLT_MAX) return FLT_MAX;
    return static_cast<float>(d);
}

// Pixels of a block of one row are stacked frame by frame, so every step
// below runs along contiguous lanes.
constexpr int kBlock = 128;
// Eight floats compared at once (AVX, or two SSE or NEON halves); the
// stack's lanes are aligned to them.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 8;
static_assert(kBlock % kLanes == 0);

// Runs the compare-exchange pairs over every lane of a block's stack. Built
// twice, for AVX2 and for the baseline, and picked once by the processor.
#if defined(__x86_64__) && defined(__GNUC__)
VEXI_AVX2_CLONES
#endif
void applyNetwork(float* stack, const std::pair<std::uint8_t, std::uint8_t>* net, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        Lanes* pa = reinterpret_cast<Lanes*>(stack + static_cast<std::size_t>(net[i].first) * kBlock);
        Lanes* pb = reinterpret_cast<Lanes*>(stack + static_cast<std::size_t>(net[i].second) * kBlock);
        for (int k = 0; k < kBlock / kLanes; ++k) {
            const Lanes x = pa[k], y = pb[k];
            const auto less = y < x;
            pa[k] = less ? y : x;
            pb[k] = less ? x : y;
        }
    }
}

// The sigma rejection of combine::SigmaRejectStack over every pixel of a
// block at once, in the same order of operations. A pass over a pixel that
// has settled changes nothing, so running the block until no pixel changes
// gives each pixel exactly its own result.
#if defined(__x86_64__) && defined(__GNUC__)
VEXI_AVX2_CLONES
#endif
void rejectBlock(float* stack, int count, double sigma) {
    const int n = count - 1; // the master, last, is never replaced
    double mean[kBlock], limit[kBlock];
    unsigned char moved[kBlock];
    for (int pass = 0; pass < combine::MaxRejectionPasses; ++pass) {
        for (int k = 0; k < kBlock; ++k) mean[k] = 0.0;
        for (int j = 0; j < count; ++j) {
            const float* s = stack + static_cast<std::size_t>(j) * kBlock;
            for (int k = 0; k < kBlock; ++k) mean[k] += s[k];
        }
        for (int k = 0; k < kBlock; ++k) {
            mean[k] = mean[k] / count;
            limit[k] = 0.0;
        }
        for (int j = 0; j < count; ++j) {
            const float* s = stack + static_cast<std::size_t>(j) * kBlock;
            for (int k = 0; k < kBlock; ++k) {
                const double d = s[k] - mean[k];
                limit[k] += d * d;
            }
        }
        for (int k = 0; k < kBlock; ++k) limit[k] = sigma * std::sqrt(limit[k] / (count - 1));
        for (int k = 0; k < kBlock; ++k) moved[k] = 0;
        for (int i = 0; i < n; ++i) {
            float* s = stack + static_cast<std::size_t>(i) * kBlock;
            for (int k = 0; k < kBlock; ++k) {
                const float v = s[k];
                const float replacement = static_cast<float>(mean[k]);
                const bool out = v - mean[k] > limit[k];
                moved[k] |= static_cast<unsigned char>(out & (v != replacement));
                s[k] = out ? replacement : v;
            }
        }
        int changed = 0;
        for (int k = 0; k < kBlock; ++k) changed += moved[k];
        if (changed == 0) break;
        // A few slow pixels (outliers pulled down pass by pass) finish on
        // their own rather than dragging the whole block along.
        if (changed <= kBlock / 16) {
            float column[combine::MaxStack];
            for (int k = 0; k < kBlock; ++k) {
                if (!moved[k]) continue;
                for (int j = 0; j < count; ++j) column[j] = stack[static_cast<std::size_t>(j) * kBlock + k];
                combine::SigmaRejectStack(column, count, sigma, combine::MaxRejectionPasses - (pass + 1));
                for (int i = 0; i < n; ++i) stack[static_cast<std::size_t>(i) * kBlock + k] = column[i];
            }
            break;
        }
    }
}

// Scratch of floats aligned for Lanes.
// (A struct, since a vector type's alignment does not survive as a template
// argument.)
struct alignas(sizeof(Lanes)) LaneStore {
    float v[kLanes];
};
struct AlignedFloats {
    explicit AlignedFloats(std::size_t n) : lanes((n + kLanes - 1) / kLanes, LaneStore{}) {}
    float* data() { return lanes.data()->v; }
    float& operator[](std::size_t i) { return data()[i]; }
    std::vector<LaneStore> lanes;
};

} // namespace

bool VexiImage::SameSize(const CCDFile* a, const CCDFile* b) {
    return a && b && a->data && b->data && a->data->image && b->data->image &&
           a->data->Width() == b->data->Width() && a->data->Height() == b->data->Height();
}

void VexiImage::CalibrateImage(CCDFile* doc, CCDFile* bias, CCDFile* dark, CCDFile* flat) {
    vexm5::Image& img = imageOf(doc);
    for (CCDFile* frame : {bias, dark, flat})
        if (frame && !SameSize(doc, frame)) throw Exception(kSizeMessage);

    const int w = img.width(), h = img.height();
    float* px = img.pixelsF();
    const float* b = bias ? bias->data->Pixels() : nullptr;
    const float* d = dark ? dark->data->Pixels() : nullptr;
    if (b || d) {
        vexm5::parallelRows(h, [&](int y0, int y1) {
            for (std::size_t i = static_cast<std::size_t>(y0) * w, end = static_cast<std::size_t>(y1) * w; i < end;
                 ++i) {
                float v = px[i];
                if (b) v = clampStored(static_cast<double>(v) - b[i]);
                if (d) v = clampStored(static_cast<double>(v) - d[i]);
                px[i] = v;
            }
        });
    }
    if (flat) {
        // The factor comes from the image's own centre as it stands now.
        const int cx = w / 2, cy = h / 2;
        const TRect box{cx - 50, cy - 50, cx + 50, cy + 50};
        double m = 0.0;
        RegionStatistics(doc, &box, &m, nullptr, nullptr, nullptr, nullptr);
        const float* f = flat->data->Pixels();
        vexm5::parallelRows(h, [&](int y0, int y1) {
            for (std::size_t i = static_cast<std::size_t>(y0) * w, end = static_cast<std::size_t>(y1) * w; i < end;
                 ++i) {
                // Values at or below FLT_MIN are treated as empty flat pixels:
                // a flat floored by its own subtraction would otherwise blow
                // the pixel up to infinity.
                if (f[i] > FLT_MIN) px[i] = static_cast<float>((m / f[i]) * px[i]);
            }
        });
    }
    doc->UpdateHeader(true);
}

void VexiImage::CombineImages(CCDFile* target, const std::vector<CCDFile*>& images, int operation,
                              bool sigmaRejection, float sigma, bool normalizeBackground, bool normalizeRange) {
    vexm5::Image& out = imageOf(target);
    for (CCDFile* doc : images)
        if (!SameSize(target, doc)) throw Exception(kSizeMessage);
    const int n = static_cast<int>(images.size());
    const int count = n + 1; // the images, then the master
    if (count > combine::MaxStack) throw Exception("Too many images to combine.");

    const int w = out.width(), h = out.height();
    const float mMin = target->data->min, mMax = target->data->max;
    std::vector<const float*> src(static_cast<std::size_t>(n));
    std::vector<float> mins(static_cast<std::size_t>(n)), maxs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        src[static_cast<std::size_t>(i)] = images[static_cast<std::size_t>(i)]->data->Pixels();
        mins[static_cast<std::size_t>(i)] = images[static_cast<std::size_t>(i)]->data->min;
        maxs[static_cast<std::size_t>(i)] = images[static_cast<std::size_t>(i)]->data->max;
    }
    const int rank = combine::MedianRank(count);
    const auto network = (operation == coMedian && count > 2)
                             ? combine::SelectionNetwork(count, rank)
                             : std::vector<std::pair<std::uint8_t, std::uint8_t>>{};
    const double sigmaD = sigma;
    float* dst = out.pixelsF();

    vexm5::parallelRows(h, [&](int y0, int y1) {
        // Scratch for one block: count lanes of kBlock floats and the
        // master's values in double.
        AlignedFloats stack(static_cast<std::size_t>(count) * kBlock);
        std::vector<double> acc(kBlock, 0.0);
        float* const master = stack.data() + static_cast<std::size_t>(n) * kBlock;
        for (int y = y0; y < y1; ++y) {
            for (int x0 = 0; x0 < w; x0 += kBlock) {
                const int len = std::min(kBlock, w - x0);
                const std::size_t off = static_cast<std::size_t>(y) * w + x0;
                for (int k = 0; k < len; ++k) {
                    double m = dst[off + k];
                    if (normalizeBackground) m -= mMin;
                    acc[k] = m;
                    master[k] = static_cast<float>(m);
                }
                for (int i = 0; i < n; ++i) {
                    float* s = stack.data() + static_cast<std::size_t>(i) * kBlock;
                    const float* p = src[static_cast<std::size_t>(i)] + off;
                    if (!normalizeBackground && !normalizeRange) {
                        std::memcpy(s, p, sizeof(float) * static_cast<std::size_t>(len));
                        continue;
                    }
                    const float lo = mins[static_cast<std::size_t>(i)], hi = maxs[static_cast<std::size_t>(i)];
                    for (int k = 0; k < len; ++k) {
                        float v = p[k];
                        if (normalizeBackground) v = v - lo;
                        if (normalizeRange)
                            v = static_cast<float>(normalizeBackground ? _Scale(0.0f, mMax - mMin, v, 0.0f, hi - lo)
                                                                       : _Scale(mMin, mMax, v, lo, hi));
                        s[k] = v;
                    }
                }
                if (sigmaRejection) {
                    // Lanes past the row's end settle at once when empty.
                    if (len < kBlock)
                        for (int j = 0; j < count; ++j)
                            std::fill(stack.data() + static_cast<std::size_t>(j) * kBlock + len,
                                      stack.data() + static_cast<std::size_t>(j + 1) * kBlock, 0.0f);
                    rejectBlock(stack.data(), count, sigmaD);
                }
                float* o = dst + off;
                switch (operation) {
                case coAdd:
                case coSubtract:
                case coMultiply:
                case coDivide:
                    for (int i = 0; i < n; ++i) {
                        const float* s = stack.data() + static_cast<std::size_t>(i) * kBlock;
                        if (operation == coAdd)
                            for (int k = 0; k < kBlock; ++k) acc[k] += s[k];
                        else if (operation == coSubtract)
                            for (int k = 0; k < kBlock; ++k) acc[k] -= s[k];
                        else if (operation == coMultiply)
                            for (int k = 0; k < kBlock; ++k) acc[k] *= s[k];
                        else
                            for (int k = 0; k < kBlock; ++k)
                                if (s[k] != 0.0f) acc[k] /= s[k];
                    }
                    for (int k = 0; k < len; ++k) o[k] = clampStored(acc[k]);
                    break;
                case coMean: {
                    double sums[kBlock] = {};
                    for (int i = 0; i < n; ++i) {
                        const float* s = stack.data() + static_cast<std::size_t>(i) * kBlock;
                        for (int k = 0; k < kBlock; ++k) sums[k] += s[k];
                    }
                    for (int k = 0; k < len; ++k) o[k] = clampStored((acc[k] + sums[k]) / count);
                    break;
                }
                case coMedian:
                    if (count == 1) {
                        for (int k = 0; k < len; ++k) o[k] = clampStored(master[k]);
                    } else if (count == 2) {
                        for (int k = 0; k < len; ++k)
                            o[k] = clampStored(static_cast<float>((static_cast<double>(stack[k]) + master[k]) * 0.5));
                    } else {
                        applyNetwork(stack.data(), network.data(), network.size());
                        const float* r = stack.data() + static_cast<std::size_t>(rank) * kBlock;
                        for (int k = 0; k < len; ++k) o[k] = clampStored(r[k]);
                    }
                    break;
                default:
                    for (int k = 0; k < len; ++k) o[k] = clampStored(acc[k]);
                    break;
                }
            }
        }
    });
    target->UpdateHeader(true);
}
