#include "BlankPixels.h"

#include "Exception.h"
#include "parallel.h"
#include "vexm5.h"

#include <algorithm>
#include <cmath>
#include <limits>

BlankPixels::BlankPixels(const vexm5::Image& src, int reach) {
    const int w = src.width(), h = src.height();
    // Blank pixels row by row, then joined in row order: the same list for
    // any number of threads.
    std::vector<std::vector<std::size_t>> rows(static_cast<std::size_t>(h));
    vexm5::parallelRows(h, [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            const float* p = src.rowF(y);
            for (int x = 0; x < w; ++x)
                if (std::isnan(p[x])) rows[static_cast<std::size_t>(y)].push_back(static_cast<std::size_t>(y) * w + x);
        }
    });
    for (auto& r : rows) at_.insert(at_.end(), r.begin(), r.end());
    if (at_.empty()) return;

    try {
        filled_ = vexm5::allocateFP(w, h, false);
    } catch (const vexm5::Error& e) {
        throw Exception(e.what());
    }
    vexm5::parallelRows(h, [&](int b, int e) {
        for (int y = b; y < e; ++y) std::copy_n(src.rowF(y), w, filled_->rowF(y));
    });

    // Ring by ring outwards from the finite pixels: each pass gives the
    // blank pixels that touch a finite (or already filled) one the mean of
    // those neighbours, computed from the state before the pass. After
    // `reach` passes every blank pixel a finite output can read holds a
    // value; the rest are never read by one and become 0 so that no NaN
    // travels through a separable filter's intermediate rows.
    std::vector<std::size_t> open = at_, still;
    std::vector<float> value;
    auto at = [&](int x, int y) { return filled_->rowF(y)[x]; };
    auto pixel = [&](std::size_t i) -> float& {
        return filled_->rowF(static_cast<int>(i / static_cast<std::size_t>(w)))[i % static_cast<std::size_t>(w)];
    };
    for (int pass = 0; pass < std::max(reach, 1) && !open.empty(); ++pass) {
        value.assign(open.size(), std::numeric_limits<float>::quiet_NaN());
        for (std::size_t k = 0; k < open.size(); ++k) {
            const int x = static_cast<int>(open[k] % static_cast<std::size_t>(w));
            const int y = static_cast<int>(open[k] / static_cast<std::size_t>(w));
            double sum = 0.0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if ((dx == 0 && dy == 0) || xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    const float v = at(xx, yy);
                    if (!std::isnan(v)) {
                        sum += v;
                        ++n;
                    }
                }
            if (n > 0) value[k] = static_cast<float>(sum / n);
        }
        still.clear();
        for (std::size_t k = 0; k < open.size(); ++k) {
            if (std::isnan(value[k]))
                still.push_back(open[k]);
            else
                pixel(open[k]) = value[k];
        }
        if (still.size() == open.size()) break; // no finite pixel at all
        open.swap(still);
    }
    for (std::size_t i : open) pixel(i) = 0.0f;
}

BlankPixels::~BlankPixels() = default;

const vexm5::Image& BlankPixels::Source(const vexm5::Image& src) const {
    if (filled_) return *filled_;
    return src;
}

void BlankPixels::Restore(vexm5::Image& dst) const {
    const std::size_t w = static_cast<std::size_t>(dst.width());
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i : at_) dst.rowF(static_cast<int>(i / w))[i % w] = nan;
}
