// Read-only measurements of gray documents: region statistics and histogram,
// annulus background, centroid, aperture photometry, clipped background,
// profile widths, distance and angle.
//
// Whole-region passes run over fixed blocks of rows whose partial results are
// combined in block order, so floating-point sums are the same for every
// thread count; integer counts are merged in any order.
#include "VexiImage.h"

#include "CCDFile.h"
#include "Exception.h"
#include "parallel.h"
#include "vexg.h"
#include "vexu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

constexpr int kBlockRows = 32;
// Regions up to this many pixels are measured in one plain pass.
constexpr long long kSmallRegion = 1024;

const CCDData* storeOf(const CCDFile* doc) {
    if (!doc || !doc->data || !doc->data->image) return nullptr;
    return doc->data.get();
}

// A rectangle that may reach beyond the image: each of its rows is a span of
// stored pixels plus a number of outside pixels that read 0.0.
class RegionRows {
public:
    RegionRows(const CCDData& d, const TRect& r) : d_(d), r_(r) {
        if (r.right <= r.left || r.bottom <= r.top) return;
        w_ = static_cast<long long>(r.right) - r.left;
        h_ = static_cast<long long>(r.bottom) - r.top;
        // Far more pixels than any buffer or count could hold: refused as
        // the store refuses such sizes.
        if (w_ > std::numeric_limits<int>::max() / h_)
            throw Exception("Image width or height exceeds program limits.");
        const int W = d.Width();
        x0_ = std::clamp(r.left, 0, W);
        x1_ = std::clamp(r.right, 0, W);
        if (x1_ < x0_) x1_ = x0_;
    }
    bool empty() const { return h_ == 0; }
    int rows() const { return static_cast<int>(h_); }
    long long area() const { return w_ * h_; }

    // Row i of the rectangle: *p, *n the stored span; returns the number of
    // outside pixels of that row.
    long long row(int i, const float** p, int* n) const {
        const long long y = static_cast<long long>(r_.top) + i;
        if (y < 0 || y >= d_.Height() || x1_ == x0_) {
            *p = nullptr;
            *n = 0;
            return w_;
        }
        *p = d_.image->rowF(static_cast<int>(y)) + x0_;
        *n = x1_ - x0_;
        return w_ - *n;
    }

private:
    const CCDData& d_;
    TRect r_;
    long long w_ = 0, h_ = 0;
    int x0_ = 0, x1_ = 0;
};

int blocksOf(int rows) {
    return (rows + kBlockRows - 1) / kBlockRows;
}

// Calls f(block, firstRow, endRow) for every block, in parallel.
template <class F> void forBlocks(int rows, F f) {
    const int blocks = blocksOf(rows);
    vexm5::parallelRows(
        blocks,
        [&](int b0, int b1) {
            for (int b = b0; b < b1; ++b)
                f(b, b * kBlockRows, std::min(rows, (b + 1) * kBlockRows));
        },
        1);
}

struct Moments {
    long long count = 0;
    double sum = 0.0;
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();
    bool negInf = false, posInf = false; // infinite pixels seen (kept out of the rest)
};

// Count, sum, minimum and maximum of the finite values of the region.
Moments firstPass(const RegionRows& rr) {
    std::vector<Moments> part(static_cast<std::size_t>(blocksOf(rr.rows())));
    forBlocks(rr.rows(), [&](int b, int y0, int y1) {
        Moments m;
        for (int i = y0; i < y1; ++i) {
            const float* p;
            int n;
            const long long zeros = rr.row(i, &p, &n);
            if (zeros > 0) {
                m.count += zeros;
                m.min = std::min(m.min, 0.0f);
                m.max = std::max(m.max, 0.0f);
            }
            double s = 0.0;
            float mn = m.min, mx = m.max;
            long long c = 0;
            bool ni = false, pi = false;
            for (int x = 0; x < n; ++x) {
                const float v = p[x];
                if (!std::isfinite(v)) {
                    ni |= v < 0.0f; // NaN is neither
                    pi |= v > 0.0f;
                    continue;
                }
                s += v;
                ++c;
                mn = v < mn ? v : mn;
                mx = v > mx ? v : mx;
            }
            m.sum += s;
            m.count += c;
            m.min = mn;
            m.max = mx;
            m.negInf |= ni;
            m.posInf |= pi;
        }
        part[static_cast<std::size_t>(b)] = m;
    });
    Moments all;
    for (const Moments& m : part) {
        all.count += m.count;
        all.sum += m.sum;
        all.min = std::min(all.min, m.min);
        all.max = std::max(all.max, m.max);
        all.negInf |= m.negInf;
        all.posInf |= m.posInf;
    }
    return all;
}

