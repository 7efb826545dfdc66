// Calibration and combining: the operations of the gray engine that read
// several documents.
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
#include <mutex>
#include <string>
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
// below runs along contiguous lanes. A frame's lanes of one block lie
// `stride` floats after the previous frame's: a segment of a row is staged
// for all frames at once (long runs the prefetcher follows), then worked
// block by block while it is in cache.
constexpr int kBlock = 128;
constexpr std::size_t kStagedFloats = 48 * 1024;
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
void applyNetwork(float* stack, std::size_t stride, const std::pair<std::uint8_t, std::uint8_t>* net,
                  std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        Lanes* pa = reinterpret_cast<Lanes*>(stack + static_cast<std::size_t>(net[i].first) * stride);
        Lanes* pb = reinterpret_cast<Lanes*>(stack + static_cast<std::size_t>(net[i].second) * stride);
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
void rejectBlock(float* stack, std::size_t stride, int count, double sigma, float* column) {
    const int n = count - 1; // the master, last, is never replaced
    double mean[kBlock], limit[kBlock];
    unsigned char moved[kBlock];
    for (int pass = 0; pass < combine::MaxRejectionPasses; ++pass) {
        for (int k = 0; k < kBlock; ++k) mean[k] = 0.0;
        for (int j = 0; j < count; ++j) {
            const float* s = stack + static_cast<std::size_t>(j) * stride;
            for (int k = 0; k < kBlock; ++k) mean[k] += s[k];
        }
        for (int k = 0; k < kBlock; ++k) {
            mean[k] = mean[k] / count;
            limit[k] = 0.0;
        }
        for (int j = 0; j < count; ++j) {
            const float* s = stack + static_cast<std::size_t>(j) * stride;
            for (int k = 0; k < kBlock; ++k) {
                const double d = s[k] - mean[k];
                limit[k] += d * d;
            }
        }
        for (int k = 0; k < kBlock; ++k) limit[k] = sigma * std::sqrt(limit[k] / (count - 1));
        for (int k = 0; k < kBlock; ++k) moved[k] = 0;
        for (int i = 0; i < n; ++i) {
            float* s = stack + static_cast<std::size_t>(i) * stride;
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
            for (int k = 0; k < kBlock; ++k) {
                if (!moved[k]) continue;
                for (int j = 0; j < count; ++j) column[j] = stack[static_cast<std::size_t>(j) * stride + k];
                combine::SigmaRejectStack(column, count, sigma, combine::MaxRejectionPasses - (pass + 1));
                for (int i = 0; i < n; ++i) stack[static_cast<std::size_t>(i) * stride + k] = column[i];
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

std::string VexiImage::SizeMessage(const std::string& frameName, const CCDFile* frame, const std::string& imageName,
                                   const CCDFile* image) {
    auto size = [](const CCDFile* doc) {
        const int w = doc && doc->data ? doc->data->Width() : 0, h = doc && doc->data ? doc->data->Height() : 0;
        return std::to_string(w) + " x " + std::to_string(h);
    };
    return std::string(kSizeMessage) + " " + frameName + " is " + size(frame) + ", " + imageName + " is " +
           size(image) + ".";
}

namespace {

// v - b in float equals the difference taken in double and rounded once (a
// double holds more than twice a float's digits), so the Part's double
// subtraction runs on float lanes with the same results.
#if defined(__x86_64__) && defined(__GNUC__)
VEXI_VECTOR_CLONES
#endif
void subtractClamped(float* __restrict v, const float* __restrict b, const float* __restrict d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        float x = v[i];
        if (b) {
            x = x - b[i];
            x = x >= FLT_MIN ? x : FLT_MIN; // NaN too
            x = x > FLT_MAX ? FLT_MAX : x;
        }
        if (d) {
            x = x - d[i];
            x = x >= FLT_MIN ? x : FLT_MIN;
            x = x > FLT_MAX ? FLT_MAX : x;
        }
        v[i] = x;
    }
}

// v := (m / f) * v in double for flat values above FLT_MIN (smaller ones,
// zero and the FLT_MIN a subtraction floors to, leave the pixel as it is);
// a product beyond the float range is held at +-FLT_MAX instead of turning
// into an infinity.
#if defined(__x86_64__) && defined(__GNUC__)
VEXI_VECTOR_CLONES
#endif
void divideByFlat(float* __restrict v, const float* __restrict f, double m, std::size_t n) {
    typedef float F4 __attribute__((vector_size(16)));
    typedef double D4 __attribute__((vector_size(32)));
    const D4 vm = {m, m, m, m}, one = {1, 1, 1, 1};
    const D4 top = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, bottom = -top;
    const D4 floorD = {FLT_MIN, FLT_MIN, FLT_MIN, FLT_MIN};
    const F4 floorF = {FLT_MIN, FLT_MIN, FLT_MIN, FLT_MIN};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        F4 fv, vv;
        std::memcpy(&fv, f + i, sizeof fv);
        std::memcpy(&vv, v + i, sizeof vv);
        const D4 fd = __builtin_convertvector(fv, D4), vd = __builtin_convertvector(vv, D4);
        D4 r = (vm / (fd > floorD ? fd : one)) * vd;
        r = r > top ? top : r;
        r = r < bottom ? bottom : r;
        const F4 out = fv > floorF ? __builtin_convertvector(r, F4) : vv;
        std::memcpy(v + i, &out, sizeof out);
    }
    for (; i < n; ++i) {
        const double fi = f[i];
        if (!(fi > FLT_MIN)) continue;
        double r = (m / fi) * static_cast<double>(v[i]);
        r = r > FLT_MAX ? FLT_MAX : r;
        r = r < -FLT_MAX ? -FLT_MAX : r;
        v[i] = static_cast<float>(r);
    }
}

} // namespace

void VexiImage::CalibrateImage(CCDFile* doc, CCDFile* bias, CCDFile* dark, CCDFile* flat) {
    vexm5::Image& img = imageOf(doc);
    const char* names[3] = {"the bias frame", "the dark frame", "the flat frame"};
    CCDFile* frames[3] = {bias, dark, flat};
    for (int i = 0; i < 3; ++i)
        if (frames[i] && !SameSize(doc, frames[i])) throw Exception(SizeMessage(names[i], frames[i], "the image", doc));

    const int w = img.width(), h = img.height();
    float* px = img.pixelsF();
    const float* b = bias ? bias->data->Pixels() : nullptr;
    const float* d = dark ? dark->data->Pixels() : nullptr;
    const std::size_t rowLen = static_cast<std::size_t>(w);
    auto subtractRows = [&](int y0, int y1) {
        if (!b && !d) return;
        const std::size_t at = static_cast<std::size_t>(y0) * rowLen, n = static_cast<std::size_t>(y1 - y0) * rowLen;
        subtractClamped(px + at, b ? b + at : nullptr, d ? d + at : nullptr, n);
    };
    // The output's range is gathered in the same pass, a few rows at a time
    // while they are in cache, for the header update.
    vexm5::FiniteRange range;
    std::mutex merge;
    constexpr int kRows = 8;
    if (!flat) {
        vexm5::parallelRows(h, [&](int y0, int y1) {
            vexm5::FiniteRange part;
            for (int r0 = y0; r0 < y1; r0 += kRows) {
                const int r1 = std::min(y1, r0 + kRows);
                subtractRows(r0, r1);
                part.add(px + static_cast<std::size_t>(r0) * rowLen, static_cast<std::size_t>(r1 - r0) * rowLen);
            }
            const std::lock_guard<std::mutex> hold(merge);
            range.merge(part);
        });
        doc->UpdateHeader(true, range);
        return;
    }
    // The flat's factor comes from the image's own centre after the
    // subtractions: those rows are done first, the rest in the same pass as
    // the flat.
    const int cx = w / 2, cy = h / 2;
    const TRect box{cx - 50, cy - 50, cx + 50, cy + 50};
    const int by0 = std::clamp(box.top, 0, h), by1 = std::clamp(box.bottom, 0, h);
    subtractRows(by0, by1);
    double m = 0.0;
    RegionStatistics(doc, &box, &m, nullptr, nullptr, nullptr, nullptr);
    const float* f = flat->data->Pixels();
    vexm5::parallelRows(h, [&](int y0, int y1) {
        vexm5::FiniteRange part;
        for (int r0 = y0; r0 < y1; r0 += kRows) {
            const int r1 = std::min(y1, r0 + kRows);
            if (r1 <= by0 || r0 >= by1) {
                subtractRows(r0, r1);
            } else {
                if (r0 < by0) subtractRows(r0, by0);
                if (r1 > by1) subtractRows(by1, r1);
            }
            const std::size_t at = static_cast<std::size_t>(r0) * rowLen, n = static_cast<std::size_t>(r1 - r0) * rowLen;
            divideByFlat(px + at, f + at, m, n);
            part.add(px + at, n);
        }
        const std::lock_guard<std::mutex> hold(merge);
        range.merge(part);
    });
    doc->UpdateHeader(true, range);
}

void VexiImage::CombineImages(CCDFile* target, const std::vector<CCDFile*>& images, int operation,
                              bool sigmaRejection, float sigma, bool normalizeBackground, bool normalizeRange) {
    vexm5::Image& out = imageOf(target);
    for (CCDFile* doc : images) imageOf(doc);
    const int n = static_cast<int>(images.size());
    const int count = n + 1; // the images, then the master

    const int w = out.width(), h = out.height();
    const float mMin = target->data->min, mMax = target->data->max;
    // Images of another size take part: where one has no pixel it gives 0.0,
    // and its pixels beyond the target are not used.
    struct Source {
        const float* pixels;
        int width, height;
        float min, max;
    };
    std::vector<Source> src(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CCDData& d = *images[static_cast<std::size_t>(i)]->data;
        src[static_cast<std::size_t>(i)] = {d.Pixels(), d.Width(), d.Height(), d.min, d.max};
    }
    const int rank = combine::MedianRank(count);
    // Small stacks go through a selection network over all lanes at once;
    // larger ones select pixel by pixel. Both give the value of that rank.
    const bool useNetwork = operation == coMedian && count > 2 && count <= combine::MaxNetworkStack;
    const auto network =
        useNetwork ? combine::SelectionNetwork(count, rank) : std::vector<std::pair<std::uint8_t, std::uint8_t>>{};
    const double sigmaD = sigma;
    float* dst = out.pixelsF();

    // The segment of a row staged at once: as much as keeps every frame's
    // part in the second-level cache, whole blocks.
    const int rowBlocks = (w + kBlock - 1) / kBlock;
    const int segBlocks =
        std::clamp(static_cast<int>(kStagedFloats / static_cast<std::size_t>(count) / kBlock), 1, rowBlocks);
    const int seg = segBlocks * kBlock;
    // One cache line more than the segment, so that the frames' lanes of a
    // block do not all fall into the same sets of the first-level cache.
    const std::size_t stride = static_cast<std::size_t>(seg) + 16;
    std::mutex merge;
    vexm5::FiniteRange range;

    vexm5::parallelRows(h, [&](int y0, int y1) {
        // Scratch for one segment: count runs of seg floats and the master's
        // values in double; one pixel's values for the slow paths.
        AlignedFloats stack(static_cast<std::size_t>(count) * stride);
        std::vector<double> accRow(stride, 0.0);
        std::vector<float> column(static_cast<std::size_t>(count));
        vexm5::FiniteRange part;
        for (int y = y0; y < y1; ++y) {
            for (int s0 = 0; s0 < w; s0 += seg) {
                const int segLen = std::min(seg, w - s0);
                const std::size_t segOff = static_cast<std::size_t>(y) * w + s0;
                {
                    float* master = stack.data() + static_cast<std::size_t>(n) * stride;
                    for (int k = 0; k < segLen; ++k) {
                        double m = dst[segOff + k];
                        if (normalizeBackground) m -= mMin;
                        accRow[static_cast<std::size_t>(k)] = m;
                        master[k] = static_cast<float>(m);
                    }
                }
                for (int i = 0; i < n; ++i) {
                    float* s = stack.data() + static_cast<std::size_t>(i) * stride;
                    const Source& in = src[static_cast<std::size_t>(i)];
                    const int have = y < in.height ? std::clamp(in.width - s0, 0, segLen) : 0;
                    const float* p = in.pixels + static_cast<std::size_t>(y) * in.width + s0;
                    if (!normalizeBackground && !normalizeRange) {
                        if (have > 0) std::memcpy(s, p, sizeof(float) * static_cast<std::size_t>(have));
                        std::fill(s + have, s + segLen, 0.0f);
                        continue;
                    }
                    const float lo = in.min, hi = in.max;
                    for (int k = 0; k < segLen; ++k) {
                        float v = k < have ? p[k] : 0.0f;
                        if (normalizeBackground) v = v - lo;
                        if (normalizeRange)
                            v = static_cast<float>(normalizeBackground ? _Scale(0.0f, mMax - mMin, v, 0.0f, hi - lo)
                                                                       : _Scale(mMin, mMax, v, lo, hi));
                        s[k] = v;
                    }
                }
                for (int b0 = 0; b0 < segLen; b0 += kBlock) {
                    const int len = std::min(kBlock, segLen - b0);
                    float* const base = stack.data() + b0;
                    float* const master = base + static_cast<std::size_t>(n) * stride;
                    double* const acc = accRow.data() + b0;
                    float* const o = dst + segOff + b0;
                    if (sigmaRejection) {
                        // Lanes past the row's end settle at once when empty.
                        if (len < kBlock)
                            for (int j = 0; j < count; ++j)
                                std::fill(base + static_cast<std::size_t>(j) * stride + len,
                                          base + static_cast<std::size_t>(j) * stride + kBlock, 0.0f);
                        rejectBlock(base, stride, count, sigmaD, column.data());
                    }
                    switch (operation) {
                    case coAdd:
                    case coSubtract:
                    case coMultiply:
                    case coDivide:
                        for (int i = 0; i < n; ++i) {
                            const float* s = base + static_cast<std::size_t>(i) * stride;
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
                            const float* s = base + static_cast<std::size_t>(i) * stride;
                            for (int k = 0; k < kBlock; ++k) sums[k] += s[k];
                        }
                        for (int k = 0; k < len; ++k) o[k] = clampStored((acc[k] + sums[k]) / count);
                        break;
                    }
                    case coMedian: {
                        // Blank values (NaN) are left out of the median, so a
                        // pixel with blanks takes the median of the others,
                        // whatever their order.
                        unsigned char blank[kBlock] = {};
                        int blanks = 0;
                        for (int j = 0; j < count; ++j) {
                            const float* s = base + static_cast<std::size_t>(j) * stride;
                            for (int k = 0; k < kBlock; ++k) blank[k] |= static_cast<unsigned char>(s[k] != s[k]);
                        }
                        for (int k = 0; k < len; ++k) blanks += blank[k];
                        float picked[kBlock];
                        if (blanks > 0 || (count > 2 && !useNetwork)) {
                            for (int k = 0; k < len; ++k) {
                                if (!blank[k] && useNetwork) continue;
                                int kept = 0;
                                for (int j = 0; j < count; ++j) {
                                    const float v = base[static_cast<std::size_t>(j) * stride + k];
                                    if (v == v) column[static_cast<std::size_t>(kept++)] = v;
                                }
                                picked[k] = kept > 0 ? _Median(column.data(), kept) : std::nanf("");
                            }
                        }
                        if (count == 1) {
                            for (int k = 0; k < len; ++k) o[k] = clampStored(blank[k] ? picked[k] : master[k]);
                        } else if (count == 2) {
                            for (int k = 0; k < len; ++k)
                                o[k] = clampStored(blank[k] ? picked[k]
                                                            : static_cast<float>(
                                                                  (static_cast<double>(base[k]) + master[k]) * 0.5));
                        } else if (useNetwork) {
                            applyNetwork(base, stride, network.data(), network.size());
                            const float* r = base + static_cast<std::size_t>(rank) * stride;
                            for (int k = 0; k < len; ++k) o[k] = clampStored(blank[k] ? picked[k] : r[k]);
                        } else {
                            for (int k = 0; k < len; ++k) o[k] = clampStored(picked[k]);
                        }
                        break;
                    }
                    default:
                        for (int k = 0; k < len; ++k) o[k] = clampStored(acc[k]);
                        break;
                    }
                    part.add(o, static_cast<std::size_t>(len));
                }
            }
        }
        const std::lock_guard<std::mutex> hold(merge);
        range.merge(part);
    });
    target->UpdateHeader(true, range);
}