// Bins for locating the median: a linear histogram over min..max narrows it
// to one bin, whose values are then gathered and selected from.
constexpr int kMedianBins = 16384;

struct Binner {
    double lo, k;
    int operator()(float v) const {
        const double t = (static_cast<double>(v) - lo) * k;
        if (!(t > 0.0)) return 0;
        if (t >= kMedianBins - 1) return kMedianBins - 1;
        return static_cast<int>(t);
    }
};

// Sum of squared deviations from mean and the median of the region.
void secondPass(const RegionRows& rr, const Moments& m, double mean, double* sqDev, double* median) {
    const Binner bin{m.min, m.max > m.min ? (kMedianBins - 1) / (static_cast<double>(m.max) - m.min) : 0.0};
    std::vector<double> part(static_cast<std::size_t>(blocksOf(rr.rows())), 0.0);
    std::vector<long long> hist(kMedianBins, 0);
    std::mutex merge;
    const int blocks = blocksOf(rr.rows());
    vexm5::parallelRows(
        blocks,
        [&](int b0, int b1) {
            std::vector<std::uint32_t> local(kMedianBins, 0u);
            long long zeros = 0;
            for (int b = b0; b < b1; ++b) {
                const int y0 = b * kBlockRows, y1 = std::min(rr.rows(), (b + 1) * kBlockRows);
                double sq = 0.0;
                for (int i = y0; i < y1; ++i) {
                    const float* p;
                    int n;
                    const long long z = rr.row(i, &p, &n);
                    zeros += z;
                    sq += static_cast<double>(z) * mean * mean;
                    double s = 0.0;
                    for (int x = 0; x < n; ++x) {
                        const float v = p[x];
                        if (!std::isfinite(v)) continue;
                        const double d = v - mean;
                        s += d * d;
                        ++local[static_cast<std::size_t>(bin(v))];
                    }
                    sq += s;
                }
                part[static_cast<std::size_t>(b)] = sq;
            }
            std::lock_guard<std::mutex> lock(merge);
            for (int i = 0; i < kMedianBins; ++i)
                hist[static_cast<std::size_t>(i)] += local[static_cast<std::size_t>(i)];
            if (zeros) hist[static_cast<std::size_t>(bin(0.0f))] += zeros;
        },
        1);
    double sq = 0.0;
    for (double s : part)
        sq += s;
    *sqDev = sq;

    const long long n = m.count;
    if (n == 1) {
        *median = m.min;
        return;
    }
    if (n == 2) {
        *median = static_cast<float>((static_cast<double>(m.min) + m.max) * 0.5);
        return;
    }
    // The middle value for an odd count, the lower middle one for an even count.
    long long k = (n % 2) ? n / 2 : n / 2 - 1;
    int target = 0;
    for (; target < kMedianBins; ++target) {
        const long long c = hist[static_cast<std::size_t>(target)];
        if (k < c) break;
        k -= c;
    }
    if (m.max == m.min || target >= kMedianBins) {
        *median = m.min;
        return;
    }
    // Gather that bin's stored values; outside pixels (0.0) are only counted.
    std::vector<std::vector<float>> gathered(static_cast<std::size_t>(blocks));
    std::vector<long long> zeroCount(static_cast<std::size_t>(blocks), 0);
    const bool zeroInBin = bin(0.0f) == target;
    forBlocks(rr.rows(), [&](int b, int y0, int y1) {
        std::vector<float>& out = gathered[static_cast<std::size_t>(b)];
        for (int i = y0; i < y1; ++i) {
            const float* p;
            int n2;
            const long long z = rr.row(i, &p, &n2);
            if (zeroInBin) zeroCount[static_cast<std::size_t>(b)] += z;
            for (int x = 0; x < n2; ++x) {
                const float v = p[x];
                if (std::isfinite(v) && bin(v) == target) out.push_back(v);
            }
        }
    });
    std::vector<float> values;
    long long zeros = 0;
    for (int b = 0; b < blocks; ++b) {
        values.insert(values.end(), gathered[static_cast<std::size_t>(b)].begin(),
                      gathered[static_cast<std::size_t>(b)].end());
        zeros += zeroCount[static_cast<std::size_t>(b)];
    }
    if (zeros > 0) {
        // The outside zeros sit between the negative and the other values.
        auto mid = std::partition(values.begin(), values.end(), [](float v) { return v < 0.0f; });
        const long long below = mid - values.begin();
        if (k < below) {
            std::nth_element(values.begin(), values.begin() + k, mid);
            *median = values[static_cast<std::size_t>(k)];
            return;
        }
        if (k < below + zeros) {
            *median = 0.0;
            return;
        }
        k -= zeros;
    }
    std::nth_element(values.begin(), values.begin() + k, values.end());
    *median = values[static_cast<std::size_t>(k)];
}

// Round half to even for 0 <= t < 2^52 without a library call.
inline int roundEvenSmall(double t) {
    constexpr double kShift = 4503599627370496.0; // 2^52
    return static_cast<int>((t + kShift) - kShift);
}

// The annulus rIn <= d <= rOut around (cx, cy), read by integer offsets
// over the square -rOut..rOut.
struct Annulus {
    float background = 0.0f;
    double sd = 0.0;
};

template <class Read> Annulus annulusBackground(int rIn, int rOut, std::uint8_t method, Read read) {
    Annulus a;
    if (rOut < 0 || rIn > rOut) return a;
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(2 * rOut + 1) * static_cast<std::size_t>(2 * rOut + 1));
    for (int dy = -rOut; dy <= rOut; ++dy)
        for (int dx = -rOut; dx <= rOut; ++dx) {
            const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            if (d < rIn || d > rOut) continue;
            const float v = read(dx, dy);
            if (std::isfinite(v)) samples.push_back(v);
        }
    if (samples.empty()) return a;
    double mean = 0, median = 0, sd = 0;
    float mn = 0, mx = 0;
    _Statistics(samples.data(), static_cast<int>(samples.size()), &mean, &median, &sd, &mn, &mx);
    a.sd = sd;
    switch (method) {
    case VexiImage::bgMinimum:
        a.background = mn;
        break;
    case VexiImage::bgMedian:
        a.background = static_cast<float>(median);
        break;
    default:
        a.background = static_cast<float>(mean);
        break;
    }
    return a;
}

inline bool inDisk(int dx, int dy, int r) {
    return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) <= r;
}

// Clamps a double position to the int range before flooring, so far-off
// positions read outside pixels rather than overflow.
inline int floorToInt(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<int>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<int>::max();
    return static_cast<int>(std::floor(v));
}

inline int addSat(int a, int b) {
    const long long s = static_cast<long long>(a) + b;
    return static_cast<int>(
        std::clamp<long long>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

namespace {

// RegionStatistics, with the infinities taken into min and max when asked.
void regionStatistics(const CCDData* d, const TRect* rect, double* mean, double* median, double* stdDev,
                      float* min, float* max, bool withInfinities) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    double mu = 0, med = 0, sd = 0;
    float mn = 0, mx = 0;
    bool negInf = false, posInf = false, anyFinite = false;
    if (d && rect) {
        RegionRows rr(*d, *rect);
        if (!rr.empty() && rr.area() <= kSmallRegion) {
            // A few pixels (a star, a magnifier's spot): straight through the
            // numeric library, without the passes' tables.
            std::vector<float> v;
            v.reserve(static_cast<std::size_t>(rr.area()));
            for (int i = 0; i < rr.rows(); ++i) {
                const float* p;
                int n;
                const long long zeros = rr.row(i, &p, &n);
                // Outside pixels read 0.0 wherever they are in the row: they
                // only enter sums and the median, where the order is free.
                v.insert(v.end(), static_cast<std::size_t>(zeros), 0.0f);
                for (int x = 0; x < n; ++x) {
                    if (std::isfinite(p[x]))
                        v.push_back(p[x]);
                    else if (p[x] < 0.0f)
                        negInf = true;
                    else if (p[x] > 0.0f)
                        posInf = true;
                }
            }
            anyFinite = !v.empty();
            if (anyFinite) _Statistics(v.data(), static_cast<int>(v.size()), &mu, &med, &sd, &mn, &mx);
        } else if (!rr.empty()) {
            const Moments m = firstPass(rr);
            negInf = m.negInf;
            posInf = m.posInf;
            anyFinite = m.count > 0;
            if (m.count > 0) {
                mu = m.sum / static_cast<double>(m.count);
                mn = m.min;
                mx = m.max;
                double sq = 0;
                secondPass(rr, m, mu, &sq, &med);
                sd = m.count > 1 ? std::sqrt(std::fabs(sq) / static_cast<double>(m.count - 1)) : 0.0;
            }
        }
    }
    if (withInfinities) {
        // An infinite pixel is the region's extreme on its side; with no
        // finite pixel the other side is an infinity too.
        if (negInf) mn = -inf;
        if (posInf) mx = inf;
        if (!anyFinite && negInf != posInf) mn = mx = negInf ? -inf : inf;
    }
    if (mean) *mean = mu;
    if (median) *median = med;
    if (stdDev) *stdDev = sd;
    if (min) *min = mn;
    if (max) *max = mx;
}

} // namespace

void VexiImage::RegionStatistics(CCDFile* doc, const TRect* rect, double* mean, double* median,
                                 double* stdDev, float* min, float* max) {
    regionStatistics(storeOf(doc), rect, mean, median, stdDev, min, max, false);
}

void VexiImage::RegionStatisticsForReport(CCDFile* doc, const TRect* rect, double* mean, double* median,
                                          double* stdDev, float* min, float* max) {
    regionStatistics(storeOf(doc), rect, mean, median, stdDev, min, max, true);
}

void VexiImage::RegionMinMax(CCDFile* doc, const TRect* rect, float* min, float* max) {
    float mn = FLT_MAX, mx = -FLT_MAX;
    const CCDData* d = storeOf(doc);
    if (d && rect) {
        RegionRows rr(*d, *rect);
        if (!rr.empty()) {
            const Moments m = firstPass(rr);
            if (m.count > 0) {
                mn = std::min(mn, m.min);
                mx = std::max(mx, m.max);
            }
        }
    }
    if (min) *min = mn;
    if (max) *max = mx;
}

void VexiImage::ComputeHistogram(CCDFile* doc, const TRect* rect, std::int64_t* bins, int nBins,
                                 std::int64_t* peak) {
    if (bins && nBins > 0) std::fill(bins, bins + nBins, std::int64_t{0});
    if (peak) *peak = 0;
    const CCDData* d = storeOf(doc);
    if (!d || !rect || !bins || nBins < 1) return;
    RegionRows rr(*d, *rect);
    if (rr.empty()) return;
    float mn = 0, mx = 0;
    RegionMinMax(doc, rect, &mn, &mx);
    if (mn > mx) return; // no finite value
    // The bin of v is the rounded position of v on 0..nBins-1 over mn..mx,
    // with the scale factor held in single precision.
    const float k = mx == mn ? static_cast<float>(nBins - 1)
                             : static_cast<float>(static_cast<double>(nBins - 1) /
                                                  (static_cast<double>(mx) - static_cast<double>(mn)));
    const double lo = mn;
    auto binOf = [&](float v) {
        const double t = (static_cast<double>(v) - lo) * k;
        if (!(t >= static_cast<double>(FLT_MIN))) return 0; // also a NaN from a degenerate scale
        if (t >= nBins - 1) return nBins - 1;
        return roundEvenSmall(t);
    };
    std::vector<std::int64_t> total(static_cast<std::size_t>(nBins), 0);
    std::mutex merge;
    vexm5::parallelRows(
        blocksOf(rr.rows()),
        [&](int b0, int b1) {
            std::vector<std::uint32_t> local(static_cast<std::size_t>(nBins), 0u);
            long long zeros = 0;
            const int y0 = b0 * kBlockRows, y1 = std::min(rr.rows(), b1 * kBlockRows);
            for (int i = y0; i < y1; ++i) {
                const float* p;
                int n;
                zeros += rr.row(i, &p, &n);
                for (int x = 0; x < n; ++x) {
                    const float v = p[x];
                    if (std::isfinite(v)) ++local[static_cast<std::size_t>(binOf(v))];
                }
            }
            std::lock_guard<std::mutex> lock(merge);
            for (int i = 0; i < nBins; ++i)
                total[static_cast<std::size_t>(i)] += local[static_cast<std::size_t>(i)];
            if (zeros) total[static_cast<std::size_t>(binOf(0.0f))] += zeros;
        },
        1);
    std::int64_t top = 0;
    for (int i = 0; i < nBins; ++i) {
        bins[i] = total[static_cast<std::size_t>(i)];
        top = std::max(top, bins[i]);
    }
    if (peak) *peak = top;
}

void VexiImage::FindCentroid(CCDFile* doc, int x, int y, int rDisk, int rIn, int rOut, std::uint8_t method,
                             double* cx, double* cy, double* background) {
    double rx = -1.0, ry = -1.0;
    Annulus a;
    const CCDData* d = storeOf(doc);
    if (d) {
        auto read = [&](int dx, int dy) { return d->GetPixel(addSat(x, dx), addSat(y, dy)); };
        a = annulusBackground(rIn, rOut, method, read);
        const double cut = 3.0 * a.sd + a.background;
        double sx = 0, sy = 0, sw = 0;
        for (int dy = -rDisk; dy <= rDisk; ++dy)
            for (int dx = -rDisk; dx <= rDisk; ++dx) {
                if (!inDisk(dx, dy, rDisk)) continue;
                const float v = read(dx, dy);
                if (!std::isfinite(v) || !(v - cut > 0)) continue;
                const float w = v - a.background;
                sx += (static_cast<double>(x) + dx) * w;
                sy += (static_cast<double>(y) + dy) * w;
                sw += w;
            }
        if (sw > 0) {
            rx = sx / sw;
            ry = sy / sw;
        }
    }
    if (cx) *cx = rx;
    if (cy) *cy = ry;
    if (background) *background = a.background;
}

void VexiImage::AperturePhotometry(CCDFile* doc, double x, double y, int rDisk, int rIn, int rOut,
                                   std::uint8_t method, double* flux, double* background) {
    if (rIn > rOut) throw Exception("The inner sky radius must not be larger than the outer one.");
    double sum = 0.0;
    Annulus a;
    const CCDData* d = storeOf(doc);
    if (d) {
        // floor, so the pixel that covers the position is the centre pixel on
        // either side of the left and top edge.
        auto read = [&](int dx, int dy) { return d->GetPixel(floorToInt(x + dx), floorToInt(y + dy)); };
        a = annulusBackground(rIn, rOut, method, read);
        for (int dy = -rDisk; dy <= rDisk; ++dy)
            for (int dx = -rDisk; dx <= rDisk; ++dx) {
                if (!inDisk(dx, dy, rDisk)) continue;
                const float v = read(dx, dy);
                if (std::isfinite(v)) sum += static_cast<double>(v) - a.background;
            }
    }
    if (flux) *flux = sum;
    if (background) *background = a.background;
}

double VexiImage::SigmaClippedBackground(CCDFile* doc, float tolerance, float kappa, int maxIterations) {
    const CCDData* d = storeOf(doc);
    if (!d || !(tolerance > 0.0f) || maxIterations < 1) return 0.0;
    const TRect whole{0, 0, d->Width(), d->Height()};
    RegionRows rr(*d, whole);
    const Moments m0 = firstPass(rr);
    if (m0.count == 0) return 0.0;
    double m = m0.sum / static_cast<double>(m0.count);
    // The first deviation from the image's own statistics (sample deviation).
    double s = 0.0;
    {
        std::vector<double> part(static_cast<std::size_t>(blocksOf(rr.rows())), 0.0);
        forBlocks(rr.rows(), [&](int b, int y0, int y1) {
            double sq = 0.0;
            for (int i = y0; i < y1; ++i) {
                const float* p;
                int n;
                rr.row(i, &p, &n);
                double t = 0.0;
                for (int x = 0; x < n; ++x) {
                    const float v = p[x];
                    if (!std::isfinite(v)) continue;
                    const double dv = v - m;
                    t += dv * dv;
                }
                sq += t;
            }
            part[static_cast<std::size_t>(b)] = sq;
        });
        double sq = 0.0;
        for (double p : part)
            sq += p;
        s = m0.count > 1 ? std::sqrt(sq / static_cast<double>(m0.count - 1)) : 0.0;
    }
    struct Part {
        double sum = 0, sq = 0;
        long long n = 0;
    };
    std::vector<Part> part(static_cast<std::size_t>(blocksOf(rr.rows())));
    for (int pass = 0; pass < maxIterations; ++pass) {
        const double last = m;
        const double limit = static_cast<double>(kappa) * s;
        forBlocks(rr.rows(), [&](int b, int y0, int y1) {
            Part acc;
            for (int i = y0; i < y1; ++i) {
                const float* p;
                int n;
                rr.row(i, &p, &n);
                double su = 0, sq = 0;
                long long c = 0;
                for (int x = 0; x < n; ++x) {
                    const double v = p[x];
                    // NaN fails the comparison and drops out with the clipped ones.
                    if (!(std::fabs(v - m) <= limit)) continue;
                    su += v;
                    sq += v * v;
                    ++c;
                }
                acc.sum += su;
                acc.sq += sq;
                acc.n += c;
            }
            part[static_cast<std::size_t>(b)] = acc;
        });
        Part all;
        for (const Part& p : part) {
            all.sum += p.sum;
            all.sq += p.sq;
            all.n += p.n;
        }
        if (all.n == 0) break; // nothing kept: stay with the last mean
        m = all.sum / static_cast<double>(all.n);
        const double var = all.sq / static_cast<double>(all.n) - m * m;
        s = var > 0.0 ? std::sqrt(var) : 0.0; // rounding can push a flat image's variance below 0
        if (std::fabs(m - last) < tolerance) break;
    }
    return m;
}

void VexiImage::MeasureFWHM(CCDFile* doc, double x, double y, int halfWidth, double background,
                            double* widthX, double* widthY) {
    double wx = -1.0, wy = -1.0;
    const CCDData* d = storeOf(doc);
    // A window of one sample has no sides to cross.
    if (d && halfWidth > 0 && halfWidth <= MaxImageSide) {
        const int cx = _RoundToInt(x), cy = _RoundToInt(y);
        const int n = 2 * halfWidth + 1;
        std::vector<float> row(static_cast<std::size_t>(n)), col(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const int off = i - halfWidth;
            row[static_cast<std::size_t>(i)] =
                static_cast<float>(d->GetPixel(addSat(cx, off), cy) - background);
            col[static_cast<std::size_t>(i)] =
                static_cast<float>(d->GetPixel(cx, addSat(cy, off)) - background);
        }
        auto width = [&](std::vector<float>& a) {
            int peak = 0;
            for (int i = 1; i < n; ++i)
                if (a[static_cast<std::size_t>(i)] > a[static_cast<std::size_t>(peak)]) peak = i;
            // When no later sample beats the first, the search starts at the
            // first sample itself, whose value is the peak.
            return static_cast<double>(
                _get_fullwidth_on_y_linear(a.data(), n, peak, a[static_cast<std::size_t>(peak)] * 0.5f));
        };
        wx = width(row);
        wy = width(col);
    }
    if (widthX) *widthX = wx;
    if (widthY) *widthY = wy;
}

void VexiImage::DistanceAngle(CCDFile*, double x1, double y1, double x2, double y2, double* distance,
                              double* angle) {
    const double dx = x2 - x1, dy = y2 - y1;
    double a = -std::atan2(dy, dx) * 180.0 / 3.14159265358979323846;
    // atan2 gives (-180, 180]; negated that is [-180, 180), except for the
    // signed zero of dy = -0, which would give +180.
    if (a >= 180.0) a -= 360.0;
    if (distance) *distance = std::sqrt(dx * dx + dy * dy);
    if (angle) *angle = a;
}
